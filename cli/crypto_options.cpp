#include "cli/crypto_options.h"

#include <stdio.h>
#include <time.h>

#include <stdexcept>

#include <fstream>

#include "archive/result_messages.h"
#include "cli/options.h"
#include "writer/archive_writer.h"
#include "cli/terminal.h"
#include "platform/platform.h"
#include "writer/crypt_blocks.h"

// Runs while the optional strings still exist, so their contents can be wiped before the memory is
// released. An unset slot must be skipped, since dereferencing an empty optional is undefined.
PasswordOptions::~PasswordOptions() {
  if (entry) WipeString(*entry);
  if (header) WipeString(*header);
}

namespace {

std::string ReadPasswordFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw UsageError{"cannot read the password file " + path};
  std::string line;
  std::getline(in, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // An empty file (or one whose first line is empty) is a mistake, not a password: it would
  // encrypt with the empty password, which anyone can type.
  if (line.empty()) throw UsageError{"the password file " + path + " holds no password (its first line is empty)"};
  if (line.size() > 271) {
    WipeString(line);
    throw UsageError{"a password has at most 271 bytes"};
  }
  return line;
}

// Passwords are text like every other of the system: code page 1252, the bytes the Windows
// stub's password field gives and the Linux stub's terminal reads.
void SetPassword(std::optional<std::string>* slot, std::string value) {
  // The value parameter is this function's own copy. Wiping it leaves the caller's string
  // untouched, which is why callers wipe theirs as well.
  std::string ansi;
  bool ok = Utf8ToCp1252(value, &ansi);
  WipeString(value);
  if (!ok) {
    WipeString(ansi);
    throw UsageError{"a password may hold only characters of code page 1252"};
  }
  // Measured after conversion, so the limit counts characters: an é is two bytes in UTF-8 but one
  // here.
  if (ansi.size() > 271) {
    WipeString(ansi);
    throw UsageError{"a password has at most 271 characters"};
  }
  *slot = std::move(ansi);
}

}  // namespace

bool TakePasswordOption(const std::vector<std::string>& args, size_t& i, PasswordOptions* p,
                        bool withSeparateValue) {
  const std::string& a = args[i];
  std::string v;
  if (TakeValue(args, i, nullptr, "password-file", &v)) {
    SetPassword(&p->entry, ReadPasswordFile(v));
    return true;
  }
  if (TakeValue(args, i, nullptr, "header-password-file", &v)) {
    SetPassword(&p->header, ReadPasswordFile(v));
    return true;
  }
  if (withSeparateValue && TakeValue(args, i, nullptr, "password", &v)) {
    SetPassword(&p->entry, v);
    WipeString(v);
    return true;
  }
  if (withSeparateValue && TakeValue(args, i, nullptr, "header-password", &v)) {
    SetPassword(&p->header, v);
    WipeString(v);
    return true;
  }
  if (a.compare(0, 3, "-hp") == 0) {
    if (a.size() == 3) p->askHeader = true;
    else SetPassword(&p->header, a.substr(3));
    return true;
  }
  if (a.compare(0, 2, "-p") == 0) {
    if (a.size() == 2) p->askEntry = true;
    else SetPassword(&p->entry, a.substr(2));
    return true;
  }
  return false;
}

// A password already supplied wins over a bare option: -p together with --password-file asks
// nothing.
void AskMissingPasswords(PasswordOptions* p, bool confirm) {
  struct Ask {
    bool wanted;
    std::optional<std::string>* slot;
    const char* what;
  } asks[] = {{p->askEntry && !p->entry, &p->entry, "the files"},
              {p->askHeader && !p->header, &p->header, "the archive directory"}};
  for (Ask& ask : asks) {
    if (!ask.wanted) continue;
    if (!HaveTerminal()) throw UsageError{std::string("no terminal to ask the password of ") + ask.what +
                                          " (give --password-file or --header-password-file)"};
    std::string first, second;
    if (!AskSecret(std::string("Password for ") + ask.what + ": ", &first))
      throw UsageError{"no password given"};
    if (confirm) {
      // A failed second prompt counts as a mismatch, because && then skips the comparison. The
      // second answer is wiped before the result is examined, so both outcomes cover it.
      bool ok = AskSecret("Again, to confirm: ", &second) && second == first;
      WipeString(second);
      if (!ok) {
        WipeString(first);
        throw UsageError{"the two passwords differ"};
      }
    }
    SetPassword(ask.slot, first);
    WipeString(first);
  }
}

