// Result codes of the signature check that the crypto code reports itself. They are the
// system's codes (the reader stores them in its error field and the shell maps them to
// messages); the crypto code names them here so that it depends on nothing else.
#pragma once

constexpr int kErrSignatureMalformed = 9008;  // not a well-formed signature block
constexpr int kErrSignatureMismatch = 9009;   // damaged block, or the archive was altered
constexpr int kErrRsaInputTooLong = 9032;     // an RSA input longer than its output buffer
constexpr int kErrRsaRefused = 9034;          // an RSA block was refused (RSA_ERR_DATA/LEN)
