// The main dialog's progress bar: a static control whose painting the stub does itself. The
// callbacks send it WM_SETTEXT with the percentage of the whole run in wParam and the current
// entry's name in lParam; it shows "name (37 %)" centred, the filled part in the highlight colour with the text over it
// in inverse colours. Each paint goes through a memory bitmap, so the bar never flickers.
#include "resources/resource_ids.h"
#include "shell/shell_state.h"
#include "shell/ui.h"
#include "shell/win32/dialogs.h"

namespace {

WNDPROC gPreviousProc;
int32_t gPercent;
char gProgressText[kPathSize];

void Paint(HWND bar) {
  PAINTSTRUCT ps;
  HDC screen = BeginPaint(bar, &ps);
  RECT all, inside;
  GetClientRect(bar, &all);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, all.right, all.bottom);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);

  inside = all;
  DrawEdge(dc, &inside, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  FillRect(dc, &inside, GetSysColorBrush(COLOR_HIGHLIGHTTEXT));
  int x = gPercent * inside.right / 100;
  RECT parts[2] = {inside, inside};
  parts[0].right = x;  // the filled bar
  parts[1].left = x;   // the rest
  FillRect(dc, &parts[0], GetSysColorBrush(COLOR_HIGHLIGHT));

  HGDIOBJ oldFont = SelectObject(dc, GetStockObject(ANSI_VAR_FONT));
  SetBkMode(dc, TRANSPARENT);
  HRGN clip = CreateRectRgnIndirect(&parts[0]);
  for (int i = 0; i < 2; i++) {
    if (i) SetRectRgn(clip, parts[1].left, parts[1].top, parts[1].right, parts[1].bottom);
    SelectClipRgn(dc, clip);
    SetTextColor(dc, GetSysColor(i ? COLOR_HIGHLIGHT : COLOR_HIGHLIGHTTEXT));
    DrawTextA(dc, gProgressText, -1, &all, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  SelectClipRgn(dc, nullptr);
  DeleteObject(clip);

  BitBlt(screen, 0, 0, all.right, all.bottom, dc, 0, 0, SRCCOPY);
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(dc);
  EndPaint(bar, &ps);
}

LRESULT CALLBACK ProgressBarProc(HWND bar, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_ERASEBKGND:
      return 1;  // the paint covers the whole control
    case WM_SETTEXT:
      gPercent = (int32_t)wParam;
      if (lParam) FormatText(gProgressText, sizeof gProgressText, "%s (%ld %%)", (const char*)lParam, (long)gPercent);
      else FormatText(gProgressText, sizeof gProgressText, "%ld %%", (long)gPercent);
      // The control's own text says the same as the picture, for screen readers (and tests).
      CallWindowProcA(gPreviousProc, bar, WM_SETTEXT, 0, (LPARAM)gProgressText);
      InvalidateRect(bar, nullptr, FALSE);
      UpdateWindow(bar);
      return TRUE;
    case WM_PAINT:
      Paint(bar);
      return 0;
    default:
      return CallWindowProcA(gPreviousProc, bar, msg, wParam, lParam);
  }
}

}  // namespace

void AttachProgressBar(HWND control) {
  gPreviousProc = (WNDPROC)SetWindowLongPtrA(control, GWLP_WNDPROC, (LONG_PTR)ProgressBarProc);
  ShowWindow(control, SW_HIDE);
}

void UiShowProgress(const char* fileName, uint32_t percent) {
  if (!gShell.mainWindow) return;
  SendDlgItemMessageA((HWND)gShell.mainWindow, IDC_MAIN_PROGRESS, WM_SETTEXT, percent,
                      (LPARAM)fileName);
}
