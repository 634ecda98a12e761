// Message boxes and program start through the Windows user interface and shell.
#include <windows.h>
#include <shellapi.h>

#include "platform/platform.h"

int ShowMessageBox(intptr_t owner, const char* text, const char* caption, uint32_t style) {
  return MessageBoxA((HWND)owner, text, caption, style);
}

intptr_t OpenProgram(intptr_t owner, const char* path, const char* arguments) {
  return (intptr_t)ShellExecuteA((HWND)owner, "open", path, arguments, nullptr, SW_SHOW);
}
