// A program for the run-after tests: writes marker.txt into its current folder with that folder
// and its command line, so a test can see where and how the self-extractor started it.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  char cwd[MAX_PATH] = {0};
  GetCurrentDirectoryA(sizeof cwd, cwd);
  HANDLE f = CreateFileA("marker.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 1;
  DWORD n;
  const char* line = GetCommandLineA();
  WriteFile(f, cwd, lstrlenA(cwd), &n, nullptr);
  WriteFile(f, "\n", 1, &n, nullptr);
  WriteFile(f, line, lstrlenA(line), &n, nullptr);
  CloseHandle(f);
  return 0;
}
