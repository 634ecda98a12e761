#include "writer/version_resource.h"

#include <stdlib.h>

#include <algorithm>

#include "writer/archive_writer.h"
#include "writer/byte_append.h"

const char* const kVersionKeys[7] = {"CompanyName",     "FileDescription", "FileVersion", "LegalCopyright",
                                     "OriginalFilename", "ProductName",     "ProductVersion"};

namespace {

std::u16string Utf16(const std::string& s, const std::string& key) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = (unsigned char)s[i];
    int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || (extra > 0 && i + (size_t)extra >= s.size())) throw WriterError(key + ": the text is not UTF-8");
    uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra; k++) {
      unsigned char d = (unsigned char)s[i + (size_t)k];
      if ((d & 0xC0) != 0x80) throw WriterError(key + ": the text is not UTF-8");
      cp = cp << 6 | (d & 0x3F);
    }
    i += (size_t)extra + 1;
    if (cp == 0) throw WriterError(key + ": the text holds a NUL");
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back((char16_t)(0xD800 + (cp >> 10)));
      out.push_back((char16_t)(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back((char16_t)cp);
    }
  }
  return out;
}

void Pad4(std::vector<uint8_t>& b) {
  while (b.size() % 4) b.push_back(0);
}

// One block: header, key, value, children (each already a complete block).
std::vector<uint8_t> Block(const std::string& key, uint32_t type, const std::vector<uint8_t>& value,
                           uint32_t valueLength, const std::vector<std::vector<uint8_t>>& children) {
  std::vector<uint8_t> b;
  AppendLe16(b, 0);
  AppendLe16(b, valueLength);
  AppendLe16(b, type);
  for (char c : key) AppendLe16(b, (unsigned char)c);
  AppendLe16(b, 0);
  Pad4(b);
  b.insert(b.end(), value.begin(), value.end());
  for (const auto& child : children) {
    Pad4(b);
    b.insert(b.end(), child.begin(), child.end());
  }
  if (b.size() > 0xFFFF) throw WriterError("the version information is longer than 65535 bytes");
  b[0] = (uint8_t)b.size();
  b[1] = (uint8_t)(b.size() >> 8);
  return b;
}

// "1.2.3.4" (the first up to four numbers, each below 65536) as the two words of the fixed record.
bool VersionNumbers(const std::string& text, uint32_t* ms, uint32_t* ls) {
  uint32_t parts[4] = {0, 0, 0, 0};
  const char* p = text.c_str();
  int n = 0;
  while (n < 4 && *p >= '0' && *p <= '9') {
    char* end;
    unsigned long v = strtoul(p, &end, 10);
    if (v > 0xFFFF) return false;
    parts[n++] = (uint32_t)v;
    p = end;
    if (*p != '.') break;
    p++;
  }
  if (n == 0) return false;
  *ms = parts[0] << 16 | parts[1];
  *ls = parts[2] << 16 | parts[3];
  return true;
}

}  // namespace

std::vector<uint8_t> EncodeVersionResource(const std::map<std::string, std::string>& values) {
  for (const auto& entry : values) {
    const std::string& key = entry.first;  // a structured binding cannot be captured in C++17
    if (std::find_if(std::begin(kVersionKeys), std::end(kVersionKeys),
                     [&](const char* k) { return key == k; }) == std::end(kVersionKeys))
      throw WriterError("unknown version information key " + key +
                        " (known: CompanyName, FileDescription, FileVersion, LegalCopyright, "
                        "OriginalFilename, ProductName, ProductVersion)");
  }
  uint32_t fileMs = 0, fileLs = 0, productMs = 0, productLs = 0;
  if (values.count("FileVersion")) VersionNumbers(values.at("FileVersion"), &fileMs, &fileLs);
  if (values.count("ProductVersion")) VersionNumbers(values.at("ProductVersion"), &productMs, &productLs);
  else productMs = fileMs, productLs = fileLs;

  std::vector<uint8_t> fixed;
  for (uint32_t v : {0xFEEF04BDu, 0x00010000u, fileMs, fileLs, productMs, productLs,
                     0x3Fu, 0u, 0x00040004u /* Windows NT, 32-bit */, 1u /* application */, 0u, 0u, 0u})
    AppendLe32(fixed, v);

  std::vector<std::vector<uint8_t>> strings;
  for (const char* key : kVersionKeys) {
    auto it = values.find(key);
    if (it == values.end()) continue;
    std::u16string text = Utf16(it->second, key);
    std::vector<uint8_t> value;
    for (char16_t c : text) AppendLe16(value, c);
    AppendLe16(value, 0);
    strings.push_back(Block(key, 1, value, (uint32_t)text.size() + 1, {}));
  }
  std::vector<uint8_t> table = Block("040904B0", 1, {}, 0, strings);
  std::vector<uint8_t> stringInfo = Block("StringFileInfo", 1, {}, 0, {table});
  std::vector<uint8_t> translation;
  AppendLe16(translation, 0x0409);
  AppendLe16(translation, 1200);
  std::vector<uint8_t> var = Block("Translation", 0, translation, 4, {});
  std::vector<uint8_t> varInfo = Block("VarFileInfo", 1, {}, 0, {var});
  return Block("VS_VERSION_INFO", 0, fixed, (uint32_t)fixed.size(), {stringInfo, varInfo});
}
