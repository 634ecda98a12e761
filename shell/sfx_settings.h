// The payload block that the builder appends to the stub: an 18-byte header, the language section
// (INI text) and the settings block, followed directly by the archive.
//
//   offset 0   6 bytes  "OR5SFX"
//          6   u32      format mark 0x0001B0CE
//         10   i32      version, at least 5
//         14   i32      language length L, 0 < L < 65536
//         18   L bytes  language section
//     18 + L            settings block: u32 fields and counted strings (u32 length, text)
//
// The search for the header starts where the program's own image ends (shell/image_end.h) and
// covers 1 MiB from there, so it finds the payload that our builder writes right behind the
// (branded) stub, as well as payloads that other builders put further on: at 68000 behind a stub
// padded to that size, or at 98304, where our builder put it before. A file whose headers cannot
// be read is searched from 68000. The archive's main header must lie in the first 131072 bytes
// of the file, which bounds the stub, its resources and the payload block together.
#pragma once

#include <stdint.h>

constexpr char kPayloadMagic[] = "OR5SFX";
constexpr uint32_t kPayloadMagicSize = 6;
constexpr uint32_t kPayloadHeaderSize = 18;
constexpr uint32_t kPayloadFormatMark = 0x0001B0CE;
constexpr int32_t kPayloadMinVersion = 5;
constexpr int32_t kPayloadVersion = 5;  // what our builder writes
constexpr uint32_t kPayloadFallbackStart = 68000;
constexpr uint32_t kPayloadSearchSize = 1048576;
constexpr uint32_t kArchiveSearchSize = 131072;

// Settings in file order. Counted strings keep their length (after clamping) beside a zero-filled
// buffer, so the text is always terminated.
struct SfxSettings {
  uint32_t Mode;  // 0 standard; 2 the two command strings; other values neither
  uint32_t Reserved1;
  uint32_t Reserved2;
  int32_t PromptCaptionLength;
  char PromptCaption[256];
  int32_t PromptTextLength;
  char PromptText[4096];
  uint32_t PromptStyle;  // 0 OK, 1 Yes/No, 2 OK/Cancel
  int32_t AboutTextLength;
  char AboutText[256];
  int32_t TargetFolderLength;
  char TargetFolder[272];
  int32_t RunAfterLength;
  char RunAfter[272];
  uint32_t OfferOverwrite;
  uint32_t Unattended;
  int32_t Reserved3Length;
  char Reserved3[256];
  int32_t CommandALength;
  char CommandA[272];
  int32_t CommandBLength;
  char CommandB[272];
  int32_t Reserved4Length;
  char Reserved4[256];
  uint32_t Reserved5;
  uint32_t Reserved6;
};

// Largest lengths taken from the file for the counted strings (the rest of a longer text stays in
// the file and is read as the following fields, as the stub always did).
constexpr int32_t kSettingsTextMax = 255;
constexpr int32_t kSettingsPromptMax = 4095;
