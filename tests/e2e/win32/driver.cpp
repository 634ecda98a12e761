// Test driver for the Windows stub under Wine (or Windows): starts a program, finds its windows
// by process id, caption and class, reads and sets control texts, clicks buttons and checks the
// exit code. It is a console program; every step prints one line, and the first failing step
// ends the run.
//
// Usage: driver.exe [-timeout MS] [-watchdog S] STEP...
// Steps (each a word followed by its fixed arguments):
//   start PROGRAM               start PROGRAM (no arguments); it becomes the program under test
//   window CAPTION [CLASS]      wait for a visible top-level window of that program with exactly
//                               this caption and window class (default "#32770", a dialog or
//                               message box); it becomes the current window
//   owned-window CAPTION        wait for a dialog of the program with this caption that the
//                               current window owns (a prompt over the main dialog); it becomes
//                               the current window
//   child-window CAPTION CLASS  the same as window, for a program that the program started
//   text ID EXPECTED            control ID of the current window holds exactly EXPECTED
//   box-text EXPECTED           the current message box says EXPECTED (its Static 0xFFFF)
//   title EXPECTED              the current window's caption is EXPECTED
//   owner-title EXPECTED        the window that owns the current one (shown or not yet) has the
//                               caption EXPECTED
//   set-text ID TEXT            put TEXT into control ID (an edit field)
//   click ID                    post a click to button ID (never waits for what it opens)
//   check ID 0|1                set check box ID and tell the dialog, as a click would
//   expect-check ID 0|1         check box ID is (not) ticked
//   expect-enabled ID 0|1       control ID is (not) enabled
//   expect-visible ID 0|1       control ID is (not) visible (these three wait up to a quarter
//                               of the timeout for the state, as text does)
//   gone                        wait until the current window is closed or hidden
//   no-window CAPTION MS        no such window of the program appears within MS milliseconds
//   exit CODE                   wait for the program to end with exit code CODE (signed 32-bit,
//                               so -1 is 0xFFFFFFFF; Wine's own exit status would show 255)
//   icon MODULE ID SIZE         icon resource ID of the file MODULE loads at SIZE pixels, with a
//                               transparent corner and an opaque centre
//   loaded-icon MODULE ID RRGGBB  icon ID of the file MODULE as LoadIcon gives it (the system's
//                               icon size) has the colour RRGGBB (hexadecimal) in its centre
//   dialog MODULE TEMPLATE      create dialog TEMPLATE (a number or a name) of the file MODULE in
//                               the driver itself, without its program; it becomes the current
//                               window (for checking a template's layout)
//   dialog-size W H             the current window's client area is W by H dialog units
//   layout ID X Y W H           control ID sits at X, Y and measures W by H dialog units (W and H
//                               may be "-" for controls that size themselves, such as icons)
//   class ID NAME               control ID has the window class NAME (0: the window itself)
//   style ID MASK               control ID has every style bit of MASK (0: the window itself)
//   no-style ID MASK            control ID has none of the style bits of MASK
//   exstyle ID MASK             control ID has every extended style bit of MASK
//   fits ID                     the text of control ID fits in it: a static text wrapped to its
//                               width within its height, a button's or check box's single line
//                               within its width (beside the check mark); measured with the
//                               control's font when the driver made the dialog, else with the
//                               dialog font "MS Shell Dlg" 8 that the program's templates name
//   shot PATH                   write a picture of the current window to PATH (a .bmp file), after
//                               it has painted everything pending
//   run-expect-box PROGRAM CAPTION TEXT BUTTON
//                               start PROGRAM, wait for its message box CAPTION, check its TEXT,
//                               click BUTTON and wait until the box is gone
// IDs are decimal or 0x hexadecimal; BUTTON may also be ok, cancel, yes or no. Texts take the
// escapes \n \r \t \\ and \xHH (a byte of code page 1252).
//
// Exit code: 0 every step passed, 1 a step failed, 2 bad usage, 3 the watchdog fired.
#include <windows.h>
#include <tlhelp32.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

DWORD gTimeoutMs = 20000;
DWORD gWatchdogS = 90;
PROCESS_INFORMATION gApp = {};
HWND gWindow = nullptr;

