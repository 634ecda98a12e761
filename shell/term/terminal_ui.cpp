// The terminal front end of the Linux stub: the main dialog as text (title, explanation, folder,
// the two options, Extract or Cancel), a progress line, and the password, replace and new-disk
// prompts, all from the language table. It talks to the controlling terminal (/dev/tty), so it
// works whatever standard input and output are; without a terminal every prompt answers as
// Cancel would. Ctrl-C during extraction is the Cancel button.
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include "archive/path_utils.h"
#include "archive/safe_names.h"
#include "platform/platform.h"
#include "platform/posix/native_path.h"
#include "shell/language_table.h"
#include "shell/own_archive.h"
#include "shell/shell_state.h"
#include "shell/ui.h"

namespace {

FILE* Tty() {
  static FILE* tty = nullptr;
  static bool tried = false;
  if (!tried) {
    tried = true;
    tty = fopen("/dev/tty", "r+");
  }
  return tty;
}

// Writes 1252 text to the terminal as UTF-8. Dialog labels lose their '&' mnemonic marks.
void Print(const char* text, bool label = false) {
  FILE* t = Tty();
  if (!t) return;
  char plain[4096];
  size_t n = 0;
  for (const char* p = text; *p && n + 1 < sizeof plain; p++)
    if (!label || *p != '&') plain[n++] = *p;
  plain[n] = 0;
  static char utf8[12288];
  Cp1252ToUtf8Buffer(plain, utf8, sizeof utf8);
  fputs(utf8, t);
  fflush(t);
}

void PrintLine(const char* text, bool label = false) {
  Print(text, label);
  Print("\n");
}

// A question: the language file cannot end a text with a blank (blanks around values are
// dropped), so the answer's place is set off here.
void Ask(const char* text) {
  Print(text);
  size_t n = strlen(text);
  if (n && text[n - 1] != ' ') Print(" ");
}

// A path in the inner form as the user knows it.
void ShowPath(const char* path, char* out, size_t size) {
  if (!ToNativePath(path, out, size)) CopyText(out, path, size);
}

// Shows prompt and reads one line into the kPathSize-byte buffer out, as 1252 text (a path gets its
// '\' form). A secret is read with echo off, which is switched before the prompt appears and
// without discarding anything typed ahead. 0 without a terminal or at its end.
int ReadLine(char* out, bool secret = false, const char* prompt = nullptr) {
  FILE* t = Tty();
  if (!t) return 0;
  struct termios saved, quiet;
  bool hidden = false;
  if (secret && tcgetattr(fileno(t), &saved) == 0) {
    quiet = saved;
    quiet.c_lflag &= ~(tcflag_t)ECHO;
    hidden = tcsetattr(fileno(t), TCSANOW, &quiet) == 0;
  }
  if (prompt) Ask(prompt);
  char line[1024];
  char* got = fgets(line, sizeof line, t);
  if (hidden) {
    tcsetattr(fileno(t), TCSANOW, &saved);
    fputs("\n", t);
  }
  if (!got) {
    memset(line, 0, sizeof line);
    return 0;
  }
  line[strcspn(line, "\r\n")] = 0;
  if (secret) {
    Utf8ToCp1252Text(line, out, kPathSize);
    memset(line, 0, sizeof line);
  } else {
    FromNativePath(line, out, kPathSize);  // UTF-8 to 1252; paths get their '\' form
  }
  return 1;
}

// The first letter of an answer in lower case, '\n' for an empty line (the default button), 0
// when there is no terminal or it has ended.
char Answer() {
  char line[kPathSize];
  if (!ReadLine(line)) return 0;
  return line[0] ? (char)(line[0] | 0x20) : '\n';
}

// Room for a name of the archive with every character shown as an escape.
constexpr size_t kShownSize = 4 * kPathSize;

volatile sig_atomic_t gInterrupted = 0;
void OnInterrupt(int) {
  gInterrupted = 1;
  gShell.cancelRequested = 1;
}

uint32_t gLastPercent = 1000;
char gLastName[kPathSize];
bool gProgressShown = false;

void EndProgressLine() {
  if (gProgressShown) Print("\n");
  gProgressShown = false;
}

// A file's size and date as the replace prompt shows them (kLangSizeInBytes or
// kLangSizeInKilobytes), into out (kPathSize bytes).
void Describe(const FindRecord& r, char* out) {
  uint64_t local = 0;
  UtcFileTimeToLocal(r.writeTime, &local);
  char date[100], time[100];
  FormatLongDate(local, date, sizeof date);
  FormatTimeOfDay(local, 0, time, sizeof time);
  uint32_t size = (uint32_t)r.size;
  uintptr_t args[3] = {(uintptr_t)date, (uintptr_t)time, size < 1024 ? size : size / 1024};
  LanguageString text = size < 1024 ? kLangSizeInBytes : kLangSizeInKilobytes;
  FormatMessageText(out, kPathSize, LangText(text), args);
}

bool StartPromptAccepted() {
  const char* caption =
      gSettings.PromptCaption[0] ? gSettings.PromptCaption : LangText(kLangPromptCaption);
  PrintLine(caption);
  PrintLine(gSettings.PromptText);
  if (gSettings.PromptStyle == 0) {  // OK alone: any answer goes on, a closed terminal not
    Ask(LangText(kLangPressEnter));
    return Answer() != 0;
  }
  if (gSettings.PromptStyle == 1) {
    Print("[y/n] ");
    return Answer() == 'y';
  }
  Print("[o=OK/c=Cancel] ");
  char a = Answer();
  return a == 'o' || a == '\n';
}

}  // namespace

