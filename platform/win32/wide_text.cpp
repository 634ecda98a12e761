#include "platform/win32/wide_text.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

std::wstring WideFromUtf8(const char* text) {
  for (UINT page : {(UINT)CP_UTF8, (UINT)CP_ACP}) {
    DWORD flags = page == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
    int n = MultiByteToWideChar(page, flags, text, -1, nullptr, 0);
    if (n <= 0) continue;
    std::wstring out(n, L'\0');
    MultiByteToWideChar(page, flags, text, -1, &out[0], n);
    out.resize(n - 1);
    return out;
  }
  return std::wstring();
}

std::string Utf8FromWide(const wchar_t* text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string out(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, nullptr, nullptr);
  out.resize(n - 1);
  return out;
}
