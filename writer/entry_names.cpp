/*
 * Turns names into stored bytes in two steps: cleaning works on the UTF-8 text, then encoding
 * converts it to the code page and checks its length. StoredEntryName chains both and throws where
 * EncodeEntryName reports false with a reason. Folding stands apart and yields text for comparing
 * names.
 */
#include "writer/entry_names.h"

#include <stdint.h>

#include <vector>

#include "archive/block_format.h"
#include "writer/writer_error.h"

std::string CleanEntryName(const std::string& utf8) {
  std::string clean;
  size_t i = 0;
#ifdef _WIN32
  // The drive in front of a Windows path ("C:\docs") says where the files lie, it is no part of
  // their names, as the root of an absolute path is none.
  if (utf8.size() >= 2 && utf8[1] == ':' &&
      ((utf8[0] >= 'A' && utf8[0] <= 'Z') || (utf8[0] >= 'a' && utf8[0] <= 'z')))
    i = 2;
#endif
  // The bound is inclusive: i equal to the size gives one last empty part, which is dropped. A
  // ".." is dropped too, not resolved against the part before it, so "a//../b" becomes "a\b".
  while (i <= utf8.size()) {
    size_t j = utf8.find_first_of("/\\", i);
    if (j == std::string::npos) j = utf8.size();
    std::string part = utf8.substr(i, j - i);
    if (!part.empty() && part != "." && part != "..") {
      if (!clean.empty()) clean += '\\';
      clean += part;
    }
    i = j + 1;
  }
  return clean;
}

bool EncodeEntryName(const std::string& clean, TextEncoding encoding, std::string* stored,
                     std::string* reason) {
  bool oem = encoding == TextEncoding::kOem;
  if (!(oem ? Utf8ToCp437(clean, stored) : Utf8ToCp1252(clean, stored))) {
    *reason = std::string("the name has characters that the ") +
              (oem ? "OEM code page 437" : "code page 1252") + " cannot hold";
    return false;
  }
  // Measured after conversion, because a character of several UTF-8 bytes takes one byte in the
  // code page.
  if (stored->size() > kMaxNameLength) {
    *reason = "the stored name would take " + std::to_string(stored->size()) +
              " bytes, more than the " + std::to_string(kMaxNameLength) + " an archive holds";
    return false;
  }
  return true;
}

std::string StoredEntryName(const std::string& utf8, TextEncoding encoding) {
  std::string clean = CleanEntryName(utf8);
  if (clean.empty()) throw WriterError("empty name for \"" + utf8 + "\"");
  std::string stored, reason;
  if (!EncodeEntryName(clean, encoding, &stored, &reason))
    throw UnstorableNameError("cannot store \"" + utf8 + "\": " + reason);
  return stored;
}

std::string FoldNameCase(const std::string& utf8) {
  std::vector<uint32_t> cps;
  // Text that does not decode is returned unchanged.
  if (!DecodeUtf8(utf8, &cps)) return utf8;
  std::string out;
  for (uint32_t c : cps) {
    // 0xD7 is the multiplication sign, which has no lower case; 0xC9 becomes 0xE9.
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) c += 0x20;
    else if (c == 0x160 || c == 0x152 || c == 0x17D) c += 1;  // S, OE, Z with caron / ligature
    else if (c == 0x178) c = 0xFF;                              // Y with diaeresis
    AppendUtf8(&out, c);
  }
  return out;
}
