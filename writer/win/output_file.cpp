// PendingOutput on Windows (see writer/output_file.h): the temporary ".NAME.orx-tmp-XXXXXX" is
// created exclusively beside the output and moved onto its name with MoveFileEx, which replaces
// an existing file in one step (rename() refuses to there). Ctrl+C, Ctrl+Break and closing the
// console remove every pending temporary before the process ends. Windows has no permission bits
// to give the file: the mode arguments are not used, a read-only file replaced keeps nothing.
#include "writer/output_file.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "platform/win32/wide_text.h"
#include "writer/archive_writer.h"

namespace {

CRITICAL_SECTION gLock;
std::vector<std::string>* gPending = nullptr;

BOOL WINAPI RemovePending(DWORD) {
  EnterCriticalSection(&gLock);
  if (gPending)
    for (const std::string& p : *gPending) DeleteFileW(WideFromUtf8(p.c_str()).c_str());
  LeaveCriticalSection(&gLock);
  return FALSE;  // the next handler (the default one) ends the process
}

void Register(const std::string& path) {
  static bool installed = [] {
    InitializeCriticalSection(&gLock);
    gPending = new std::vector<std::string>();
    SetConsoleCtrlHandler(RemovePending, TRUE);
    return true;
  }();
  (void)installed;
  EnterCriticalSection(&gLock);
  gPending->push_back(path);
  LeaveCriticalSection(&gLock);
}

void Unregister(const std::string& path) {
  if (!gPending) return;
  EnterCriticalSection(&gLock);
  auto it = std::find(gPending->begin(), gPending->end(), path);
  if (it != gPending->end()) gPending->erase(it);
  LeaveCriticalSection(&gLock);
}

std::string SystemMessage(DWORD error) {
  char text[256];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           error, 0, text, sizeof text, nullptr);
  while (n && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == '.')) n--;
  return n ? std::string(text, n) : "error " + std::to_string(error);
}

}  // namespace

// keepMode means nothing here: Windows files have no permission bits to keep.
PendingOutput::PendingOutput(const std::string& finalPath, mode_t mode, bool /*keepMode*/)
    : final_(finalPath), mode_(mode) {
  size_t slash = finalPath.find_last_of("/\\");
  std::string folder = slash == std::string::npos ? "" : finalPath.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? finalPath : finalPath.substr(slash + 1);
  static const char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100 && temp_.empty(); attempt++) {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    uint64_t r = ((uint64_t)counter.QuadPart * 0x9E3779B97F4A7C15ull) ^
                 ((uint64_t)GetCurrentProcessId() << 32) ^ (uint64_t)attempt;
    std::string suffix;
    for (int i = 0; i < 6; i++, r /= 36) suffix += kDigits[r % 36];
    std::string name = folder + "." + base + ".orx-tmp-" + suffix;
    // Registered before it exists, so that Ctrl+C between the two cannot leave it behind.
    Register(name);
    // Shared: the writers open the temporary again by its name (a self-extractor, a signature).
    HANDLE h = CreateFileW(WideFromUtf8(name.c_str()).c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      DWORD error = GetLastError();
      Unregister(name);
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      throw WriterError("cannot create a temporary file beside " + finalPath + ": " +
                        SystemMessage(error));
    }
    int fd = _open_osfhandle((intptr_t)h, _O_RDWR | _O_BINARY);
    file_ = fd < 0 ? nullptr : _fdopen(fd, "w+b");
    temp_ = name;
    if (!file_) {
      if (fd >= 0) _close(fd);
      else CloseHandle(h);
      DeleteFileW(WideFromUtf8(temp_.c_str()).c_str());
      Unregister(temp_);
      throw WriterError("cannot write " + finalPath + ": " + strerror(errno));
    }
  }
  if (temp_.empty()) throw WriterError("cannot create a temporary file beside " + finalPath);
}

PendingOutput::~PendingOutput() {
  if (file_) fclose(file_);
  if (!committed_) {
    DeleteFileW(WideFromUtf8(temp_.c_str()).c_str());
    Unregister(temp_);
  }
}

void PendingOutput::Close() {
  if (!file_) return;
  bool ok = fflush(file_) == 0;
  ok = fclose(file_) == 0 && ok;
  file_ = nullptr;
  if (!ok) throw WriterError("cannot write " + final_ + ": " + strerror(errno));
}

void PendingOutput::Commit() {
  if (committed_) return;
  Close();
  if (!MoveFileExW(WideFromUtf8(temp_.c_str()).c_str(), WideFromUtf8(final_.c_str()).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    throw WriterError("cannot replace " + final_ + ": " + SystemMessage(GetLastError()));
  committed_ = true;
  Unregister(temp_);
}
