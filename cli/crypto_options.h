// Passwords and signing options shared by the orx commands.
//
// Passwords: -p / -hp alone ask on the terminal without echo (twice when an archive is made);
// -pPASSWORD / -hpPASSWORD take it from the command line, where every user of the machine can
// see it in the process list, so the prompt or --password-file FILE / --header-password-file
// FILE (the file's first line) are the better choice. Passwords never go to any output.
#pragma once

#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

#include "archive/signature_info.h"
#include "writer/sign_archive.h"

struct PasswordOptions {
  std::optional<std::string> entry;   // set: encrypt entries / the password is known
  std::optional<std::string> header;
  bool askEntry = false;              // -p alone: ask on the terminal
  bool askHeader = false;
  ~PasswordOptions();
};

// Takes -p[PW], -hp[PW], --password-file FILE, --header-password-file FILE at args[i].
// withSeparateValue: the commands that read archives also take "--password PW" and
// "--header-password PW" (the older forms). -p is the same everywhere: alone it asks, -pPW
// gives the password; "-p PW" is -p followed by an argument. Returns false for other options.
bool TakePasswordOption(const std::vector<std::string>& args, size_t& i, PasswordOptions* p,
                        bool withSeparateValue);
// Asks for the passwords that -p / -hp left open (twice, to confirm, when confirm is set).
// Throws UsageError when there is no terminal or the answers differ.
void AskMissingPasswords(PasswordOptions* p, bool confirm);

// "valid, signed by NAME at 2025-01-31 14:05:06 (local time)" or "FAILED (CODE): <reason>" for
// a signed archive's check result.
std::string SignatureText(const SignatureInfo& info, uint32_t error, const std::string& archive);
// The codes by which the signature check itself says no: a missing or malformed block (9008),
// an altered archive (9009), a certificate or signature the keys refuse (9032, 9034).
bool IsSignatureFailure(uint32_t code);

// The texts of --sign KEY, --cert CERT, --digest D and --sign-time T as given.
struct SignArguments {
  std::string key, cert, digest = "sha512", when;
};
// Takes one of those four options at args[i] (advancing past its value); false for others.
bool TakeSignOption(const std::vector<std::string>& args, size_t& i, SignArguments* s);

// --sign KEY --cert CERT [--digest D] [--sign-time T]: none when KEY is empty. Throws
// UsageError when only one of KEY and CERT is given or a value is bad.
std::optional<SignOptions> ParseSignOptions(const std::string& key, const std::string& cert,
                                            const std::string& digest, const std::string& when);