void Log(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vprintf(fmt, ap);
  va_end(ap);
  printf("\n");
  fflush(stdout);
}

// Shows control characters and bytes above 0x7E the way they are written in a step.
std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    char buf[8];
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c == '\\') out += "\\\\";
    else if (c == '"') out += "\\\"";
    else if (c < 0x20 || c > 0x7E) snprintf(buf, sizeof buf, "\\x%02X", c), out += buf;
    else out += (char)c;
  }
  return out + "\"";
}

std::string Unescape(const char* s) {
  std::string out;
  for (; *s; s++) {
    if (*s != '\\' || !s[1]) {
      out += *s;
      continue;
    }
    switch (*++s) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'x': {
        char hex[3] = {s[1], s[1] ? s[2] : (char)0, 0};
        out += (char)strtoul(hex, nullptr, 16);
        s += strlen(hex);
        break;
      }
      default: out += *s; break;
    }
  }
  return out;
}

bool ParseInt(const char* s, long* out) {
  char* end;
  long v = strtol(s, &end, 0);
  if (!*s || *end) return false;
  *out = v;
  return true;
}

int ButtonId(const char* s) {
  if (!lstrcmpiA(s, "ok")) return IDOK;
  if (!lstrcmpiA(s, "cancel")) return IDCANCEL;
  if (!lstrcmpiA(s, "yes")) return IDYES;
  if (!lstrcmpiA(s, "no")) return IDNO;
  long v;
  return ParseInt(s, &v) ? (int)v : -1;
}

// Cross-process messages never wait for a hung program.
LRESULT SendT(HWND h, UINT msg, WPARAM w = 0, LPARAM l = 0, bool* ok = nullptr) {
  DWORD_PTR r = 0;
  bool sent = SendMessageTimeoutA(h, msg, w, l, SMTO_ABORTIFHUNG, 5000, &r) != 0;
  if (ok) *ok = sent;
  return (LRESULT)r;
}

std::string Text(HWND h) {
  char buf[4096];
  bool ok;
  LRESULT n = SendT(h, WM_GETTEXT, sizeof buf, (LPARAM)buf, &ok);
  if (!ok) return "<no answer>";
  if (n < 0) n = 0;
  if (n > (LRESULT)sizeof buf - 1) n = sizeof buf - 1;
  return std::string(buf, (size_t)n);
}

std::string ClassOf(HWND h) {
  char buf[256];
  int n = GetClassNameA(h, buf, sizeof buf);
  return std::string(buf, n > 0 ? (size_t)n : 0);
}

DWORD ParentPid(DWORD pid) {
  DWORD parent = 0;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32 pe;
  pe.dwSize = sizeof pe;
  for (BOOL more = Process32First(snap, &pe); more; more = Process32Next(snap, &pe))
    if (pe.th32ProcessID == pid) parent = pe.th32ParentProcessID;
  CloseHandle(snap);
  return parent;
}

struct Search {
  DWORD pid;
  bool ofChild;  // a window of a program started by the program under test
  HWND owner;    // when set: only windows that it owns
  const std::string* caption;
  const std::string* cls;
  HWND found;
  std::vector<std::string> seen;
};

BOOL CALLBACK EnumProc(HWND h, LPARAM lp) {
  Search* s = (Search*)lp;
  if (!IsWindowVisible(h)) return TRUE;
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  bool mine = s->ofChild ? pid != s->pid && ParentPid(pid) == s->pid : pid == s->pid;
  if (!mine || (s->owner && GetWindow(h, GW_OWNER) != s->owner)) return TRUE;
  std::string title = Text(h), cls = ClassOf(h);
  s->seen.push_back(Quote(title) + " [" + cls + "]");
  if (title == *s->caption && cls == *s->cls) {
    s->found = h;
    return FALSE;
  }
  return TRUE;
}

bool AppEnded() { return WaitForSingleObject(gApp.hProcess, 0) == WAIT_OBJECT_0; }

