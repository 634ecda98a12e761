// The version information resource (RT_VERSION) of a Windows program: what the file's
// properties and a download warning show.
//
// Every block is: u16 length (with its children), u16 value length, u16 type (1 text, 0 binary),
// a NUL-terminated UTF-16 key, padding to 4 bytes, the value, padding, the children. The root
// "VS_VERSION_INFO" holds the fixed record (signature 0xFEEF04BD, the file and product version
// numbers, flags, OS and type), then "StringFileInfo" with one table per language and code page
// ("040904B0": US English, UTF-16) of key/text pairs, then "VarFileInfo" with "Translation".
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

// The keys taken, in the order they are written.
extern const char* const kVersionKeys[7];

// Builds the resource from key/value pairs (UTF-8 values). FileVersion and ProductVersion also
// fill the fixed record when they begin with up to four dot-separated numbers ("1.2.3" or
// "2.0.1.7 beta"). Throws WriterError for an unknown key or text that is not UTF-8.
std::vector<uint8_t> EncodeVersionResource(const std::map<std::string, std::string>& values);
