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
#include "cli/mask_matches.h"
#include "archive/result_messages.h"
#include "writer/archive_writer.h"

const char* const kExtractHelp =
    "Usage: orx x [OPTIONS] ARCHIVE [FOLDER] [-- MASK...]\n"
    "       orx x [OPTIONS] -o FOLDER -- ARCHIVE [MASK...]\n"
    "\n"
    "Extracts the entries of ARCHIVE (following its volumes: data.orx, data.001, ...) into\n"
    "FOLDER (default: the current folder), recreating the stored folders, times and\n"
    "attributes. MASKs select entries (default *.*); a MASK that matches no entry is an\n"
    "error (exit code 2, after the others are extracted). After --, nothing is an option.\n"
    "The stored POSIX permissions are applied: their rwx bits as far as the umask allows,\n"
    "never setuid, setgid or sticky (entries without them get 0666 or 0777 under the\n"
    "umask). A folder's time, attributes and permissions are set once everything in it is\n"
    "written.\n"
    "\n"
    "Options:\n"
    "  -o DIR, -C DIR, --output DIR, --directory DIR\n"
    "                       extract into DIR (the same as FOLDER; not both, unless the same)\n"
    "  -y, --overwrite      replace existing files without asking\n"
    "  -n, --no-overwrite   keep existing files (their entries are checked, not written)\n"
    "                       -y and -n together are refused. Without either an existing file\n"
    "                       is asked about on the terminal with the Linux stub's keys: [Y]es,\n"
    "                       [N]o, [A]ll, [C]ancel (either case); with no terminal it is kept\n"
    "                       and a warning is printed.\n"
    "  -e, --no-paths       put every file directly into FOLDER, without its stored folders\n"
    "  --base PATH          remove the leading folder PATH from stored names\n"
    "  -p                   ask for the password of encrypted entries now, on the terminal,\n"
    "                       without echo (without -p it is asked when needed)\n"
    "  -pPASSWORD           the password itself. A password on the command line is visible\n"
    "                       in the process list: prefer the prompt or\n"
    "  --password-file F    the first line of file F (also --password PW)\n"
    "  -hp, -hpPW, --header-password-file F, --header-password PW\n"
    "                       the same for an archive with an encrypted directory\n"
    "  -k, --keep-going     report a damaged entry and go on with the next\n"
    "  --ignore-signature   extract a signed archive whose signature check fails (altered,\n"
    "                       stripped or foreign signature), with a warning\n"
    "  -q, --quiet          no progress line and no summary\n"
    "  -h, --help           show this text\n"
    "\n"
    "On a terminal one line shows the progress of the whole run: the bytes done of the total,\n"
    "the rate and the time left (nothing on a pipe or with -q).\n"
    "A failure names the file and the reason; a damaged entry is named. Control characters\n"
    "in stored names are written as '_' (a warning each). Entries in front of damage are\n"
    "extracted whole; an archive that has lost its end block was cut short (exit code 4).\n"
    "A password that is wrong, or missing with no terminal to ask on, ends the run with\n"
    "exit code 8; so does a missing volume with no terminal to ask for its folder.\n"
    "A signed archive's signature is checked before anything is written; when the check\n"
    "fails the archive is refused with the reason (exit code 8), unless --ignore-signature.\n"
    "\n"
    "Exit codes: 0 ok, 2 bad command line or a MASK that matched nothing, 4 damaged data or\n"
    "CRC error, 5 file access, 6 disk full, 7 memory, 8 not an archive, wrong password or\n"
    "other errors, 9 cancelled.\n";

const char* const kTestHelp =
    "Usage: orx t [OPTIONS] [--] ARCHIVE\n"
    "\n"
    "Decodes every entry of ARCHIVE (and its volumes) and checks its CRC without writing\n"
    "anything. Prints one line per entry and a summary.\n"
    "\n"
    "Options:\n"
    "  --json               print one JSON object instead: archive, entries (name, ok,\n"
    "                       error: the result code, 0 when it passed), totals (tested,\n"
    "                       failed), error (the code that ended the run, or the first\n"
    "                       failed entry's) and exitCode\n"
    "  -p, -pPASSWORD, --password-file F, --password PW\n"
    "                       password of encrypted entries (as for orx x; asked on the\n"
    "                       terminal when needed)\n"
    "  -hp, -hpPW, --header-password-file F, --header-password PW\n"
    "                       password of an archive with an encrypted directory\n"
    "  --ignore-signature   test a signed archive whose signature check fails\n"
    "  -q, --quiet          only the summary, no progress line\n"
    "  -h, --help           show this text\n"
    "\n"
    "On a terminal one line shows the progress of the whole run (bytes, rate, time left).\n"
    "A signed archive's signature is checked first; its signer and signing time, or the\n"
    "reason it failed, are printed (a failure ends the test with exit code 8, unless\n"
    "--ignore-signature).\n"
    "\n"
    "Exit codes as for orx x.\n";

