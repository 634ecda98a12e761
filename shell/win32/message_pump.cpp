// The message pump of the long operations (extraction, the archive check): every waiting
// message of the thread goes to its window, so the main dialog repaints and a click on Cancel
// arrives. Dialog keys are not translated here (no IsDialogMessage): Enter and Escape wait.
#include <windows.h>

#include "shell/ui.h"

void UiPumpMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}