bool IsSignatureFailure(uint32_t code) {
  return code == kErrorSignatureMalformed || code == kErrorSignatureAltered ||
         code == kErrorRsaInputTooLong || code == kErrorRsaRefused;
}

std::string SignatureText(const SignatureInfo& info, uint32_t error, const std::string& archive) {
  if (info.valid) {
    // To local time the way the stub shows it: with the machine's current offset from UTC.
    uint64_t local = 0;
    CalendarTime c;
    char when[64] = "";
    if (UtcFileTimeToLocal(info.signedAt, &local) && FileTimeToCalendar(local, &c))
      snprintf(when, sizeof when, "%04u-%02u-%02u %02u:%02u:%02u", c.year, c.month, c.day, c.hour,
               c.minute, c.second);
    return "valid, signed by " + ForTerminal(info.signer) + " at " + when + " (local time)";
  }
  if (!error) return "not verified";
  std::string reason;
  switch (error) {
    case kErrorSignatureMalformed:
      reason = "the signature block is missing or malformed";
      break;
    case kErrorSignatureAltered:
      reason = "the archive was altered after signing, or its signature block is damaged";
      break;
    case kErrorRsaInputTooLong:
    case kErrorRsaRefused:
      reason = "the signature was not made under the trusted root key";
      break;
    default: {
      std::string name = archive.substr(archive.find_last_of('/') + 1);
      char text[1100];
      FormatResultMessage(text, sizeof text, error, name.c_str());
      reason = text;
    }
  }
  return "FAILED (" + std::to_string(error) + "): " + reason;
}

std::optional<SignOptions> ParseSignOptions(const std::string& key, const std::string& cert,
                                            const std::string& digest, const std::string& when) {
  if (key.empty() && cert.empty()) return std::nullopt;
  if (key.empty() || cert.empty()) throw UsageError{"signing needs both --sign KEY and --cert CERT"};
  std::optional<SignOptions> sign(std::in_place);
  try {
    sign->digestKind = ParseDigestKind(digest);
    sign->signer = ReadPrivateKeyFile(key);
    std::vector<uint8_t> c = ReadBinaryFile(cert);
    if (c.size() != kCertificateFileSize) throw UsageError{cert + " is not a certificate (384 bytes)"};
    sign->certificate = c;
  } catch (const std::runtime_error& e) {
    // Rethrown as UsageError so that main answers with the --help hint and kExitUsage instead of
    // its generic error code.
    throw UsageError{e.what()};
  }
  struct tm tm = {};
  if (when.empty()) {
    time_t now = time(nullptr);
    localtime_r(&now, &tm);
  } else if (sscanf(when.c_str(), "%d-%d-%d %d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                    &tm.tm_hour, &tm.tm_min, &tm.tm_sec) != 6 ||
             tm.tm_year < 1980 || tm.tm_year > 2107 || tm.tm_mon < 1 || tm.tm_mon > 12 ||
             tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 || tm.tm_min > 59 || tm.tm_sec > 59) {
    throw UsageError{"--sign-time takes YYYY-MM-DD HH:MM:SS, 1980 to 2107"};
  } else {
    // Brings the typed date to the struct tm convention (years since 1900, months from 0) that
    // localtime_r already uses, so one packing formula serves both branches.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
  }
  // Packs a DOS date and time: 7 bits of years since 1980, 4 of month, 5 of day, then 5 of hour, 6
  // of minute, 5 of seconds halved. 2025-01-31 14:05:07 gives 0x5A3F and 0x70A3; the odd second is
  // lost, so it reads back as 14:05:06.
  uint32_t date = ((uint32_t)(tm.tm_year + 1900 - 1980) << 9) | ((uint32_t)(tm.tm_mon + 1) << 5) |
                  (uint32_t)tm.tm_mday;
  uint32_t tod = ((uint32_t)tm.tm_hour << 11) | ((uint32_t)tm.tm_min << 5) | ((uint32_t)tm.tm_sec / 2);
  sign->signedAtDos = (date << 16) | tod;
  return sign;
}

// The || chain stops at the first match, so one call consumes at most one option.
bool TakeSignOption(const std::vector<std::string>& args, size_t& i, SignArguments* s) {
  return TakeValue(args, i, nullptr, "sign", &s->key) || TakeValue(args, i, nullptr, "cert", &s->cert) ||
         TakeValue(args, i, nullptr, "digest", &s->digest) ||
         TakeValue(args, i, nullptr, "sign-time", &s->when);
}
