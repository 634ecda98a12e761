// orx x and orx t: extract or test an archive with the same engine as the stub, with a progress
// line, overwrite questions (or -y / -n for scripts) and the stub's exit codes.
#include <stdio.h>
#include <string.h>

#include <filesystem>
#include <string>

#include "archive/archive_reader.h"
#include "archive/path_utils.h"
#include "cli/commands.h"
#include "cli/crypto_options.h"
#include "cli/options.h"
#include "cli/terminal.h"
#include "writer/archive_writer.h"

const char* const kExtractHelp =
    "Usage: orx x [OPTIONS] ARCHIVE [FOLDER] [-- MASK...]\n"
    "\n"
    "Extracts the entries of ARCHIVE (following its volumes ARCHIVE.001, ...) into FOLDER\n"
    "(default: the current folder), recreating the stored folders, times and attributes, and\n"
    "the stored POSIX permissions: their rwx bits as far as the umask allows, never setuid,\n"
    "setgid or sticky (entries without them get 0666 or 0777 under the umask). A folder's\n"
    "time, attributes and permissions are set once everything in it is written.\n"
    "MASKs after -- select entries (default *.*).\n"
    "\n"
    "Options:\n"
    "  -y, --overwrite      replace existing files without asking\n"
    "  -n, --no-overwrite   keep existing files (their entries are checked, not written)\n"
    "                       Without -y or -n an existing file is asked about on the terminal;\n"
    "                       with no terminal it is kept and a warning is printed.\n"
    "  -e, --no-paths       put every file directly into FOLDER, without its stored folders\n"
    "  --base PATH          remove the leading folder PATH from stored names\n"
    "  -p, --password PW    password of encrypted entries (asked on the terminal, without echo,\n"
    "                       when needed and not given); also -pPW. A password on the command\n"
    "                       line is visible in the process list: prefer the prompt or\n"
    "  --password-file F    the first line of file F\n"
    "  --header-password PW password of an archive with an encrypted directory; also -hpPW,\n"
    "                       --header-password-file F\n"
    "  -k, --keep-going     report a damaged entry and go on with the next\n"
    "  --ignore-signature   extract a signed archive whose signature check fails (altered,\n"
    "                       stripped or foreign signature), with a warning\n"
    "  -q, --quiet          no progress line\n"
    "  -h, --help           show this text\n"
    "\n"
    "Control characters in stored names are written as '_' (a warning each). Entries in\n"
    "front of damage are extracted whole; an archive that has lost its end block was cut\n"
    "short (exit code 4).\n"
    "A signed archive's signature is checked before anything is written; when the check\n"
    "fails the archive is refused with the reason (exit code 8), unless --ignore-signature.\n"
    "\n"
    "Exit codes: 0 ok, 4 damaged data or CRC error, 5 file access, 6 disk full, 7 memory,\n"
    "8 not an archive, wrong password or other errors, 9 cancelled, 2 bad command line.\n";

const char* const kTestHelp =
    "Usage: orx t [OPTIONS] ARCHIVE\n"
    "\n"
    "Decodes every entry of ARCHIVE (and its volumes) and checks its CRC without writing\n"
    "anything. Prints one line per entry and a summary.\n"
    "\n"
    "Options:\n"
    "  -p, --password PW    password of encrypted entries (asked on the terminal when needed)\n"
    "  --header-password PW password of an archive with an encrypted directory\n"
    "                       (and -pPW, -hpPW, --password-file F, --header-password-file F as\n"
    "                       for orx x)\n"
    "  --ignore-signature   test a signed archive whose signature check fails\n"
    "  -q, --quiet          only the summary\n"
    "  -h, --help           show this text\n"
    "\n"
    "A signed archive's signature is checked first; its signer and signing time, or the\n"
    "reason it failed, are printed (a failure ends the test with exit code 8, unless\n"
    "--ignore-signature).\n"
    "\n"
    "Exit codes as for orx x.\n";

