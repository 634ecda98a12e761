#include "shell/startup.h"

#include <stdlib.h>
#include <string.h>

#include "archive/file_utils.h"
#include "archive/path_utils.h"
#include "common/byte_order.h"
#include "platform/platform.h"
#include "shell/image_end.h"
#include "shell/directory_variables.h"
#include "shell/language_table.h"
#include "shell/shell_state.h"

namespace {

// A payload header: the magic, the format mark, a version of at least 5 and 0 < L < 65536.
bool IsPayloadHeader(const uint8_t* p) {
  return MatchMagic(p, kPayloadMagic, kPayloadMagicSize) && LoadLe32(p + 6) == kPayloadFormatMark &&
         (int32_t)LoadLe32(p + 10) >= kPayloadMinVersion && (int32_t)LoadLe32(p + 14) > 0 &&
         (int32_t)LoadLe32(p + 14) < 65536;
}

void ReadU32(FileHandle f, uint32_t* field) { FileRead(field, 4, f); }

// A counted string: u32 length N; N > 0 is clamped to max and that many bytes are read; N <= 0
// reads nothing more. A short read leaves the rest of the field zero.
void ReadCounted(FileHandle f, int32_t* length, char* text, int32_t max) {
  int32_t n = 0;
  FileRead(&n, 4, f);
  if (n <= 0) return;
  if (n > max) n = max;
  *length = n;
  // Clears max + 1 bytes, so that a text of full length is still followed by a zero. Every buffer
  // passed by ReadSettings is at least that large.
  memset(text, 0, (size_t)max + 1);
  FileRead(text, (uint32_t)n, f);
}

// The block holds no offsets: each field begins where the one before ended, so the order of these
// calls is the file format and cannot be changed alone.
void ReadSettings(FileHandle f) {
  SfxSettings& s = gSettings;
  ReadU32(f, &s.Mode);
  ReadU32(f, &s.Reserved1);
  ReadU32(f, &s.Reserved2);
  ReadCounted(f, &s.PromptCaptionLength, s.PromptCaption, kSettingsTextMax);
  ReadCounted(f, &s.PromptTextLength, s.PromptText, kSettingsPromptMax);
  ReadU32(f, &s.PromptStyle);
  ReadCounted(f, &s.AboutTextLength, s.AboutText, kSettingsTextMax);
  ReadCounted(f, &s.TargetFolderLength, s.TargetFolder, kSettingsTextMax);
  ReadCounted(f, &s.RunAfterLength, s.RunAfter, kSettingsTextMax);
  ReadU32(f, &s.OfferOverwrite);
  ReadU32(f, &s.Unattended);
  ReadCounted(f, &s.Reserved3Length, s.Reserved3, kSettingsTextMax);
  ReadCounted(f, &s.CommandALength, s.CommandA, kSettingsTextMax);
  ReadCounted(f, &s.CommandBLength, s.CommandB, kSettingsTextMax);
  ReadCounted(f, &s.Reserved4Length, s.Reserved4, kSettingsTextMax);
  ReadU32(f, &s.Reserved5);
  ReadU32(f, &s.Reserved6);
}

void ResetShellFlags() {
  gShell.filesStarted = 0;
  gShell.warnings = 0;
  gShell.cancelRequested = 0;
  gShell.overwriteAll = 0;
  gShell.resultCode = 0;
  gShell.hasStartPrompt = 0;
  gShell.earlyArchiveCheck = 0;
  gShell.archiveCheckDone = 0;
  gShell.headerPasswordKnown = 0;
  gShell.runArguments[0] = 0;
  gShell.currentFileName[0] = 0;
}

// Copies the language section to a new temporary file and loads the table from it; the file is
// gone afterwards whatever happens. Returns 0 or a start-up code.
int LoadLanguageSection(FileHandle self, int64_t at, int32_t length, uint8_t* buffer,
                        uint32_t bufferSize) {
  char tempDir[kPathSize];
  char tempName[kPathSize];
  FileHandle temp = kInvalidFile;
  if (!GetTempFolder(tempDir, kPathSize - 1) || !CreateDirectoryFor(tempDir) ||
      !MakeTempName(tempDir, ".~cx", tempName, &temp))
    return kStartupNoTempFile;
  bool complete = FileSeek(self, at, kSeekFromStart) == at;
  int32_t left = length;
  while (complete && left > 0) {
    uint32_t piece = (uint32_t)left < bufferSize ? (uint32_t)left : bufferSize;
    int32_t got = FileRead(buffer, piece, self);
    if (got <= 0) break;  // the file ends inside the section
    left -= got;
    if (FileWrite(buffer, (uint32_t)got, temp) != got) break;
  }
  complete = complete && left == 0;
  FileClose(temp);
  int loaded = complete && LoadLanguageTable(tempName);
  FileDelete(tempName);
  return loaded ? 0 : kStartupNoLanguage;
}

}  // namespace