HWND FindAppWindow(const std::string& caption, const std::string& cls, bool ofChild,
                   DWORD timeoutMs, std::vector<std::string>* seen, HWND owner = nullptr) {
  DWORD start = GetTickCount();
  for (;;) {
    Search s{gApp.dwProcessId, ofChild, owner, &caption, &cls, nullptr, {}};
    EnumWindows(EnumProc, (LPARAM)&s);
    if (s.found) return s.found;
    if (seen) *seen = s.seen;
    if (GetTickCount() - start >= timeoutMs) return nullptr;
    if (!ofChild && AppEnded()) return nullptr;
    Sleep(5);
  }
}

DWORD WINAPI Watchdog(void*) {
  Sleep(gWatchdogS * 1000);
  Log("FAIL watchdog: no end after %lu s", (unsigned long)gWatchdogS);
  if (gApp.hProcess) TerminateProcess(gApp.hProcess, 3);
  ExitProcess(3);
}

// The steps. Each returns true when it passed and prints one line either way.
bool Start(const char* program) {
  std::string cmd = std::string("\"") + program + "\"";
  std::vector<char> line(cmd.begin(), cmd.end());
  line.push_back(0);
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  if (!CreateProcessA(program, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &gApp)) {
    Log("FAIL start %s: error %lu", program, GetLastError());
    return false;
  }
  Log("ok   start %s (pid %lu)", program, gApp.dwProcessId);
  return true;
}

bool NeedApp(const char* step) {
  if (gApp.hProcess) return true;
  Log("FAIL %s: no program started", step);
  return false;
}

bool NeedWindow(const char* step) {
  if (gWindow && IsWindow(gWindow)) return true;
  Log("FAIL %s: no current window", step);
  return false;
}

bool Window(const char* caption, const char* cls, bool ofChild, bool owned = false) {
  if (!NeedApp("window") || (owned && !NeedWindow("owned-window"))) return false;
  std::string c = Unescape(caption), k = cls;
  std::vector<std::string> seen;
  HWND h = FindAppWindow(c, k, ofChild, gTimeoutMs, &seen, owned ? gWindow : nullptr);
  if (!h) {
    std::string list;
    for (auto& s : seen) list += " " + s;
    Log("FAIL window %s [%s]: not found%s; windows seen:%s", Quote(c).c_str(), cls,
        AppEnded() ? " (program ended)" : "", list.empty() ? " none" : list.c_str());
    return false;
  }
  gWindow = h;
  Log("ok   window %s [%s]", Quote(c).c_str(), cls);
  return true;
}

bool ExpectText(HWND h, const char* what, const std::string& expected) {
  // A text may still be set by the program's dialog start: poll it until the wait ends.
  DWORD start = GetTickCount();
  std::string got;
  for (;;) {
    got = Text(h);
    if (got == expected) break;
    if (GetTickCount() - start >= gTimeoutMs / 4) {
      Log("FAIL %s: expected %s, saw %s", what, Quote(expected).c_str(), Quote(got).c_str());
      return false;
    }
    Sleep(5);
  }
  Log("ok   %s = %s", what, Quote(got).c_str());
  return true;
}

HWND Control(const char* idText, const char* step) {
  long id;
  if (!NeedWindow(step)) return nullptr;
  if (!ParseInt(idText, &id)) id = ButtonId(idText);
  HWND c = GetDlgItem(gWindow, (int)id);
  if (!c) Log("FAIL %s: the window has no control %s", step, idText);
  return c;
}

bool Gone() {
  if (!gWindow) return NeedWindow("gone");
  DWORD start = GetTickCount();
  while (IsWindow(gWindow) && IsWindowVisible(gWindow)) {
    if (GetTickCount() - start >= gTimeoutMs) {
      Log("FAIL gone: the window %s is still there", Quote(Text(gWindow)).c_str());
      return false;
    }
    Sleep(5);
  }
  Log("ok   gone");
  gWindow = nullptr;
  return true;
}

bool Click(const char* idText) {
  HWND c = Control(idText, "click");
  if (!c) return false;
  // Posted, not sent: the button may open a modal window that only this driver can close.
  PostMessageA(c, BM_CLICK, 0, 0);
  Log("ok   click %s", idText);
  return true;
}

