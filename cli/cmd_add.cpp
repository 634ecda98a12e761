// orx a: create an archive from files and folders.
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "archive/block_format.h"
#include "cli/commands.h"
#include "cli/crypto_options.h"
#include "cli/options.h"
#include "writer/archive_writer.h"
#include "writer/crypt_blocks.h"
#include "writer/sample_encoder.h"
#include "writer/sign_archive.h"

const char* const kAddHelp =
    "Usage: orx a [OPTIONS] ARCHIVE PATH...\n"
    "\n"
    "Creates ARCHIVE (replacing an existing file) from the files and folders named by PATH.\n"
    "Folders are added with everything below them, in name order. Names are stored relative,\n"
    "as given on the command line (a leading / and any . or .. component are dropped), with\n"
    "'\\' between folders, in code page 1252 (or the OEM code page with --oem-names); a name\n"
    "that the code page cannot hold is an error. Times (local) and attributes (read-only from\n"
    "the permissions, hidden for names starting with a dot) come from the files.\n"
    "\n"
    "Options:\n"
    "  -m0 ... -m5, --method=N    0 stores the data; 1 (fastest) to 5 (best) compress it with\n"
    "                             the LZ coder. Default 3. Data that does not shrink is\n"
    "                             stored (except in solid archives).\n"
    "  --dictionary=SIZE          dictionary of the LZ coder, a power of two from 32k to 4M\n"
    "  --multimedia               code uncompressed audio and images in range-coded\n"
    "                             multimedia blocks where they come out smaller: about 10 %\n"
    "                             smaller on 16-bit audio, but those files extract several\n"
    "                             times slower (by default sampled data goes through the\n"
    "                             delta filter and the LZ coder)\n"
    "  --sample-codec[=always]    code PCM WAV files (8 or 16 bits, mono or stereo) with the\n"
    "                             sample codec (method 5) where that comes out smaller than\n"
    "                             the LZ stream of the chosen method, or with =always every\n"
    "                             one (mostly 16-bit music gains; see the README for sizes\n"
    "                             and speeds). Not with -s\n"
    "  -s, --solid                solid archive: one compressed stream through all files\n"
    "                             (MHF_SOLID; decoding must run through every file in order)\n"
    "  -v SIZE, --volume-size=SIZE\n"
    "                             split the archive into volumes of at most SIZE bytes\n"
    "                             (suffix k, M, G for KiB, MiB, GiB): ARCHIVE, then ARCHIVE's\n"
    "                             name with .001, .002, ... A file that does not fit goes on in\n"
    "                             the next volume.\n"
    "  -c TEXT, --comment=TEXT    archive comment (at most 8179 bytes as stored)\n"
    "  --comment-file=FILE        archive comment from a UTF-8 text file\n"
    "  --entry-comment=NAME=TEXT  comment of the entry stored as NAME (as on the command\n"
    "                             line, '/' or '\\'); may be repeated\n"
    "  --comment-encoding=ENC     how comments are stored: ansi (code page 1252, default),\n"
    "                             oem (code page 437) or utf16 (UTF-16LE)\n"
    "  --oem-names                store names in the OEM code page 437 (FHF_OEM_TEXT)\n"
    "  --large                    64-bit size fields on every file (automatic above 4 GiB)\n"
    "  --recovery=SECTORS         a recovery record of SECTORS x 512 bytes (XOR parity of\n"
    "                             the volume) at the end of every volume\n"
    "  -C DIR, --directory=DIR    read the PATHs relative to DIR\n"
    "\n"
    "Encryption and signing:\n"
    "  -p                         encrypt the files' data (AES-128); the password is asked\n"
    "                             on the terminal, without echo, twice\n"
    "  -pPASSWORD                 the same with PASSWORD. Beware: a command line is visible\n"
    "                             to every user of the machine (process list, shell history);\n"
    "                             prefer the prompt or --password-file\n"
    "  --password-file=FILE       the password is the first line of FILE\n"
    "  -hp, -hpPASSWORD, --header-password-file=FILE\n"
    "                             encrypt the archive directory (every block after the main\n"
    "                             header, Blowfish): without the password not even the names\n"
    "                             can be listed\n"
    "  --sign=SIGNER.key          sign the archive with this private key (orx keygen) ...\n"
    "  --cert=SIGNER.cert         ... and the signer's certificate (orx cert); one volume only\n"
    "  --digest=sha512|sha256|md5 the digest that is signed (default sha512)\n"
    "  --sign-time='YYYY-MM-DD HH:MM:SS'\n"
    "                             the signing time recorded (default: now, local time)\n"
    "  -q, --quiet                print nothing on success\n"
    "  -h, --help                 show this text\n"
    "\n"
    "Exit codes: 0 ok, 2 bad command line, 5 a file cannot be read or written.\n";

