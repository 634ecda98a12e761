// Pieces that the Windows dialogs of the stub share: placing a window, the folder browser, the
// texts of a dialog's controls, and running one of the prompts over the main window.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "resources/language_strings.h"

// Places window over reference (over the desktop when reference is none), kept on the screen.
void CentreWindow(HWND window, HWND reference);

// The system's folder browser over owner, starting at the folder in path (kPathSize bytes). 1 with
// the chosen folder in path, 0 when the user cancelled.
int BrowseForFolder(HWND owner, char* path, const char* title);

// One control text from the language table; control 0 is the dialog's own title.
struct ItemText {
  int16_t control;
  LanguageString string;
};
void SetDialogTexts(HWND dialog, const ItemText* texts, int count);

// The opening of every prompt: centred over the main window, its texts set.
void StartPrompt(HWND dialog, const ItemText* texts, int count);

// Runs the modal dialog template over the main window (none in unattended runs); returns the
// id of the button that closed it, or a value that is none of them when it cannot be created.
int RunPrompt(int templateId, DLGPROC procedure);

// The main dialog's progress bar (control 1004): its window procedure, put in front of the
// static control's own.
void AttachProgressBar(HWND control);