namespace {

enum class Overwrite { kAsk, kAll, kNever };

struct RunContext {
  Overwrite overwrite = Overwrite::kAsk;
  bool quiet = false;
  bool test = false;
  std::string password, headerPassword;
  ProgressLine progress;
  std::string current;
  uint64_t files = 0, failed = 0, skipped = 0, warnings = 0;
  const ArchiveReader* reader = nullptr;
  uint32_t namesChanged = 0;  // the reader's count when the last entry started
  uint32_t firstFailure = 0;  // the result code of the first failed entry (with -k)
};
RunContext* gRun;

int OnFileStart(uint32_t, const char* name, const char* outPath) {
  gRun->current = PathForTerminal(name[0] == '\\' ? name + 1 : name);
  // The reader has built the output path: a name it had to make safe is said here.
  uint32_t changed = gRun->reader ? gRun->reader->state.namesChanged : 0;
  if (changed != gRun->namesChanged && !gRun->test) {
    gRun->progress.Done();
    std::string native = outPath;
    for (char& c : native)
      if (c == '\\') c = '/';
    fprintf(stderr, "orx: warning: %s is written as %s\n", gRun->current.c_str(),
            ForTerminal(native.c_str()).c_str());
  }
  gRun->namesChanged = changed;
  return 1;
}

int OnProgress(uint32_t, uint32_t percent, uint32_t) {
  if (!gRun->quiet) gRun->progress.Show(gRun->current, percent);
  return 1;
}

int OnFileDone(uint32_t, const char* name, const char*, uint32_t, uint32_t, uint32_t,
               uint32_t, uint32_t, uint32_t error) {
  gRun->progress.Done();
  gRun->files++;
  if (error) {
    gRun->failed++;
    if (!gRun->firstFailure) gRun->firstFailure = error;
  }
  if (gRun->test && !gRun->quiet)
    printf("%-6s %s\n", error ? "FAILED" : "OK", PathForTerminal(name).c_str());
  return 1;
}

// A path on disk in the reader's form, for the terminal: '/' separators, then the escapes.
std::string DiskPath(const char* inner) {
  std::string native = inner;
  for (char& c : native)
    if (c == '\\') c = '/';
  return ForTerminal(native.c_str());
}

void OnNotice(uint32_t, uint32_t kind, const char* path) {
  gRun->progress.Done();
  switch (kind) {
    case kNoticeNoName:
      gRun->warnings++;
      fprintf(stderr, "orx: warning: an entry whose name names no file (\"\", \".\" or \"..\") "
                      "was skipped\n");
      break;
    case kNoticeLinkInPath:
      fprintf(stderr, "orx: %s: %s is a link, which extraction does not follow\n",
              gRun->current.c_str(), DiskPath(path).c_str());
      break;
    case kNoticePathTooLong:
      fprintf(stderr, "orx: %s...: the name or the output path is too long, not extracted\n",
              PathForTerminal(path).substr(0, 200).c_str());  // a stored name
      break;
    case kNoticeSharedTarget:
      fprintf(stderr,
              "orx: %s belongs to another user in a folder all users may write to; "
              "nothing is extracted there\n",
              DiskPath(path).c_str());
      break;
  }
}

int AskPassword(const char* what, const char* previous, char* buffer, const std::string& given,
                bool* used) {
  std::string answer;
  if (!given.empty() && !*used) {
    answer = given;
    *used = true;  // a wrong given password is not tried forever: the next ask goes to the user
  } else {
    gRun->progress.Done();
    std::string typed;
    if (!AskSecret(std::string("Password for ") + what + ": ", &typed) || typed.empty()) return 0;
    // The terminal gives UTF-8; passwords are code page 1252 text (see crypto_options).
    if (!Utf8ToCp1252(typed, &answer)) answer = typed;
    std::fill(typed.begin(), typed.end(), '\0');
  }
  (void)previous;
  CopyText(buffer, answer.c_str(), kPathSize);
  std::fill(answer.begin(), answer.end(), '\0');
  return 1;
}

bool gEntryPasswordUsed = false, gHeaderPasswordUsed = false;

int AskEntryPassword(uint32_t, const char* previous, char* buffer, const char* fileName) {
  return AskPassword(ForTerminal(fileName).c_str(), previous, buffer, gRun->password,
                     &gEntryPasswordUsed);
}

int AskHeaderPassword(uint32_t, const char* previous, char* buffer, const char* archiveName) {
  std::string what = "the directory of " + ForTerminal(archiveName);
  return AskPassword(what.c_str(), previous, buffer, gRun->headerPassword, &gHeaderPasswordUsed);
}

int AskOverwrite(uint32_t, FindRecord* existing, const FindRecord*) {
  switch (gRun->overwrite) {
    case Overwrite::kAll: return kOverwriteReplace;
    case Overwrite::kNever: gRun->skipped++; return kOverwriteSkip;
    case Overwrite::kAsk: break;
  }
  gRun->progress.Done();
  std::string name = PathForTerminal(existing->name);
  if (!HaveTerminal()) {
    fprintf(stderr, "orx: %s exists, kept (use -y to replace)\n", gRun->current.c_str());
    gRun->skipped++;
    return kOverwriteSkip;
  }
  for (;;) {
    std::string a;
    if (!AskLine("Replace " + gRun->current + "? [y]es, [n]o, [A]ll, [N]one, [q]uit: ", &a))
      return kOverwriteCancel;
    if (a == "y" || a == "Y" || a == "yes") return kOverwriteReplace;
    if (a == "n" || a == "no") {
      gRun->skipped++;
      return kOverwriteSkip;
    }
    if (a == "A" || a == "all") {
      gRun->overwrite = Overwrite::kAll;
      return kOverwriteReplace;
    }
    if (a == "N" || a == "none") {
      gRun->overwrite = Overwrite::kNever;
      gRun->skipped++;
      return kOverwriteSkip;
    }
    if (a == "q" || a == "quit") return kOverwriteCancel;
  }
}

int AskNextVolume(uint32_t, char* path, uint32_t, uint32_t volume, uint32_t) {
  gRun->progress.Done();
  std::string native = path;
  for (char& c : native)
    if (c == '\\') c = '/';
  std::string missing = ForTerminal(native.c_str());
  std::string folder;
  if (!AskLine("Volume " + std::to_string(volume + 1) + " (" + missing +
                   ") is missing. Folder to look in (empty: cancel): ",
               &folder) ||
      folder.empty())
    return 0;
  std::string inner = ReaderPath(folder);
  CopyText(path, inner.c_str(), kPathSize);
  AddTrailingBackslash(path);
  return 1;
}

std::string Absolute(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  return ec ? path : p.lexically_normal().string();
}

// The signature first, as the stub's archive check does: a listing that matches nothing, so
// that only the header scan and the check run, before anything is decoded or written. A signed
// archive (its flag set) whose check fails in any way is refused with the reason, unless the
// user said --ignore-signature. Any other trouble of the scan is left for the decoding to meet
// where it lies (entries in front of it are still extracted). Returns the code that ends the
// run, or 0.
uint32_t CheckSignatureFirst(ArchiveReader* reader, const std::string& archive, bool ignore,
                             bool quiet) {
  ItemList* none = reader->CreateList(0);
  ItemList* entries = reader->CreateList(1);
  ArchiveInfo info;
  memset(&info, 0, sizeof info);
  if (!none || !entries) reader->state.errorCode = kErrorMemory;
  else if (reader->AddMask(none, "/") == 0)
    reader->GetArchiveInfo(none, nullptr, nullptr, entries, &info);
  if (none) reader->DestroyList(none);
  if (entries) reader->DestroyList(entries);
  uint32_t error = reader->GetError();
  if (error == kErrorCancelled || error == kErrorMemory) return error;
  reader->state.errorCode = 0;
  if (!reader->state.isSigned) return 0;
  if (info.signature.valid) {
    if (!quiet) printf("Signature: %s\n", SignatureText(info.signature, 0, archive).c_str());
    return 0;
  }
  uint32_t failed = error ? error : kErrorSignatureAltered;
  gRun->progress.Done();
  if (!ignore) {
    printf("Signature: %s\n", SignatureText(info.signature, failed, archive).c_str());
    fflush(stdout);
    fprintf(stderr, "orx: %s is refused: its signature check failed (--ignore-signature "
                    "opens it anyway)\n", archive.c_str());
    return failed;
  }
  fprintf(stderr, "orx: warning: the signature check of %s failed (%s); going on as "
                  "--ignore-signature says\n", archive.c_str(),
          SignatureText(info.signature, failed, archive).c_str());
  return 0;
}

UiCallbacks Callbacks() {
  UiCallbacks cb;
  memset(&cb, 0, sizeof cb);
  cb.OnFileStart.fn = OnFileStart;
  cb.OnProgress.fn = OnProgress;
  cb.OnFileDone.fn = OnFileDone;
  cb.AskEntryPassword.fn = AskEntryPassword;
  cb.AskHeaderPassword.fn = AskHeaderPassword;
  cb.AskOverwrite.fn = AskOverwrite;
  cb.AskNextVolume.fn = AskNextVolume;
  cb.OnNotice.fn = OnNotice;
  return cb;
}

int Run(const Args& args, bool test) {
  RunContext ctx;
  ctx.test = test;
  gRun = &ctx;
  gEntryPasswordUsed = gHeaderPasswordUsed = false;
  ExtractOptions options;
  memset(&options, 0, sizeof options);
  options.size = sizeof options;
  options.KeepPaths = 1;
  std::vector<std::string> positional, masks;
  PasswordOptions passwords;
  bool ignoreSignature = false;
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& a = args[i];
    std::string v;
    if (a == "-h" || a == "--help") {
      fputs(test ? kTestHelp : kExtractHelp, stdout);
      return 0;
    } else if (!test && (a == "-y" || a == "--overwrite")) {
      ctx.overwrite = Overwrite::kAll;
    } else if (!test && (a == "-n" || a == "--no-overwrite")) {
      ctx.overwrite = Overwrite::kNever;
    } else if (!test && (a == "-e" || a == "--no-paths")) {
      options.KeepPaths = 0;
    } else if (!test && TakeValue(args, i, nullptr, "base", &v)) {
      CopyText(options.BasePath, ReaderPath(v).c_str(), sizeof options.BasePath);
    } else if (TakePasswordOption(args, i, &passwords, true)) {
      if (passwords.askHeader) throw UsageError{"-hp needs the password (it is asked when needed)"};
      if (passwords.entry) ctx.password = *passwords.entry;
      if (passwords.header) ctx.headerPassword = *passwords.header;
    } else if (!test && (a == "-k" || a == "--keep-going")) {
      options.ContinueAfterErrors = 1;
    } else if (a == "--ignore-signature") {
      ignoreSignature = true;
    } else if (a == "-q" || a == "--quiet") {
      ctx.quiet = true;
    } else if (a == "--") {
      masks.insert(masks.end(), args.begin() + (long)i + 1, args.end());
      break;
    } else if (a.size() > 1 && a[0] == '-') {
      throw UsageError{"unknown option " + a};
    } else {
      positional.push_back(a);
    }
  }
  if (positional.empty() || positional.size() > (test ? 1u : 2u))
    throw UsageError{test ? "orx t needs one archive" : "orx x needs an archive and at most one folder"};
  std::string archive = positional[0];
  // Both as whole paths: the reader refuses to write over the archive it reads (8908) by
  // comparing the two, which "./a.orx" against "a.orx" would miss.
  std::string target = Absolute(positional.size() > 1 ? positional[1] : ".");
  CopyText(options.TargetDir, ReaderPath(target).c_str(), sizeof options.TargetDir);
  std::string archivePath = Absolute(archive);