namespace {

TextEncoding ParseEncoding(const std::string& s) {
  if (s == "ansi") return TextEncoding::kAnsi;
  if (s == "oem") return TextEncoding::kOem;
  if (s == "utf16") return TextEncoding::kUtf16;
  throw UsageError{"comment encodings are ansi, oem and utf16, not " + s};
}

// Binary mode keeps the bytes, line ends included, exactly as they are in the file. An empty file
// gives an empty string, not an error.
std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw WriterError("cannot read " + path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The key under which entry comments are looked up: the cleaned, '\' separated name.
std::string NameKey(const std::string& name) {
  std::string key, part;
  // The added slash ends the last component too, so the loop needs no extra step after it.
  // Components . and .. are dropped, not resolved: /a/./b/ gives a\b, a/../b also gives a\b, and
  // .. alone gives an empty key.
  std::string s = name + "/";
  for (char c : s) {
    if (c == '/' || c == '\\') {
      if (!part.empty() && part != "." && part != "..") key += (key.empty() ? "" : "\\") + part;
      part.clear();
    } else {
      part += c;
    }
  }
  return key;
}

}  // namespace

// Works in stages: read all options, check how they combine, ask for passwords, set up encoder and
// comment, and only then construct the writer. A bad command line or an unreadable comment file
// therefore throws before the writer is given the archive path. Keep new checks above that point.
int CmdAdd(const Args& args) {
  WriterOptions options;
  int method = 3;  // what a user expects of an archiver: compression, at a balanced level
  // 0 stands for no dictionary given, both in the check against method 0 and in what
  // MakeLzEntryEncoder receives.
  uint32_t dictionary = 0;
  bool multimedia = false;
  bool sampleCodec = false, sampleAlways = false;
  bool quiet = false;
  std::string baseDir, commentText, commentFile;
  bool haveComment = false;
  TextEncoding commentEncoding = TextEncoding::kAnsi;
  std::map<std::string, std::string> entryComments;
  std::vector<std::string> positional;
  PasswordOptions passwords;
  SignArguments signArgs;
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& a = args[i];
    std::string v;
    // Options are handled in order, so help wins over whatever follows it, but an invalid option
    // before it throws first.
    if (a == "-h" || a == "--help") {
      fputs(kAddHelp, stdout);
      return 0;
    } else if (TakePasswordOption(args, i, &passwords, false)) {
    } else if (TakeSignOption(args, i, &signArgs)) {
    } else if (a.size() == 3 && a[0] == '-' && a[1] == 'm' && a[2] >= '0' && a[2] <= '9') {
      // Takes any digit, so that -m7 is answered by the range check after the loop with the list
      // of methods and not as an unknown option.
      method = a[2] - '0';
    } else if (TakeValue(args, i, nullptr, "method", &v)) {
      method = (int)ParseNumber(v, "method");
    } else if (TakeValue(args, i, nullptr, "dictionary", &v)) {
      dictionary = (uint32_t)ParseSize(v, "dictionary size");
    } else if (a == "--multimedia") {
      multimedia = true;
    } else if (a == "--sample-codec" || a == "--sample-codec=always") {
      sampleCodec = true;
      sampleAlways = a != "--sample-codec";
    } else if (a == "-s" || a == "--solid") {
      options.solid = true;
    } else if (TakeValue(args, i, "-v", "volume-size", &v)) {
      options.volumeSize = ParseSize(v, "volume size");
      // 0 has to be refused here because further down a volumeSize of 0 means that the archive is
      // not split.
      if (!options.volumeSize) throw UsageError{"the volume size must be above 0"};
    } else if (TakeValue(args, i, "-c", "comment", &v)) {
      commentText = v;
      haveComment = true;
    } else if (TakeValue(args, i, nullptr, "comment-file", &v)) {
      commentFile = v;
      haveComment = true;
    } else if (TakeValue(args, i, nullptr, "entry-comment", &v)) {
      // Only the first = separates, so the text may contain more of them: a/b=x=y stores x=y under
      // the key a\b. An empty name is refused.
      size_t eq = v.find('=');
      if (eq == std::string::npos || eq == 0) throw UsageError{"--entry-comment needs NAME=TEXT"};
      // The key is cleaned the same way as the names met in the walk below, so docs/a.txt,
      // ./docs/a.txt and docs\a.txt all find the same entry. A repeated name replaces the earlier
      // comment.
      entryComments[NameKey(v.substr(0, eq))] = v.substr(eq + 1);
    } else if (TakeValue(args, i, nullptr, "comment-encoding", &v)) {
      commentEncoding = ParseEncoding(v);
    } else if (a == "--oem-names") {
      options.nameEncoding = TextEncoding::kOem;
    } else if (a == "--large") {
      options.forceLarge = true;
    } else if (TakeValue(args, i, nullptr, "recovery", &v)) {
      options.recoveryCountB = ParseNumber(v, "recovery sectors");
      options.recoveryValue = (uint32_t)options.recoveryCountB;
      // The limit of 1048576 sectors of 512 bytes equals 512 MiB of recovery data per volume.
      if (options.recoveryCountB > (1u << 20)) throw UsageError{"at most 1048576 recovery sectors"};
    } else if (TakeValue(args, i, "-C", "directory", &v)) {
      baseDir = v;
    } else if (a == "-q" || a == "--quiet") {
      quiet = true;
    } else if (a == "--") {
      // Everything after -- is taken as a path, which is how a name that begins with a dash can be
      // given. The + 1 leaves out the -- itself.
      positional.insert(positional.end(), args.begin() + (long)i + 1, args.end());
      break;
    } else if (a.size() > 1 && a[0] == '-') {
      // A lone - does not get here; it counts as a path.
      throw UsageError{"unknown option " + a};
    } else {
      positional.push_back(a);
    }
  }
  // The first positional argument is the archive, the rest are the paths to add.
  if (positional.size() < 2) throw UsageError{"orx a needs an archive and at least one path"};
  // Covers both spellings, -mN and --method=N. It stands after the loop, as do the checks below,
  // because options may come in any order and a combination can be judged only when all are known.
  if (method < 0 || method > 5) throw UsageError{"methods are 0 to 5"};
  if (dictionary && method == 0) throw UsageError{"--dictionary needs a method 1 to 5"};
  if (multimedia && method == 0) throw UsageError{"--multimedia needs a method 1 to 5"};
  // The sample encoder wraps an LZ encoder, which method 0 does not create.
  if (sampleCodec && method == 0) throw UsageError{"--sample-codec needs a method 1 to 5"};
  if (sampleCodec && options.solid)
    throw UsageError{"--sample-codec and -s do not go together (method 5 has no solid mode)"};