void UiRunMainDialog() {
  if (!Tty()) {  // nobody to press Extract
    // Nor to answer for an archive whose signature check fails: that ends the run as in an
    // unattended one, with its exit code and no message.
    uint32_t r = CheckArchive();
    if (r && gShell.signatureRefused) {
      gShell.resultCode = r;
      gShell.endQuietly = 1;
    }
    gShell.cancelRequested = 1;
    return;
  }
  char program[kPathSize], title[1100], line[1100], shown[4096];
  FileNamePart(gShell.modulePath, program);
  FormatText(title, sizeof title, LangText(kLangMainTitle), program);
  PrintLine(title);
  if (gShell.hasStartPrompt && !StartPromptAccepted()) return;
  if (gShell.earlyArchiveCheck) {
    uint32_t r = CheckArchive();
    if (r) {
      gShell.resultCode = r;
      return;
    }
  }
  char folder[kPathSize];
  CopyText(folder, gSettings.TargetFolder, sizeof folder);
  int overwrite = (int32_t)gSettings.OfferOverwrite > 0;
  int run = gSettings.RunAfter[0] != 0;
  for (;;) {
    PrintLine("");
    PrintLine(LangText(kLangMainExplanation));
    ShowPath(folder, shown, sizeof shown);
    FormatText(line, sizeof line, "%s %s", LangText(kLangFolderLabel), shown);
    PrintLine(line, true);
    if ((int32_t)gSettings.OfferOverwrite > 0) {
      FormatText(line, sizeof line, "[%s] %s", overwrite ? "x" : " ",
                 LangText(kLangOverwriteOption));
      PrintLine(line, true);
    }
    if (gSettings.RunAfter[0]) {
      char name[kPathSize], text[1100];
      FileNamePart(gSettings.RunAfter, name);
      FormatText(text, sizeof text, LangText(kLangRunAfterOption), name);
      FormatText(line, sizeof line, "[%s] %s", run ? "x" : " ", text);
      PrintLine(line, true);
    }
    Ask(LangText(kLangOptions));
    char a = Answer();
    if (a == 0 || a == 'c') {  // Cancel, or the terminal went away
      gShell.cancelRequested = 1;
      return;
    }
    if (a == 'f') {
      PrintLine(LangText(kLangFolderHelp));
      FormatText(line, sizeof line, LangText(kLangTargetFolder), shown);
      Ask(line);
      char typed[kPathSize];
      if (ReadLine(typed) && typed[0]) CopyText(folder, typed, sizeof folder);
      continue;
    }
    if (a == 'o' && (int32_t)gSettings.OfferOverwrite > 0) overwrite = !overwrite;
    if (a == 'r' && gSettings.RunAfter[0]) run = !run;
    if (a == 'e' || a == '\n') break;
  }
  struct sigaction action, previous;
  memset(&action, 0, sizeof action);
  action.sa_handler = OnInterrupt;
  sigaction(SIGINT, &action, &previous);
  ExtractFromDialog(folder, overwrite, run, 0);
  sigaction(SIGINT, &previous, nullptr);
  EndProgressLine();
}

namespace {

// A password prompt: its explanation, its question, the answer read without echo. Enter alone
// is Cancel.
int AskPassword(int text, int question, const char* name, char* answer) {
  EndProgressLine();
  char explanation[1100], prompt[1100], shown[kShownSize];
  EscapeForTerminal(name, shown, sizeof shown, kShownText);
  FormatText(explanation, sizeof explanation, LangText(text), shown);
  PrintLine(explanation);
  FormatText(prompt, sizeof prompt, LangText(question), shown);
  return ReadLine(answer, true, prompt) && answer[0];
}

}  // namespace

int UiAskEntryPassword(const char* fileName, char* answer) {
  return AskPassword(kLangEntryPassword, kLangEntryPasswordPrompt, fileName, answer);
}