namespace {

// What to do when a target file exists. The options -y and -n set it at the start, and the answers
// All and None change it in the middle of a run, so later conflicts are settled without a
// question.
enum class Overwrite { kAsk, kAll, kNever };

struct RunContext {
  Overwrite overwrite = Overwrite::kAsk;
  bool quiet = false;
  bool test = false;
  std::string password, headerPassword;
  ProgressLine progress;
  bool counting = false;      // the extraction's total has been announced
  bool json = false;          // orx t --json: one JSON object on standard output
  std::string current;
  std::string currentStored;  // the stored name of the entry being read
  std::vector<std::string> seen;  // stored names of the entries met
  std::string entriesJson;    // orx t --json: the entries' results
  bool nobodyToAsk = false;   // a password or a volume was needed and there was no terminal
  bool passwordWrong = false; // ... after a password had been tried
  std::string passwordFor;    // what that password was for
  bool volumeMissing = false;
  std::string missingVolume;
  uint32_t namedFailure = 0;  // a failure already told with the entry's name
  uint64_t files = 0, failed = 0, skipped = 0, warnings = 0;
  const ArchiveReader* reader = nullptr;
  uint32_t namesChanged = 0;  // the reader's count when the last entry started
  uint32_t firstFailure = 0;  // the result code of the first failed entry (with -k)
};
// Points at a local variable of Run, so the callbacks may be called only while Run is active.
RunContext* gRun;

int OnFileStart(uint32_t, const char* name, const char* outPath) {
  gRun->current = PathForTerminal(name[0] == '\\' ? name + 1 : name);
  gRun->currentStored = name;
  if (gRun->seen.empty() || gRun->seen.back() != name) gRun->seen.push_back(name);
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

// The whole run's bytes: the totals the reader announces (once, or per volume), and every
// step of decoded output. The signature check's hashing before that is not counted.
int OnTotal(uint32_t, uint32_t low, uint32_t high, uint32_t kind) {
  uint64_t total = ((uint64_t)high << 32) | low;
  if (kind == kTotalSignature) return 1;
  if (!gRun->counting || (kind != kTotalExtractVolumes && kind != kTotalTestVolumes)) {
    if (!gRun->counting) gRun->progress.Restart(total);
    else gRun->progress.AddTotal(total);
    gRun->counting = true;
  } else {
    gRun->progress.AddTotal(total);
  }
  return 1;
}

int OnProgress(uint32_t, uint32_t, uint32_t step) {
  if (gRun->counting) gRun->progress.Advance(step);
  return 1;
}

int OnFileDone(uint32_t, const char* name, const char*, uint32_t, uint32_t, uint32_t,
               uint32_t, uint32_t, uint32_t error) {
  gRun->files++;
  if (error) {
    gRun->failed++;
    if (!gRun->firstFailure) gRun->firstFailure = error;
  }
  if (gRun->json) {
    gRun->entriesJson += std::string(gRun->entriesJson.empty() ? "" : ",") + "{\"name\":" +
                         JsonString(ForJson(name)) + ",\"ok\":" + (error ? "false" : "true") +
                         ",\"error\":" + std::to_string(error) + "}";
  } else if (gRun->test && !gRun->quiet) {
    gRun->progress.Done();
    printf("%-6s %s\n", error ? "FAILED" : "OK", PathForTerminal(name).c_str());
  }
  // A damaged entry is named with the reason (a cancel, or a password nobody could give, is
  // told once at the end instead).
  if (error && error != kErrorCancelled && !gRun->nobodyToAsk) {
    gRun->progress.Done();
    char text[1100];
    std::string shown = PathForTerminal(name);
    FormatResultMessage(text, sizeof text, error, shown.c_str());
    fprintf(stderr, "orx: %s: %s\n", shown.c_str(), text);
    gRun->namedFailure = error;
  }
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
  // Asked again after a password was tried, the reader found it wrong.
  bool tried = *used || (previous && previous[0]);
  if (!given.empty() && !*used) {
    answer = given;
    *used = true;  // a wrong given password is not tried forever: the next ask goes to the user
  } else {
    gRun->progress.Done();
    if (!HaveTerminal()) {
      gRun->nobodyToAsk = true;
      gRun->passwordWrong = tried;
      gRun->passwordFor = what;
      return 0;
    }
    if (tried) fprintf(stderr, "orx: wrong password for %s\n", what);
    *used = true;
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

// One flag per kind of password, so using up the given entry password does not use up the header
// password. They outlive the RunContext, which is why Run resets them.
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
  // The keys of the stub's terminal prompt (text 63 of the language file): the first letter
  // of the answer, in either case.
  for (;;) {
    std::string a;
    if (!AskLine("Replace '" + gRun->current + "'? [Y]es, [N]o, [A]ll, [C]ancel: ", &a))
      return kOverwriteCancel;
    switch (a.empty() ? 0 : a[0] | 0x20) {
      case 'y': return kOverwriteReplace;
      case 'n':
        gRun->skipped++;
        return kOverwriteSkip;
      case 'a':
        gRun->overwrite = Overwrite::kAll;
        return kOverwriteReplace;
      case 'c': return kOverwriteCancel;
      default: break;
    }
  }
}

int AskNextVolume(uint32_t, char* path, uint32_t, uint32_t volume, uint32_t) {
  gRun->progress.Done();
  std::string native = path;
  for (char& c : native)
    if (c == '\\') c = '/';
  std::string missing = ForTerminal(native.c_str());
  if (!HaveTerminal()) {
    gRun->nobodyToAsk = true;
    gRun->volumeMissing = true;
    gRun->missingVolume = missing;
    return 0;
  }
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

// Makes a path absolute and removes dot parts by text alone: in /home/u, ./a.orx becomes
// /home/u/a.orx. Symbolic links are not resolved. If the current folder cannot be determined, the
// path comes back as it was.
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
  ItemList* none = reader->CreateList(kListMasks);
  ItemList* entries = reader->CreateList(kListEntries);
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
  cb.OnTotal.fn = OnTotal;
  cb.OnFileDone.fn = OnFileDone;
  cb.AskEntryPassword.fn = AskEntryPassword;
  cb.AskHeaderPassword.fn = AskHeaderPassword;
  cb.AskOverwrite.fn = AskOverwrite;
  cb.AskNextVolume.fn = AskNextVolume;
  cb.OnNotice.fn = OnNotice;
  return cb;
}

void PrintTestJson(const std::string& archive, uint32_t error, int exitCode) {
  printf("{\"archive\":%s,\"entries\":[%s],\"totals\":{\"tested\":%llu,\"failed\":%llu},"
         "\"error\":%u,\"exitCode\":%d}\n",
         JsonString(archive).c_str(), gRun->entriesJson.c_str(), (unsigned long long)gRun->files,
         (unsigned long long)gRun->failed, error, exitCode);
  fflush(stdout);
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
  std::string folderOption;
  PasswordOptions passwords;
  bool ignoreSignature = false, replaceAll = false, keepAll = false;
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& a = args[i];
    std::string v;
    if (a == "-h" || a == "--help") {
      fputs(test ? kTestHelp : kExtractHelp, stdout);
      return 0;
    } else if (!test && (a == "-y" || a == "--overwrite")) {
      replaceAll = true;
    } else if (!test && (a == "-n" || a == "--no-overwrite")) {
      keepAll = true;
    } else if (!test && (a == "-e" || a == "--no-paths")) {
      options.KeepPaths = 0;
    } else if (!test && TakeValue(args, i, nullptr, "base", &v)) {
      CopyText(options.BasePath, ReaderPath(v).c_str(), sizeof options.BasePath);
    } else if (!test && (TakeValue(args, i, "-o", "output", &v) || TakeValue(args, i, "-C", "directory", &v))) {
      if (!folderOption.empty() && folderOption != v) throw UsageError{"give the folder to extract to once"};
      folderOption = v;
    } else if (TakePasswordOption(args, i, &passwords, true)) {
    } else if (!test && (a == "-k" || a == "--keep-going")) {
      options.ContinueAfterErrors = 1;
    } else if (a == "--ignore-signature") {
      ignoreSignature = true;
    } else if (a == "-q" || a == "--quiet") {
      ctx.quiet = true;
    } else if (test && a == "--json") {
      ctx.json = true;
    } else if (a == "--") {
      // After it nothing is an option: the archive (when not given yet), then for orx x the
      // folder when no -o gave it, then masks.
      size_t k = i + 1;
      if (positional.empty() && k < args.size()) positional.push_back(args[k++]);
      masks.insert(masks.end(), args.begin() + (long)k, args.end());
      break;
    } else if (a.size() > 1 && a[0] == '-') {
      throw UsageError{"unknown option " + a};
    } else {
      positional.push_back(a);
    }
  }
  if (replaceAll && keepAll) throw UsageError{"-y (replace existing files) and -n (keep them) contradict each other"};
  ctx.overwrite = replaceAll ? Overwrite::kAll : keepAll ? Overwrite::kNever : Overwrite::kAsk;
  if (positional.empty() || positional.size() > (test ? 1u : 2u))
    throw UsageError{test ? "orx t needs one archive" : "orx x needs an archive and at most one folder"};
  if (test && !masks.empty()) throw UsageError{"orx t tests the whole archive and takes no masks"};
  if (!folderOption.empty() && positional.size() > 1 && positional[1] != folderOption)
    throw UsageError{"the folder is given twice: " + positional[1] + " and " + folderOption};
  ctx.progress.SetQuiet(ctx.quiet || ctx.json);
  // -p / -hp alone: asked now, once, without echo.
  if (passwords.askEntry || passwords.askHeader) AskMissingPasswords(&passwords, false);
  if (passwords.entry) ctx.password = *passwords.entry;
  if (passwords.header) ctx.headerPassword = *passwords.header;
  std::string archive = positional[0];
  std::string folder = !folderOption.empty() ? folderOption : positional.size() > 1 ? positional[1] : ".";
  {
    std::string failure = OpenFailure(archive);
    if (!failure.empty()) {
      fprintf(stderr, "orx: %s\n", failure.c_str());
      if (ctx.json) PrintTestJson(archive, kErrorFileAccess, 5);
      return 5;
    }
  }
  // Both as whole paths: the reader refuses to write over the archive it reads (8908) by
  // comparing the two, which "./a.orx" against "a.orx" would miss.
  std::string target = Absolute(folder);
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
    error = CheckSignatureFirst(reader, archive, ignoreSignature, (ctx.quiet && !test) || ctx.json);
    if (IsSignatureFailure(error)) refused = error;  // the reason is told already
  }
  if (!error) {
    reader->SetOptions(kOptionsExtract, &options);
    if (test) {
      reader->Test();
    } else {
      ItemList* list = reader->CreateList(kListMasks);
      std::vector<std::string> selected = masks.empty() ? std::vector<std::string>{"*.*"} : masks;
      for (const auto& m : selected)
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
  if (refused) {
    if (ctx.json) PrintTestJson(archive, refused, ExitCodeFor(refused));
    return ExitCodeFor(refused);
  }

  // A run that could not go on for want of a person to ask is not a cancel: it says what was
  // missing. A wrong password is exit code 8, as in the stub.
  int code = 0;
  std::string failure;
  if (error == kErrorCancelled && ctx.nobodyToAsk) {
    code = 8;
    if (ctx.volumeMissing)
      failure = ctx.missingVolume + " is missing (the next volume of " + archive + ")";
    else if (ctx.passwordWrong)
      failure = "wrong password for " + ctx.passwordFor;
    else
      failure = "no password for " + ctx.passwordFor + ", and no terminal to ask on (give "
                "-pPASSWORD or --password-file FILE)";
  }
  // The summary is the record of a run that went through its archive: failed entries with -k,
  // and damaged data, which ends the run where the damage lies with the entry named. After a
  // fatal error (the archive or a file cannot be opened, a password or a volume is missing,
  // a cancel, a full disk, memory) only the error is told.
  bool fatal = error != 0 && ExitCodeFor(error) != 4;
  if (!fatal && !ctx.json && !ctx.quiet) {
    if (test)
      printf("%llu entries tested, %llu failed\n", (unsigned long long)ctx.files,
             (unsigned long long)ctx.failed);
    else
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
  if (!failure.empty()) {
    fprintf(stderr, "orx: %s\n", failure.c_str());
  } else if (error) {
    // Told already with the entry's name: only the exit code remains.
    code = error == ctx.namedFailure ? ExitCodeFor(error) : ReportResult(error, archive);
  } else if (ctx.failed) {
    code = ExitCodeFor(ctx.firstFailure);
  } else if (!test) {
    code = ReportUnmatchedMasks(masks, ctx.seen);
  }
  if (ctx.json) PrintTestJson(archive, error ? error : ctx.firstFailure, code);
  return code;
}

}  // namespace

int CmdExtract(const Args& args) { return Run(args, false); }
int CmdTest(const Args& args) { return Run(args, true); }