  std::optional<SignOptions> sign = ParseSignOptions(signArgs.key, signArgs.cert, signArgs.digest, signArgs.when);
  if (sign && options.volumeSize) throw UsageError{"a signature covers one volume: --sign and -v do not go together"};
  // Comes after the checks above, so that nobody types a password for a command that is then
  // refused.
  AskMissingPasswords(&passwords, true);
  options.entryPassword = passwords.entry;
  options.headerPassword = passwords.header;

  namespace fs = std::filesystem;
  std::string archive = positional[0];
  // The options hold only a plain pointer to the encoder. It is declared before the writer and so
  // destroyed after it, which keeps the pointer valid for the writer's whole life. With method 0
  // it stays null.
  std::unique_ptr<EntryEncoder> encoder;
  if (method > 0) encoder = MakeLzEntryEncoder(method, options.solid, dictionary, multimedia);
  // The LZ encoder moves into the sample encoder, which from here on is the one the writer sees.
  if (sampleCodec) encoder = MakeSampleEntryEncoder(std::move(encoder), sampleAlways);
  options.encoder = encoder.get();
  if (haveComment) {
    WriterComment c;
    // A comment file wins over a comment text when both are given, whatever their order on the
    // command line.
    c.text = commentFile.empty() ? commentText : ReadTextFile(commentFile);
    c.encoding = commentEncoding;
    options.archiveComment = c;
  }