bool Exit(const char* codeText) {
  long expected;
  if (!NeedApp("exit")) return false;
  if (!ParseInt(codeText, &expected)) {
    Log("FAIL exit: bad code %s", codeText);
    return false;
  }
  if (WaitForSingleObject(gApp.hProcess, gTimeoutMs) != WAIT_OBJECT_0) {
    Log("FAIL exit: the program is still running");
    return false;
  }
  DWORD code = 0;
  GetExitCodeProcess(gApp.hProcess, &code);
  if ((DWORD)expected != code) {
    Log("FAIL exit: expected %ld, saw %ld (0x%08lX)", expected, (long)code, (unsigned long)code);
    return false;
  }
  Log("ok   exit %ld", (long)code);
  return true;
}

bool Flag(const char* step, const char* idText, const char* value, bool actual) {
  bool want = strcmp(value, "0") != 0;
  if (want != actual) {
    Log("FAIL %s %s: expected %d, saw %d", step, idText, want, actual);
    return false;
  }
  Log("ok   %s %s %d", step, idText, actual);
  return true;
}

// A control's state as an expect- step reads it; like a text, it may still be on its way (a
// click just posted), so it is polled until it matches or a quarter of the timeout has passed.
bool ReadState(HWND c, const char* step) {
  if (!strcmp(step, "expect-check")) return SendT(c, BM_GETCHECK) == BST_CHECKED;
  if (!strcmp(step, "expect-enabled")) return IsWindowEnabled(c) != 0;
  return IsWindowVisible(c) != 0;
}

bool WaitState(HWND c, const char* step, bool want) {
  DWORD start = GetTickCount();
  bool state = ReadState(c, step);
  while (state != want && GetTickCount() - start < gTimeoutMs / 4) {
    Sleep(5);
    state = ReadState(c, step);
  }
  return state;
}

// Draws the icon on black and on white: a transparent pixel shows the background each time, an
// opaque one the same colour both times.
bool IconStep(const char* module, const char* idText, const char* sizeText) {
  long id, size;
  if (!ParseInt(idText, &id) || !ParseInt(sizeText, &size) || size <= 0) return false;
  HMODULE m = LoadLibraryExA(module, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!m) {
    Log("FAIL icon %s: cannot load the file (error %lu)", module, GetLastError());
    return false;
  }
  HICON icon = (HICON)LoadImageA(m, MAKEINTRESOURCEA(id), IMAGE_ICON, (int)size, (int)size, 0);
  bool ok = false;
  if (!icon) {
    Log("FAIL icon %ld at %ld px: not loaded (error %lu)", id, size, GetLastError());
  } else {
    ICONINFO info = {};
    BITMAP bm = {};
    GetIconInfo(icon, &info);
    GetObjectA(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bm, &bm);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, (int)size, (int)size);
    HGDIOBJ old = SelectObject(dc, bmp);
    COLORREF corner[2], centre[2];
    const COLORREF backgrounds[2] = {RGB(0, 0, 0), RGB(255, 255, 255)};
    for (int i = 0; i < 2; i++) {
      RECT r = {0, 0, (LONG)size, (LONG)size};
      HBRUSH b = CreateSolidBrush(backgrounds[i]);
      FillRect(dc, &r, b);
      DeleteObject(b);
      DrawIconEx(dc, 0, 0, icon, (int)size, (int)size, 0, nullptr, DI_NORMAL);
      corner[i] = GetPixel(dc, 0, 0);
      centre[i] = GetPixel(dc, (int)size / 2, (int)size / 2);
    }
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    DestroyIcon(icon);
    bool sized = bm.bmWidth == size;
    bool transparent = corner[0] == backgrounds[0] && corner[1] == backgrounds[1];
    bool opaque = centre[0] == centre[1];
    ok = sized && transparent && opaque;
    Log("%s icon %ld at %ld px: %ldx%ld, corner %06lX/%06lX, centre %06lX/%06lX", ok ? "ok  " : "FAIL",
        id, size, (long)bm.bmWidth, (long)bm.bmHeight, (unsigned long)corner[0],
        (unsigned long)corner[1], (unsigned long)centre[0], (unsigned long)centre[1]);
  }
  FreeLibrary(m);
  return ok;
}

