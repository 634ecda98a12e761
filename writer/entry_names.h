// Entry names: how a name given in UTF-8 becomes the name stored in a header. A stored name is
// relative, its components separated by '\', in code page 1252 or the OEM code page 437, at
// most kMaxNameLength bytes.
#pragma once

#include <string>

#include "writer/text_encoding.h"

// The name as stored, in UTF-8: relative, '\' separated, without empty, "." or ".." components;
// empty when nothing is left.
std::string CleanEntryName(const std::string& utf8);

// The stored bytes of a cleaned name, or false with the reason it cannot be stored.
bool EncodeEntryName(const std::string& clean, TextEncoding encoding, std::string* stored,
                     std::string* reason);

// The stored bytes of a name as given; throws WriterError when nothing is left of it and
// UnstorableNameError when the code page or the length does not take it.
std::string StoredEntryName(const std::string& utf8, TextEncoding encoding);

// A name with the letters of code page 1252 in one case: two names that a Windows file system
// takes for one fold to the same text.
std::string FoldNameCase(const std::string& utf8);