  // Entry comments need the entries one by one: walk the paths here and hand the writer files
  // and directories with their comments.
  ArchiveWriter writer(archive, options);
  fs::path base = baseDir.empty() ? fs::path() : fs::path(baseDir);
  // Holds the cleaned names of the paths already taken. Given docs and ./docs/, both clean to
  // docs, so the second is skipped and its entries are not stored twice.
  std::vector<std::string> seen;
  for (size_t k = 1; k < positional.size(); k++) {
    const std::string& p = positional[k];
    std::string key = NameKey(p);
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;  // named twice
    seen.push_back(key);
    // The base folder changes only where the data is read; the stored name still comes from p. An
    // absolute p replaces the base, as the / operator of std::filesystem does.
    fs::path disk = base.empty() ? fs::path(p) : base / p;
    // Without entry comments the writer can walk the path itself; the loop below is needed only to
    // attach comments.
    if (entryComments.empty()) {
      writer.AddPath(disk, p);
      continue;
    }
    // With entry comments, walk the tree here so each entry can carry its comment.
    std::vector<std::pair<fs::path, std::string>> todo{{disk, p}};
    // The vector serves as a stack, so the walk goes depth first without recursion: a folder's
    // entry is written, then each child with everything below it before the next child. Each item
    // pairs the path on disk with the name to store.
    while (!todo.empty()) {
      auto [path, name] = todo.back();
      todo.pop_back();
      // With an error code the file system queries report failure by returning false and do not
      // throw.
      std::error_code ec;
      auto it = entryComments.find(NameKey(name));
      std::optional<WriterComment> comment;
      if (it != entryComments.end()) comment = WriterComment{it->second, commentEncoding};
      // A link to a folder is not entered, so links that point back up the tree cannot make the
      // walk endless.
      if (fs::is_directory(path, ec) && !fs::is_symlink(path, ec)) {
        if (!comment && NameKey(name).empty()) {
          writer.AddPath(path, name);
          continue;
        }
        // Add the folder entry itself with its comment, then its children in name order.
        DirEntrySpec d;
        d.name = name;
        d.comment = comment;
        struct stat st;
        // Sets the read-only bit when the owner has no write permission, and adds it to whatever
        // attributes DirEntrySpec starts with.
        if (stat(path.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR)) d.attributes |= 0x01;
        writer.AddDirectory(d);
        std::vector<fs::path> children;
        // Children that are links to folders are left out; links to files stay in, since
        // is_directory looks at the target.
        for (const auto& e : fs::directory_iterator(path, ec))
          if (!(e.is_symlink(ec) && e.is_directory(ec))) children.push_back(e.path());
        // Sorted because directory_iterator promises no order, and the archive should not depend
        // on the file system.
        std::sort(children.begin(), children.end());
        // Pushed in reverse because the last one pushed is taken first: for a, b and c the stack
        // receives c, b, a, and a is written first.
        for (auto c = children.rbegin(); c != children.rend(); ++c)
          todo.push_back({*c, name + "/" + c->filename().string()});
      } else if (comment) {
        // A file with a comment needs its spec filled in by hand; files without one go through
        // AddPath below.
        FileEntrySpec f;
        f.name = name;
        f.diskPath = path;
        struct stat st;
        // Checked before st is used, since a failed stat leaves no valid mode or time in it.
        if (stat(path.c_str(), &st) != 0) throw WriterError("cannot read " + path.string());
        // 0x20 is the DOS archive attribute and 0x01 read-only: a file with mode 0444 gets 0x21,
        // one with 0644 gets 0x20.
        f.attributes = 0x20 | (!(st.st_mode & S_IWUSR) ? 0x01 : 0);
        f.dosDateTime = DosDateTimeFromUnix((int64_t)st.st_mtime);
        f.comment = comment;
        writer.AddFile(f);
      } else {
        writer.AddPath(path, name);
      }
    }
  }
  // Must run before signing, which works on the finished file through its path.
  WriterSummary s = writer.Finish();
  // Wipes the copies held in the options, which are no longer needed once the writer has finished.
  // The header password in passwords is a separate copy and is still used for signing.
  if (options.entryPassword) WipeString(*options.entryPassword);
  if (options.headerPassword) WipeString(*options.headerPassword);
  if (sign) {
    // With an encrypted directory, signing needs the header password too; this further copy is
    // wiped as soon as the signature is done.
    sign->headerPassword = passwords.header;
    SignArchiveFile(archive, *sign);
    if (sign->headerPassword) WipeString(*sign->headerPassword);
  }
  if (!quiet) {
    printf("Created %s: %llu file%s, %llu folder%s, %llu bytes packed into %llu", archive.c_str(),
           (unsigned long long)s.files, s.files == 1 ? "" : "s", (unsigned long long)s.directories,
           s.directories == 1 ? "" : "s", (unsigned long long)s.unpackedBytes,
           (unsigned long long)s.packedBytes);
    // The number of volumes is mentioned only when the archive was really split; a volume size
    // that everything fits into prints nothing extra.
    if (s.volumes.size() > 1) printf(" in %zu volumes", s.volumes.size());
    printf("\n");
  }
  return 0;
}
