// INI text through the system's profile-string reader, which has the rules the language
// section relies on: case-insensitive names, blanks around keys and values dropped, quotes
// around a whole value removed, the value cut to fit.
#include <windows.h>

#include "platform/platform.h"

int ReadProfileString(const char* section, const char* key, const char* def, char* out,
                      int size, const char* path) {
  if (size <= 0) return 0;
  return (int)GetPrivateProfileStringA(section, key, def ? def : "", out, (DWORD)size, path);
}
