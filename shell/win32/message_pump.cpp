// The message pump of the long operations (extraction, the archive check): every waiting
// message of the thread goes to its window, so the main dialog repaints and a click on Cancel
// arrives. Dialog keys are not translated here (no IsDialogMessage): Enter and Escape wait. The
// loop itself is the platform's, which also runs it while the extraction waits for a decoding
// thread.
#include "platform/platform.h"
#include "shell/ui.h"

void UiPumpMessages() { PumpThreadMessages(); }
