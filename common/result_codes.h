// The system's result codes: one name for each number. Every failure in the reader, the
// decoders and the crypto code ends as one of these numbers in the reader's error code field;
// the shell and the orx tool turn it into a message and an exit code (archive/result_messages.h).
// The numbers are part of what users see ("Error (9009) in ..."), so they never change.
//
// Depends on nothing; every folder may include it.
#pragma once

#include <stdint.h>

constexpr uint32_t kOk = 0;
constexpr uint32_t kErrorFileAccess = 5;            // a file cannot be opened, sized or read
constexpr uint32_t kErrorMemory = 8;                // memory exhausted
constexpr uint32_t kErrorShortWrite = 101;          // fewer bytes written than asked (disk full)
constexpr uint32_t kErrorRunAfter = 106;            // the run-after program cannot be started
constexpr uint32_t kErrorCancelled = 2926;          // the user cancelled
constexpr uint32_t kErrorOverwritesArchive = 8908;  // an entry would overwrite the archive itself
constexpr uint32_t kErrorSignatureMalformed = 9008; // not a well-formed signature block
constexpr uint32_t kErrorSignatureAltered = 9009;   // damaged block, or the archive was altered
constexpr uint32_t kErrorRsaInputTooLong = 9032;    // an RSA input longer than its output buffer
constexpr uint32_t kErrorRsaRefused = 9034;         // an RSA block was refused (bad data or length)
constexpr uint32_t kErrorUnsupportedCipher = 9500;
constexpr uint32_t kErrorVolumeOrder = 9951;        // a continued entry in the first volume read
constexpr uint32_t kErrorVolumeMissing = 9952;      // next volume missing and nobody to ask
constexpr uint32_t kErrorEncryptedCrc = 9961;       // CRC error of an encrypted entry
constexpr uint32_t kErrorCrc = 9962;
constexpr uint32_t kErrorBadData = 9964;            // damaged header or packed data
constexpr uint32_t kErrorNoArchive = 9977;          // no main header in the first 131072 bytes
constexpr uint32_t kErrorNotSupported = 32770;      // operation not supported
constexpr uint32_t kErrorBadOption = 32773;         // bad option record or key setup failed
