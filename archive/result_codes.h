// Result codes of the system, their texts and the process exit codes they map to.
//
// Every failure in the reader, the decoders and the crypto code ends as one of these numbers in
// the reader's error code field; the shell and the orx tool turn it into a message and an exit
// code here, in one place.
#pragma once

#include <stdint.h>

constexpr uint32_t kOk = 0;
constexpr uint32_t kErrorFileAccess = 5;           // a file cannot be opened, sized or read
constexpr uint32_t kErrorMemory = 8;               // memory exhausted
constexpr uint32_t kErrorShortWrite = 101;         // fewer bytes written than asked (disk full)
constexpr uint32_t kErrorRunAfter = 106;           // the run-after program cannot be started
constexpr uint32_t kErrorCancelled = 2926;         // the user cancelled
constexpr uint32_t kErrorOverwritesArchive = 8908; // an entry would overwrite the archive itself
constexpr uint32_t kErrorSignatureMalformed = 9008;
constexpr uint32_t kErrorSignatureAltered = 9009;
constexpr uint32_t kErrorRsaInputLength = 9032;
constexpr uint32_t kErrorRsaRefused = 9034;
constexpr uint32_t kErrorUnsupportedCipher = 9500;
constexpr uint32_t kErrorVolumeOrder = 9951;       // a continued entry in the first volume read
constexpr uint32_t kErrorVolumeMissing = 9952;     // next volume missing and nobody to ask
constexpr uint32_t kErrorEncryptedCrc = 9961;      // CRC error of an encrypted entry
constexpr uint32_t kErrorCrc = 9962;
constexpr uint32_t kErrorBadData = 9964;           // damaged header or packed data
constexpr uint32_t kErrorNoArchive = 9977;         // no main header in the first 131072 bytes
constexpr uint32_t kErrorNotSupported = 32770;     // operation not supported
constexpr uint32_t kErrorBadOption = 32773;        // bad option record or key setup failed

// The process exit code for a result code (0 ok, 3, 4 data errors, 5 file access, 6 disk full,
// 7 memory, 8 other, 9 cancelled).
int ExitCodeFor(uint32_t code);

// The language string that tells the user about code: 35 CRC error, 36 access denied, 37 not an
// archive, 38 memory, 39 invalid data, 40 password protected, 41 disk full, 42 cancelled,
// 43 run-after failed ("%s": the program's file name), 44 any other ("%u" the code, "%s" the
// program's file name).
uint32_t ResultMessageIndex(uint32_t code);
// The English text of one of the strings 35..44 (a printf-like format for 43 and 44), or "".
const char* DefaultResultText(uint32_t index);
// The English message for code, formatted: fileName fills the "%s" of string 44 (and of 43).
// Returns the length written (at most size - 1).
int FormatResultMessage(char* out, int size, uint32_t code, const char* fileName);