  ArchiveReader* reader = new ArchiveReader;
  ctx.reader = reader;
  UiCallbacks cb = Callbacks();
  reader->SetCallbacks(&cb);
  reader->OpenArchive(ReaderPath(archivePath).c_str());
  uint32_t error = reader->GetError();
  if (!error && reader->state.newArchive) error = kErrorFileAccess;  // no such file
  uint32_t refused = 0;
  if (!error) {
    error = CheckSignatureFirst(reader, archive, ignoreSignature, ctx.quiet && !test);
    if (IsSignatureFailure(error)) refused = error;  // the reason is told already
  }
  if (!error) {
    reader->SetOptions(kOptionsExtract, &options);
    if (test) {
      reader->Test();
    } else {
      ItemList* list = reader->CreateList(0);
      if (masks.empty()) masks.push_back("*.*");
      for (const auto& m : masks)
        if (list) reader->AddMask(list, ReaderPath(m).c_str());
      reader->Extract(list, nullptr, nullptr);
      if (list) reader->DestroyList(list);
    }
    error = reader->GetError();
  }
  bool cutShort = reader->state.endBlockMissing != 0;
  uint32_t namesChanged = reader->state.namesChanged;
  ctx.reader = nullptr;
  reader->CloseArchive();
  delete reader;
  ctx.progress.Done();
  std::fill(ctx.password.begin(), ctx.password.end(), '\0');
  std::fill(ctx.headerPassword.begin(), ctx.headerPassword.end(), '\0');
  if (refused) return ExitCodeFor(refused);
  if (!ctx.quiet || error) {
    if (test)
      printf("%llu entries tested, %llu failed\n", (unsigned long long)ctx.files,
             (unsigned long long)ctx.failed);
    else if (!ctx.quiet)
      printf("%llu entries extracted%s%s%s%s%s%s\n",
             (unsigned long long)(ctx.files - ctx.skipped - ctx.failed),
             ctx.failed ? ", failed: " : "", ctx.failed ? std::to_string(ctx.failed).c_str() : "",
             ctx.skipped ? ", kept existing: " : "",
             ctx.skipped ? std::to_string(ctx.skipped).c_str() : "",
             namesChanged ? (", names made safe (warnings): " + std::to_string(namesChanged)).c_str()
                          : "",
             ctx.warnings ? (", skipped without a name (warnings): " +
                             std::to_string(ctx.warnings)).c_str()
                          : "");
  }
  if (cutShort)
    fprintf(stderr, "orx: the archive ends without its end block: it was cut short, and entries "
                    "may be missing\n");
  if (error) return ReportResult(error, archive);
  if (ctx.failed) return ReportResult(ctx.firstFailure, archive);
  return 0;
}

}  // namespace

int CmdExtract(const Args& args) { return Run(args, false); }
int CmdTest(const Args& args) { return Run(args, true); }