// The icon as the main dialog loads it for its title bar (LoadIcon: the group's image for the
// system's icon size). Wine does not answer WM_GETICON from another process, so the dialog's own
// icon cannot be asked for; this loads the same resource the same way.
bool LoadedIconStep(const char* module, const char* idText, const char* colourText) {
  long id;
  char* end;
  unsigned long rgb = strtoul(colourText, &end, 16);
  if (!ParseInt(idText, &id) || *end || end == colourText) return false;
  HMODULE m = LoadLibraryExA(module, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  HICON icon = m ? LoadIconA(m, MAKEINTRESOURCEA(id)) : nullptr;
  if (!icon) {
    Log("FAIL loaded-icon %s %ld: not loaded (error %lu)", module, id, GetLastError());
    if (m) FreeLibrary(m);
    return false;
  }
  int size = GetSystemMetrics(SM_CXICON);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, size, size);
  HGDIOBJ old = SelectObject(dc, bmp);
  DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
  COLORREF centre = GetPixel(dc, size / 2, size / 2);
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  FreeLibrary(m);
  COLORREF want = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
  bool ok = centre == want;
  Log("%s loaded-icon %ld at %d px: centre %02X%02X%02X, expected %06lX", ok ? "ok  " : "FAIL", id, size,
      GetRValue(centre), GetGValue(centre), GetBValue(centre), rgb);
  return ok;
}

INT_PTR CALLBACK QuietDialogProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

