#include "writer/text_encoding.h"

#include "common/code_pages.h"
#include "writer/writer_error.h"

bool DecodeUtf8(const std::string& s, std::vector<uint32_t>* out) {
  out->clear();
  for (size_t i = 0; i < s.size();) {
    uint8_t c = (uint8_t)s[i];
    uint32_t cp;
    int extra;
    if (c < 0x80) { cp = c; extra = 0; }
    else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; extra = 1; }
    else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; extra = 2; }
    else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; extra = 3; }
    else return false;
    if (i + extra >= s.size() + (extra ? 0 : 1)) return false;
    for (int k = 1; k <= extra; k++) {
      uint8_t t = (uint8_t)s[i + k];
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3F);
    }
    out->push_back(cp);
    i += 1 + extra;
  }
  return true;
}

void AppendUtf8(std::string* out, uint32_t cp) {
  if (cp < 0x80) {
    out->push_back((char)cp);
  } else if (cp < 0x800) {
    out->push_back((char)(0xC0 | (cp >> 6)));
    out->push_back((char)(0x80 | (cp & 0x3F)));
  } else {
    out->push_back((char)(0xE0 | (cp >> 12)));
    out->push_back((char)(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back((char)(0x80 | (cp & 0x3F)));
  }
}

namespace {

// The code page 437 byte of a code point, or -1.
int UnicodeToCp437(uint32_t cp) {
  if (cp < 0x80) return (int)cp;
  for (int i = 127; i >= 0; i--)
    if (kHigh437[i] == cp) return 0x80 + i;
  return -1;
}

bool EncodeWith(int (*toByte)(uint32_t), const std::string& utf8, std::string* out) {
  std::vector<uint32_t> cps;
  if (!DecodeUtf8(utf8, &cps)) return false;
  out->clear();
  for (uint32_t cp : cps) {
    int byte = toByte(cp);
    if (byte < 0) return false;
    out->push_back((char)byte);
  }
  return true;
}

}  // namespace

bool Utf8ToCp1252(const std::string& utf8, std::string* out) {
  return EncodeWith(UnicodeToCp1252, utf8, out);
}

bool Utf8ToCp437(const std::string& utf8, std::string* out) {
  return EncodeWith(UnicodeToCp437, utf8, out);
}

std::string Cp1252ToUtf8(const std::string& ansi) {
  std::string out;
  for (unsigned char c : ansi) AppendUtf8(&out, Cp1252ToUnicode(c));
  return out;
}

std::string Cp437ToUtf8(const std::string& oem) {
  std::string out;
  for (unsigned char c : oem) AppendUtf8(&out, Cp437ToUnicode(c));
  return out;
}

std::vector<uint8_t> Utf8ToUtf16Le(const std::string& utf8) {
  std::vector<uint32_t> cps;
  if (!DecodeUtf8(utf8, &cps)) throw WriterError("text is not valid UTF-8");
  std::vector<uint8_t> out;
  auto put = [&](uint32_t u) {
    out.push_back((uint8_t)u);
    out.push_back((uint8_t)(u >> 8));
  };
  for (uint32_t cp : cps) {
    if (cp >= 0x10000) {
      cp -= 0x10000;
      put(0xD800 | (cp >> 10));
      put(0xDC00 | (cp & 0x3FF));
    } else {
      put(cp);
    }
  }
  return out;
}
