// The system's folder browser: the whole namespace, file-system folders only, opened on the
// folder that the caller passes in.
#include <shlobj.h>

#include "platform/platform.h"
#include "shell/win32/dialogs.h"

namespace {

int CALLBACK SelectStart(HWND browser, UINT msg, LPARAM, LPARAM path) {
  if (msg == BFFM_INITIALIZED) SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, path);
  return 0;
}

}  // namespace

int BrowseForFolder(HWND owner, char* path, const char* title) {
  BROWSEINFOA info;
  ZeroMemory(&info, sizeof info);
  info.hwndOwner = owner;
  info.lpszTitle = title;
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  info.lpfn = SelectStart;
  info.lParam = (LPARAM)path;
  LPITEMIDLIST chosen = SHBrowseForFolderA(&info);
  if (!chosen) return 0;
  // The buffer is only written when the item has a file-system path.
  char found[MAX_PATH];
  int ok = SHGetPathFromIDListA(chosen, found) != 0;
  if (ok) lstrcpynA(path, found, kPathSize);
  IMalloc* shellMalloc;
  if (SUCCEEDED(SHGetMalloc(&shellMalloc))) {
    shellMalloc->Free(chosen);
    shellMalloc->Release();
  }
  return ok;
}
