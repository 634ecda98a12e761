// Centring of the stub's windows: over a reference window, or over the whole desktop, and never
// beyond the screen's right or bottom edge nor left of or above its origin (a window larger than
// the screen therefore sits at 0, 0).
#include "shell/win32/dialogs.h"

void CentreWindow(HWND window, HWND reference) {
  RECT ref, own;
  GetWindowRect(reference ? reference : GetDesktopWindow(), &ref);
  GetWindowRect(window, &own);
  int w = own.right - own.left, h = own.bottom - own.top;
  int x = ref.left + (ref.right - ref.left - w) / 2;
  int y = ref.top + (ref.bottom - ref.top - h) / 2;
  int maxX = GetSystemMetrics(SM_CXSCREEN) - w, maxY = GetSystemMetrics(SM_CYSCREEN) - h;
  if (x > maxX) x = maxX;
  if (x < 0) x = 0;
  if (y > maxY) y = maxY;
  if (y < 0) y = 0;
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