bool DialogStep(const char* module, const char* name) {
  HMODULE m = LoadLibraryExA(module, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  long id;
  LPCSTR res = ParseInt(name, &id) ? MAKEINTRESOURCEA(id) : name;
  HWND d = m ? CreateDialogParamA(m, res, nullptr, QuietDialogProc, 0) : nullptr;
  if (!d) {
    Log("FAIL dialog %s of %s: not created (error %lu)", name, module, GetLastError());
    return false;
  }
  // Shown (without taking the focus), so that its controls' visibility means something and it
  // can be photographed.
  ShowWindow(d, SW_SHOWNOACTIVATE);
  gWindow = d;
  Log("ok   dialog %s", name);
  return true;
}

// The window itself for id 0, else its control.
HWND Target(const char* idText, const char* step) {
  if (!strcmp(idText, "0")) return NeedWindow(step) ? gWindow : nullptr;
  return Control(idText, step);
}

bool DialogSize(const char* wText, const char* hText) {
  long w, h;
  if (!NeedWindow("dialog-size") || !ParseInt(wText, &w) || !ParseInt(hText, &h)) return false;
  RECT want = {0, 0, w, h}, got;
  MapDialogRect(gWindow, &want);
  GetClientRect(gWindow, &got);
  bool ok = got.right == want.right && got.bottom == want.bottom;
  Log("%s dialog-size %ld %ld: %ldx%ld px, expected %ldx%ld", ok ? "ok  " : "FAIL", w, h,
      (long)got.right, (long)got.bottom, (long)want.right, (long)want.bottom);
  return ok;
}

bool Layout(char** a) {
  HWND c = Control(a[0], "layout");
  long v[4];
  bool given[4];
  if (!c) return false;
  for (int i = 0; i < 4; i++) {
    given[i] = strcmp(a[1 + i], "-") != 0;
    if (given[i] && !ParseInt(a[1 + i], &v[i])) return false;
    if (!given[i]) v[i] = 0;
  }
  // The dialog manager converts position and size each on its own, as MapDialogRect does
  // with the four fields (so x + w is not converted as a sum).
  RECT want = {v[0], v[1], v[2], v[3]}, got;
  MapDialogRect(gWindow, &want);
  GetWindowRect(c, &got);
  MapWindowPoints(nullptr, gWindow, (POINT*)&got, 2);
  long w = got.right - got.left, h = got.bottom - got.top;
  bool ok = got.left == want.left && got.top == want.top && (!given[2] || w == want.right) &&
            (!given[3] || h == want.bottom);
  Log("%s layout %s: at %ld,%ld size %ldx%ld px, expected %ld,%ld size %ldx%ld", ok ? "ok  " : "FAIL",
      a[0], (long)got.left, (long)got.top, w, h, (long)want.left, (long)want.top,
      given[2] ? (long)want.right : -1L, given[3] ? (long)want.bottom : -1L);
  return ok;
}

bool ClassStep(const char* idText, const char* name) {
  HWND c = Target(idText, "class");
  if (!c) return false;
  std::string got = ClassOf(c);
  bool ok = !lstrcmpiA(got.c_str(), name);
  Log("%s class %s: %s", ok ? "ok  " : "FAIL", idText, got.c_str());
  return ok;
}

// style, no-style and exstyle.
bool StyleStep(const char* step, const char* idText, const char* maskText) {
  HWND c = Target(idText, step);
  long mask;
  if (!c || !ParseInt(maskText, &mask)) return false;
  bool ex = !strcmp(step, "exstyle");
  DWORD style = (DWORD)GetWindowLongA(c, ex ? GWL_EXSTYLE : GWL_STYLE);
  bool ok = !strcmp(step, "no-style") ? (style & (DWORD)mask) == 0
                                      : (style & (DWORD)mask) == (DWORD)mask;
  Log("%s %s %s: 0x%08lX against 0x%08lX", ok ? "ok  " : "FAIL", step, idText,
      (unsigned long)style, (unsigned long)mask);
  return ok;
}

bool Fits(const char* idText) {
  HWND c = Control(idText, "fits");
  if (!c) return false;
  std::string text = Text(c), cls = ClassOf(c);
  DWORD style = (DWORD)GetWindowLongA(c, GWL_STYLE);
  RECT client;
  GetClientRect(c, &client);
  DWORD pid = 0;
  GetWindowThreadProcessId(c, &pid);
  HDC dc = GetDC(c);
  HFONT made = nullptr, font = nullptr;
  if (pid == GetCurrentProcessId()) font = (HFONT)SendMessageA(c, WM_GETFONT, 0, 0);
  if (!font) {
    // Another process's font handle means nothing here: the same face and size, made anew.
    HDC screen = GetDC(nullptr);
    int height = -MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72);
    ReleaseDC(nullptr, screen);
    font = made = CreateFontA(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                              "MS Shell Dlg");
  }
  HGDIOBJ old = SelectObject(dc, font);
  RECT need = {0, 0, client.right, 0};
  int room = client.right, roomHeight = client.bottom;
  bool isButton = !lstrcmpiA(cls.c_str(), "Button");
  UINT kind = style & 0xF;
  if (isButton && (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_RADIOBUTTON ||
                   kind == BS_AUTORADIOBUTTON || kind == BS_3STATE || kind == BS_AUTO3STATE)) {
    room -= GetSystemMetrics(SM_CXMENUCHECK) + 4;
    DrawTextA(dc, text.c_str(), -1, &need, DT_CALCRECT | DT_SINGLELINE);
  } else if (isButton) {
    room -= 2 * GetSystemMetrics(SM_CXEDGE) + 2;
    DrawTextA(dc, text.c_str(), -1, &need, DT_CALCRECT | DT_SINGLELINE);
  } else {
    UINT flags = DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS;
    if (style & SS_NOPREFIX) flags |= DT_NOPREFIX;
    DrawTextA(dc, text.c_str(), -1, &need, flags);
  }
  SelectObject(dc, old);
  if (made) DeleteObject(made);
  ReleaseDC(c, dc);
  bool ok = need.right <= room && need.bottom <= roomHeight;
  Log("%s fits %s: %s needs %ldx%ld px, has %dx%d", ok ? "ok  " : "FAIL", idText,
      Quote(text).c_str(), (long)need.right, (long)need.bottom, room, roomHeight);
  return ok;
}