int UiAskHeaderPassword(const char* archiveName, char* answer) {
  return AskPassword(kLangHeaderPassword, kLangHeaderPasswordPrompt, archiveName, answer);
}

int UiConfirmReplace(const FindRecord& existing, const FindRecord& archived) {
  EndProgressLine();
  if (!Tty()) return kIdCancel;
  PrintLine(LangText(kLangConfirmReplace));
  char shown[kShownSize];
  EscapeForTerminal(existing.name, shown, sizeof shown, kShownPath);
  uintptr_t args[1] = {(uintptr_t)shown};
  char question[kPathSize];
  FormatMessageText(question, sizeof question, LangText(kLangFileExists), args);
  PrintLine(question);
  char described[kPathSize];
  PrintLine(LangText(kLangReplaceExisting));
  Describe(existing, described);
  PrintLine(described);
  PrintLine(LangText(kLangWithThisOne));
  Describe(archived, described);
  PrintLine(described);
  char prompt[1100];
  FormatText(prompt, sizeof prompt, LangText(kLangReplaceQuestion), shown);
  for (;;) {
    Ask(prompt);
    switch (Answer()) {
      case 'y': return kIdOk;
      case 'n': return kIdNo;
      case 'a': return kIdReplaceAll;
      case 'c':
      case 0: return kIdCancel;
      default: break;
    }
  }
}

int UiAskNewDisk(const char* message, char* folder) {
  EndProgressLine();
  if (!Tty()) return kIdCancel;
  PrintLine(LangText(kLangNewDisk));
  PrintLine(message);
  char shown[4096], prompt[4200];
  ShowPath(folder, shown, sizeof shown);
  FormatText(prompt, sizeof prompt, LangText(kLangNewDiskFolder), shown);
  Ask(prompt);
  char typed[kPathSize];
  if (!ReadLine(typed)) return kIdCancel;
  if ((typed[0] | 0x20) == 'c' && typed[1] == 0) return kIdCancel;
  if (typed[0]) {
    CopyText(folder, typed, kPathSize);
    AddTrailingBackslash(folder);
  }
  return kIdOk;
}

void UiShowSignature(const char* text) {
  if (!Tty()) return;
  PrintLine(LangText(kLangSignatureTitle));
  static char shown[4 * kSignatureTextSize];  // the signer's name is the signer's choice
  EscapeForTerminal(text, shown, sizeof shown, kShownText);
  PrintLine(shown);
  Ask(LangText(kLangPressEnter));
  char line[kPathSize];
  ReadLine(line);
}

// The message box of the terminal: the caption and the question, then y for Yes; anything
// else (Enter too) is No.
int UiAskOpenAltered() {
  EndProgressLine();
  return Tty() && ShowMessageBox(0, LangText(kLangSignatureBroken), LangText(kLangSignatureTitle),
                                 kBoxYesNo) == kIdYes;
}

void UiShowProgress(const char* fileName, uint32_t percent) {
  if (!Tty()) return;
  if (percent == gLastPercent && strcmp(gLastName, fileName) == 0) return;
  // Once the line has ended at 100 %, the empty files and folders that may follow add no lines.
  if (percent >= 100 && gLastPercent == 100) return;
  gLastPercent = percent;
  CopyText(gLastName, fileName, sizeof gLastName);
  // No entry yet: the signature check is reading the program's own file (kLangTesting).
  char line[1100], program[kPathSize], shown[kShownSize];
  if (fileName[0]) {
    EscapeForTerminal(fileName, shown, sizeof shown, kShownText);
    FormatText(line, sizeof line, LangText(kLangExtracting), shown, (long)percent);
  } else {
    FileNamePart(gShell.modulePath, program);
    FormatText(line, sizeof line, LangText(kLangTesting), program, (long)percent);
  }
  Print("\r\033[K");
  Print(line);
  // At 100 % the run is done: the line is ended, so what follows (the program run afterwards,
  // the shell's prompt) starts on a line of its own.
  gProgressShown = percent < 100;
  if (!gProgressShown) Print("\n");
}

void UiPumpMessages() {}

// The path in the text is in the reader's form: its separators become '/' first, then control
// characters in it are escaped.
void UiShowNotice(const char* text) {
  char slashes[400], shown[1600], utf8[4800];
  CopyText(slashes, text, sizeof slashes);
  for (char* c = slashes; *c; c++)
    if (*c == '\\') *c = '/';
  EscapeForTerminal(slashes, shown, sizeof shown, kShownText);
  Cp1252ToUtf8Buffer(shown, utf8, sizeof utf8);
  fprintf(stderr, "%s\n", utf8);
}
