// orx.exe starts here: the command line as the system holds it (UTF-16) becomes the UTF-8
// arguments of orx's own main (cli/main.cpp, compiled as orx_main in this build), so that every
// name reaches orx as on Linux, whatever the ANSI code page. Output to a console is UTF-8 too,
// and so are the narrow names that std::filesystem takes (mbrtowc in posix_on_windows.cpp).
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>
#include <vector>

#include "platform/win32/wide_text.h"

int orx_main(int argc, char** argv);

int wmain(int argc, wchar_t** wargv) {
  SetConsoleOutputCP(CP_UTF8);
  std::vector<std::string> args;
  for (int i = 0; i < argc; i++) args.push_back(Utf8FromWide(wargv[i]));
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  return orx_main(argc, argv.data());
}