bool Shot(const char* path) {
  if (!NeedWindow("shot")) return false;
  // Everything the window's thread has been sent is handled, then pending paints are done.
  SendT(gWindow, WM_NULL);
  RedrawWindow(gWindow, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
  SendT(gWindow, WM_NULL);
  RECT r;
  GetWindowRect(gWindow, &r);
  int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) {
    Log("FAIL shot %s: the window has no area", path);
    return false;
  }
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = h;  // bottom-up, as .bmp files store it
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  bi.bmiHeader.biCompression = BI_RGB;
  DWORD stride = ((DWORD)w * 3 + 3) & ~3u, size = stride * (DWORD)h;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, dib);
  BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY | CAPTUREBLT);
  GdiFlush();
  BITMAPFILEHEADER fh = {};
  fh.bfType = 0x4D42;  // "BM"
  fh.bfOffBits = sizeof fh + sizeof bi.bmiHeader;
  fh.bfSize = fh.bfOffBits + size;
  bi.bmiHeader.biSizeImage = size;
  HANDLE f = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD n;
  bool ok = f != INVALID_HANDLE_VALUE && WriteFile(f, &fh, sizeof fh, &n, nullptr) &&
            WriteFile(f, &bi.bmiHeader, sizeof bi.bmiHeader, &n, nullptr) &&
            WriteFile(f, bits, size, &n, nullptr);
  if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
  SelectObject(mem, old);
  DeleteObject(dib);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  Log("%s shot %s (%dx%d)", ok ? "ok  " : "FAIL", path, w, h);
  return ok;
}

void Usage() {
  fprintf(stderr, "usage: driver.exe [-timeout MS] [-watchdog S] STEP... (see driver.cpp)\n");
}

