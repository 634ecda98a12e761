// The Windows build of the tool keeps its text in UTF-8, as on Linux: the command line is read
// in UTF-16 and converted, and every file name goes to the system's wide (W) functions. The
// tool's Windows pieces (cli/win/) and its writer's (writer/win/) share these conversions; only
// the tool's build of the platform library has them (wide_text.cpp), the stub works in the ANSI
// code page and has no use for them.
#pragma once

#include <string>

// UTF-8 (or, when the bytes are no valid UTF-8, the ANSI code page) to UTF-16.
std::wstring WideFromUtf8(const char* text);
std::string Utf8FromWide(const wchar_t* text);
