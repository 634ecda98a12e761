// RunOwnProgramQuietly on Windows: CreateProcess of the program's own file, with a command line
// quoted as the C runtime parses it back into arguments (UTF-8 arguments, passed in UTF-16).
#include "cli/run_own_program.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/win32/wide_text.h"

namespace {

// One argument as the C runtime's command-line parser reads it back: in quotes, with the
// backslashes before a quote (and before the closing quote) doubled and the quote escaped.
void AppendQuoted(std::string* line, const std::string& arg) {
  line->push_back('"');
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      backslashes++;
      continue;
    }
    if (c == '"') line->append(backslashes * 2 + 1, '\\');
    else line->append(backslashes, '\\');
    backslashes = 0;
    line->push_back(c);
  }
  line->append(backslashes * 2, '\\');
  line->push_back('"');
}

}  // namespace

int RunOwnProgramQuietly(const std::vector<std::string>& args) {
  wchar_t self[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return -1;
  std::string line;
  AppendQuoted(&line, Utf8FromWide(self));
  for (const std::string& a : args) {
    line.push_back(' ');
    AppendQuoted(&line, a);
  }
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE null = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            &inherit, OPEN_EXISTING, 0, nullptr);
  if (null == INVALID_HANDLE_VALUE) return -1;
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = null;
  start.hStdOutput = null;
  start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION child{};
  std::wstring commandLine = WideFromUtf8(line.c_str());
  BOOL started = CreateProcessW(self, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr,
                                nullptr, &start, &child);
  CloseHandle(null);
  if (!started) return -1;
  DWORD code = 0;
  WaitForSingleObject(child.hProcess, INFINITE);
  bool ok = GetExitCodeProcess(child.hProcess, &code);
  CloseHandle(child.hProcess);
  CloseHandle(child.hThread);
  return ok ? (int)code : -1;
}