// Runs the steps; returns the driver's exit code.
int Run(int argc, char** argv) {
  int i = 1;
  for (; i + 1 < argc && argv[i][0] == '-'; i += 2) {
    long v;
    if (!ParseInt(argv[i + 1], &v) || v <= 0) return Usage(), 2;
    if (!strcmp(argv[i], "-timeout")) gTimeoutMs = (DWORD)v;
    else if (!strcmp(argv[i], "-watchdog")) gWatchdogS = (DWORD)v;
    else return Usage(), 2;
  }
  if (i >= argc) return Usage(), 2;
  CreateThread(nullptr, 0, Watchdog, nullptr, 0, nullptr);

  struct StepInfo {
    const char* name;
    int args;
  };
  static const StepInfo kSteps[] = {
      {"start", 1},        {"window", 1},         {"child-window", 2}, {"text", 2},
      {"owned-window", 1},
      {"box-text", 1},     {"title", 1},          {"set-text", 2},     {"click", 1},
      {"owner-title", 1},
      {"check", 2},        {"expect-check", 2},   {"expect-enabled", 2}, {"expect-visible", 2},
      {"gone", 0},         {"no-window", 2},      {"exit", 1},         {"run-expect-box", 4},
      {"icon", 3},         {"loaded-icon", 3},    {"dialog", 2},         {"dialog-size", 2},  {"layout", 5},
      {"class", 2},        {"style", 2},          {"no-style", 2},     {"exstyle", 2},
      {"shot", 1},         {"fits", 1},
  };
  while (i < argc) {
    const char* step = argv[i];
    const StepInfo* info = nullptr;
    for (const StepInfo& s : kSteps)
      if (!strcmp(s.name, step)) info = &s;
    if (!info) {
      fprintf(stderr, "unknown step %s\n", step);
      return 2;
    }
    int n = info->args;
    // "window" takes an optional class: a second argument that is not a step name.
    if (!strcmp(step, "window") && i + 2 < argc) {
      bool isStep = false;
      for (const StepInfo& s : kSteps) isStep |= !strcmp(s.name, argv[i + 2]);
      if (!isStep) n = 2;
    }
    if (i + n >= argc) {
      fprintf(stderr, "step %s needs %d argument(s)\n", step, info->args);
      return 2;
    }
    char** a = argv + i + 1;
    i += 1 + n;
    bool ok = false;
    if (!strcmp(step, "start")) ok = Start(a[0]);
    else if (!strcmp(step, "window")) ok = Window(a[0], n == 2 ? a[1] : "#32770", false);
    else if (!strcmp(step, "child-window")) ok = Window(a[0], a[1], true);
    else if (!strcmp(step, "owned-window")) ok = Window(a[0], "#32770", false, true);
    else if (!strcmp(step, "text")) {
      HWND c = Control(a[0], "text");
      ok = c && ExpectText(c, (std::string("text ") + a[0]).c_str(), Unescape(a[1]));
    } else if (!strcmp(step, "box-text")) {
      HWND c = Control("0xFFFF", "box-text");
      ok = c && ExpectText(c, "box-text", Unescape(a[0]));
    } else if (!strcmp(step, "title")) {
      ok = NeedWindow("title") && ExpectText(gWindow, "title", Unescape(a[0]));
    } else if (!strcmp(step, "owner-title")) {
      HWND owner = NeedWindow("owner-title") ? GetWindow(gWindow, GW_OWNER) : nullptr;
      if (!owner && gWindow) Log("FAIL owner-title: the current window has no owner");
      ok = owner && ExpectText(owner, "owner-title", Unescape(a[0]));
    } else if (!strcmp(step, "set-text")) {
      HWND c = Control(a[0], "set-text");
      std::string t = Unescape(a[1]);
      ok = c && SendT(c, WM_SETTEXT, 0, (LPARAM)t.c_str()) && Text(c) == t;
      Log("%s set-text %s %s", ok ? "ok  " : "FAIL", a[0], Quote(t).c_str());
    } else if (!strcmp(step, "click")) ok = Click(a[0]);
    else if (!strcmp(step, "check")) {
      HWND c = Control(a[0], "check");
      if (c) {
        SendT(c, BM_SETCHECK, strcmp(a[1], "0") ? BST_CHECKED : BST_UNCHECKED);
        PostMessageA(gWindow, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(c), BN_CLICKED), (LPARAM)c);
        ok = Flag("check", a[0], a[1], SendT(c, BM_GETCHECK) == BST_CHECKED);
      }
    } else if (!strcmp(step, "expect-check") || !strcmp(step, "expect-enabled") ||
               !strcmp(step, "expect-visible")) {
      HWND c = Control(a[0], step);
      ok = c && Flag(step, a[0], a[1], WaitState(c, step, strcmp(a[1], "0") != 0));
    } else if (!strcmp(step, "gone")) ok = Gone();
    else if (!strcmp(step, "no-window")) {
      long ms;
      std::string c = Unescape(a[0]), k = "#32770";
      if (!ParseInt(a[1], &ms) || ms < 0) return Usage(), 2;
      ok = NeedApp(step) && !FindAppWindow(c, k, false, (DWORD)ms, nullptr);
      Log("%s no-window %s within %ld ms", ok ? "ok  " : "FAIL", Quote(c).c_str(), ms);
    } else if (!strcmp(step, "exit")) ok = Exit(a[0]);
    else if (!strcmp(step, "icon")) ok = IconStep(a[0], a[1], a[2]);
    else if (!strcmp(step, "loaded-icon")) ok = LoadedIconStep(a[0], a[1], a[2]);
    else if (!strcmp(step, "dialog")) ok = DialogStep(a[0], a[1]);
    else if (!strcmp(step, "shot")) ok = Shot(a[0]);
    else if (!strcmp(step, "fits")) ok = Fits(a[0]);
    else if (!strcmp(step, "dialog-size")) ok = DialogSize(a[0], a[1]);
    else if (!strcmp(step, "layout")) ok = Layout(a);
    else if (!strcmp(step, "class")) ok = ClassStep(a[0], a[1]);
    else if (!strcmp(step, "style") || !strcmp(step, "no-style") || !strcmp(step, "exstyle"))
      ok = StyleStep(step, a[0], a[1]);
    else if (!strcmp(step, "run-expect-box")) {
      int button = ButtonId(a[3]);
      char id[16];
      snprintf(id, sizeof id, "%d", button);
      ok = Start(a[0]) && Window(a[1], "#32770", false);
      if (ok) {
        HWND c = Control("0xFFFF", "box-text");
        ok = c && ExpectText(c, "box-text", Unescape(a[2])) && Click(id) && Gone();
      }
    }
    if (!ok) {
      if (gApp.hProcess && !AppEnded()) TerminateProcess(gApp.hProcess, 3);
      return 1;
    }
  }
  Log("all steps passed");
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return Run(argc, argv); }
