// Text as the archive stores it. Names and comments are given in UTF-8 and stored in code page
// 1252 (ANSI, the default), in the OEM code page 437, or (comments only) in UTF-16LE; the
// tables of the two code pages are common/code_pages.h.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

enum class TextEncoding { kAnsi, kOem, kUtf16 };

// The code points of UTF-8 text; false when it is malformed.
bool DecodeUtf8(const std::string& utf8, std::vector<uint32_t>* out);
// Appends the UTF-8 form of a code point below 0x10000.
void AppendUtf8(std::string* out, uint32_t cp);

// UTF-8 <-> the code pages. The encoders return false when a character has no place in the code
// page (or the text is not UTF-8).
bool Utf8ToCp1252(const std::string& utf8, std::string* out);
bool Utf8ToCp437(const std::string& utf8, std::string* out);
std::string Cp1252ToUtf8(const std::string& ansi);
std::string Cp437ToUtf8(const std::string& oem);
// Throws WriterError when the text is not UTF-8.
std::vector<uint8_t> Utf8ToUtf16Le(const std::string& utf8);