int MatchMagic(const uint8_t* data, const char* magic, uint32_t n) {
  return memcmp(data, magic, n) == 0;
}

// "a.exe|/s" becomes "a.exe" with arguments "/s". Without a '|' arguments is not touched; with
// "|/s" it still receives "/s" although the command stays whole.
void SplitCommandArguments(char* command, char* arguments) {
  char* bar = strchr(command, '|');
  if (!bar) return;
  CopyText(arguments, bar + 1, kPathSize);
  if (bar != command) *bar = 0;
}

int ShowStartupError(int code) {
  const char* text;
  switch (code) {
    case kStartupNoMemory: text = "Zuwenig Speicher.\n\nInsufficient memory."; break;
    case kStartupNoPayload: text = "Kann Metadaten nicht finden.\n\nCould not locate meta data."; break;
    case kStartupNoTempFile:
      text = "Der Zugriff auf den Temp-Ordner wurde verweigert.\n\nCould not access temp directory.";
      break;
    case kStartupNoLanguage:
      text = "Kann Metadaten f\xFCr Spracheinstellungen nicht finden.\n\n"
             "Could not locate meta data for language settings.";
      break;
    case kStartupNoProgramFile:
      text = "Kann die Programmdatei nicht lesen.\n\nCould not read the program file.";
      break;
    default: return code;
  }
  if (gSettings.Unattended == 0) ShowMessageBox(0, text, "Error", kBoxOk);
  return code;
}

int RunStartup() {
  memset(&gSettings, 0, sizeof gSettings);
  FileHandle self = FileOpen(gShell.modulePath, "rb");
  // Without its own file the program has neither texts nor settings to run with.
  if (self == kInvalidFile) return ShowStartupError(kStartupNoProgramFile);

  int64_t size = FileGetSize(self);
  uint32_t n = size < 0 ? 0 : size < (int64_t)kPayloadSearchSize ? (uint32_t)size : kPayloadSearchSize;
  uint8_t* buffer = static_cast<uint8_t*>(malloc(n ? n : 1));
  if (!buffer) {
    FileClose(self);
    return ShowStartupError(kStartupNoMemory);
  }
  // The search starts where the program's own image ends, as its headers give it (on Windows
  // the headers of the running program, mapped with it).
#ifdef _WIN32
  uint32_t start = PeImageEnd((const uint8_t*)gShell.instance, kImageHeadSize);
  if (!start) start = kPayloadFallbackStart;
#else
  int32_t head = FileRead(buffer, n < kImageHeadSize ? n : kImageHeadSize, self);
  int64_t start = (int64_t)ElfImageEnd(buffer, head > 0 ? (uint32_t)head : 0);
  if (start <= 0) start = kPayloadFallbackStart;
#endif
  int32_t got = -1;
  if (FileSeek(self, start, kSeekFromStart) == start) got = FileRead(buffer, n, self);

  int64_t payload = -1;
  for (int32_t i = 0; i < got - (int32_t)kPayloadHeaderSize; i++) {
    if (IsPayloadHeader(buffer + i)) {
      payload = i;
      break;
    }
  }
  if (payload < 0) {
    FileClose(self);
    free(buffer);
    return ShowStartupError(kStartupNoPayload);
  }
  int32_t languageLength = (int32_t)LoadLe32(buffer + payload + 14);
  int64_t headerAt = start + payload;

  int r = LoadLanguageSection(self, headerAt + kPayloadHeaderSize, languageLength, buffer, n);
  free(buffer);
  if (r) {
    FileClose(self);
    return ShowStartupError(r);
  }

  // The file stands right behind the language section now.
  ReadSettings(self);
  FileClose(self);

  ResetShellFlags();
  if (size <= 16777216) gShell.earlyArchiveCheck = 1;

  if (gSettings.Mode == 2) {
    SplitCommandArguments(gSettings.CommandA, gShell.runArguments);
    if (gSettings.CommandBLength == 0) {
      CopyText(gSettings.CommandB, gSettings.CommandA, sizeof gSettings.CommandB);
    } else {
      char scratch[kPathSize] = {0};
      SplitCommandArguments(gSettings.CommandB, scratch);
    }
    gShell.overwriteAll = 1;
  } else if (gSettings.Mode == 0) {
    SplitCommandArguments(gSettings.RunAfter, gShell.runArguments);
    char out[kPathSize] = {0};
    if (!ExpandDirectoryVariable(gSettings.TargetFolder, out)) return 0;
    if (out[0]) CopyText(gSettings.TargetFolder, out, sizeof gSettings.TargetFolder);
    if (!gSettings.TargetFolder[0]) DirectoryPart(gShell.modulePath, gSettings.TargetFolder);
    if ((int32_t)gSettings.OfferOverwrite > 0 || (int32_t)gSettings.Unattended > 0)
      gShell.overwriteAll = 1;
  }
  if (gSettings.PromptText[0]) gShell.hasStartPrompt = 1;
  return 0;
}
