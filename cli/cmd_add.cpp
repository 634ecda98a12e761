// orx a: create an archive from files and folders.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <memory>
#include <sstream>
#include <string>

#include "archive/block_format.h"
#include "cli/commands.h"
#include "cli/crypto_options.h"
#include "cli/encoding_options.h"
#include "cli/options.h"
#include "cli/output_checks.h"
#include "cli/run_own_program.h"
#include "cli/terminal.h"
#include "writer/archive_scan.h"
#include "writer/archive_writer.h"
#include "writer/crypt_blocks.h"
#include "writer/entry_names.h"
#include "writer/lz_entry_encoder.h"
#include "writer/sample_encoder.h"
#include "writer/sign_archive.h"

// Turns the command line of orx a into WriterOptions, refuses combinations that cannot work, and
// has an ArchiveWriter build the archive under a temporary name. An existing archive is scanned
// first: blocks of a non-solid one are copied as they are, while a solid one is unpacked by
// SolidUnpacked and its files are packed again. Old entries go in before new ones, and an old
// entry whose name is among the new ones is left out. The end has a fixed order: Close completes
// the temporary file, signing works on that file, and Commit comes last.
const char* const kAddHelp =
    "Usage: orx a [OPTIONS] ARCHIVE PATH...\n"
    "\n"
    "Creates ARCHIVE from the files and folders named by PATH, or adds them to ARCHIVE when\n"
    "it is an ORX archive already: new names are added, entries of the same name replaced,\n"
    "and every other entry is kept as it is (its packed data copied, not compressed again).\n"
    "A solid archive is written whole anew (its files are extracted beside it and compressed\n"
    "again with the new ones, at the method given; not when its entries are encrypted). A\n"
    "self-extractor, a signed archive (its signature would no longer verify), a volume of a\n"
    "multi-volume set, an archive with an encrypted directory and any other existing file\n"
    "are not added to: give -N to replace them with a new archive.\n"
    "The archive is written to a temporary file beside it (.NAME.orx-tmp-XXXXXX) and takes\n"
    "ARCHIVE's name only when it is complete; after an error or an interruption the old file\n"
    "is as it was. An ARCHIVE that is also a PATH, or lies in a folder being archived, is\n"
    "refused.\n"
    "\n"
    "Folders are added with everything below them, in name order. A PATH that is a symbolic\n"
    "link is followed. Inside a folder, a symbolic link to a file or folder within the same\n"
    "PATH is followed (stored as what it points to, one line each: \"followed symbolic link\n"
    "NAME -> TARGET\"); one that points outside PATH, nowhere, or to a folder it is in (a\n"
    "loop) is skipped with a warning each, so a link cannot pull files from elsewhere into\n"
    "the archive. Devices, FIFOs and sockets inside folders are passed over.\n"
    "Names are stored relative, as given on the command line (a leading / and any . or ..\n"
    "component are dropped), with '\\' between folders, in code page 1252 (or the OEM code\n"
    "page with --oem-names). A name\n"
    "that cannot be stored (a character the code page lacks, or more than 3840 bytes with its\n"
    "folders; the Windows stub writes paths of at most 271) is an error that names the file, and nothing is written; --skip-unstorable\n"
    "leaves such files and folders out instead. Two different files under one stored name are\n"
    "an error naming both; names that differ only in case are warned about. Times (local),\n"
    "attributes (read-only from the permissions, hidden for names starting with a dot) and\n"
    "the POSIX permissions (rwx, setuid, setgid, sticky; orx x and the Linux stub set the rwx\n"
    "bits the umask leaves, the Windows stub ignores them) come from the files.\n"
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
    "                             and speeds). With -s each such file is a stream of\n"
    "                             its own between the groups (not with --solid-group=0)\n"
    "  -s, --solid                solid archive: files share compressed streams\n"
    "                             (MHF_SOLID), in solid groups (see --solid-group)\n"
    ORX_ENCODING_OPTIONS_HELP("          ", "         ", "                             ")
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
    "  --skip-unstorable          leave out files and folders whose names cannot be stored,\n"
    "                             with a warning for each\n"
    "  --no-permissions           store no POSIX permissions (10 bytes an entry less, 18\n"
    "                             with -hp; extracted files then get 0666 under the umask)\n"
    "  -N, --new                  write a new archive even when ARCHIVE exists (an existing\n"
    "                             file of that name is replaced when the new one is complete;\n"
    "                             with -v, later volumes of an earlier set are removed)\n"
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
    "  -q, --quiet                print nothing on success (no progress line either)\n"
    "  -h, --help                 show this text\n"
    "  --                         ends the options: ARCHIVE and PATHs follow\n"
    "\n"
    "On a terminal one line shows the progress of the whole run: the bytes of the files\n"
    "taken in of their total, the rate and the time left (nothing on a pipe or with -q).\n"
    "\n"
    "Exit codes: 0 ok, 2 bad command line (also: ARCHIVE exists and cannot be added to,\n"
    "ARCHIVE is among the inputs, a volume size too small for the headers), 5 a file cannot\n"
    "be read or written, or a name cannot be stored.\n";

namespace {

// Only these exact lower-case spellings are accepted; anything else is an error of the command
// line, not a fallback to ansi.
TextEncoding ParseEncoding(const std::string& s) {
  if (s == "ansi") return TextEncoding::kAnsi;
  if (s == "oem") return TextEncoding::kOem;
  if (s == "utf16") return TextEncoding::kUtf16;
  throw UsageError{"comment encodings are ansi, oem and utf16, not " + s};
}

std::string ReadTextFile(const std::string& path) {
  // Binary mode keeps the bytes as they are, including a newline at the end of the file, which
  // becomes part of the comment.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw WriterError("cannot read " + path);
  std::stringstream ss;
  // An empty file puts ss into a failed state, since no character is inserted, but str() still
  // returns an empty string, so it is not treated as an error.
  ss << in.rdbuf();
  return ss.str();
}

// A solid archive's entries depend on the ones before them, so adding to one writes it whole
// anew: its files are extracted by orx x (checked against their CRCs on the way) into a
// temporary folder beside it, .NAME.orx-tmp-XXXXXX, which goes when this does.
class SolidUnpacked {
 public:
  // Creates the folder, extracts into it and opens up the permissions, or throws with nothing left
  // to own. For out/set.orx the pattern is out/.set.orx.orx-tmp-XXXXXX. mkdtemp replaces the six X
  // in place, which is why the pattern is copied into a writable buffer that ends in a NUL.
  explicit SolidUnpacked(const std::string& archive) {
    std::filesystem::path a(archive);
    std::string pattern = (a.parent_path() / ("." + a.filename().string() + ".orx-tmp-XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (!mkdtemp(name.data())) throw WriterError("cannot make a folder beside " + archive + ": " + strerror(errno));
    folder_ = name.data();
    if (RunOwnProgramQuietly({"x", "-q", "-y", archive, folder_}) != 0) {
      // The destructor does not run for an object whose constructor throws, so a partly filled
      // folder has to be removed here.
      Remove();
      throw WriterError("cannot extract " + archive + " to write it anew with the new files");
    }
    // The files come out with their permissions, which may keep even their owner out; they
    // are read again here, and each entry keeps its permission record as it was stored.
    OpenUp();
  }
  ~SolidUnpacked() { Remove(); }
  void Remove() {
    OpenUp();  // read-only files and folders go all the same
    std::error_code ec;
    // Errors go into ec and are dropped: this also runs from the destructor, possibly while
    // another exception is on its way, and a throw there would end the program.
    std::filesystem::remove_all(folder_, ec);
  }
  // Gives the owner access to the whole tree. The top folder comes first, because the iterator
  // could not list it otherwise. Below it each folder is changed in the loop body, before the
  // iterator advances and goes down into it, so folders that were closed to their owner are
  // entered as well. Files get 0600, which drops any execute bits; the modes on disk therefore no
  // longer say what the archive stored.
  void OpenUp() {
    std::error_code ec;
    chmod(folder_.c_str(), 0700);
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder_, ec))
      chmod(e.path().string().c_str(), e.is_directory(ec) ? 0700 : 0600);
  }
  // A copy would name the same folder, and the first of the two to be destroyed would take it away
  // from the other.
  SolidUnpacked(const SolidUnpacked&) = delete;
  SolidUnpacked& operator=(const SolidUnpacked&) = delete;
  // Where orx x put the entry stored as name ('\' separated, UTF-8).
  std::string PathOf(const std::string& name) const {
    // The entry docs\a.txt becomes folder_ followed by /docs/a.txt.
    std::string p = folder_ + "/" + name;
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
  }

 private:
  std::string folder_;
};

}  // namespace

// Returns only 0, for the help text as well as for success; failures reach the caller as
// exceptions, UsageError for the command line and WriterError or UnstorableNameError for files and
// names. The order of the local variables matters: unpacked, encoder and progress are declared
// before writer and so are destroyed after it, also when an exception unwinds the function. Moving
// one of them below writer would leave it with a dangling pointer or reference.
int CmdAdd(const Args& args) {
  WriterOptions options;
  int method = 3;  // what a user expects of an archiver: compression, at a balanced level
  // 0 stands for no dictionary given; it is passed on to MakeLzEntryEncoder like that.
  uint32_t dictionary = 0;
  bool multimedia = false;
  bool sampleCodec = false, sampleAlways = false;
  bool quiet = false, newArchive = false;
  std::string baseDir, commentText, commentFile;
  bool haveComment = false;
  TextEncoding commentEncoding = TextEncoding::kAnsi;
  std::map<std::string, std::string> entryComments;
  std::vector<std::string> positional;
  PasswordOptions passwords;
  SignArguments signArgs;
  EncodingOptions encoding;
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& a = args[i];
    std::string v;
    if (a == "-h" || a == "--help") {
      fputs(kAddHelp, stdout);
      return 0;
    } else if (TakeEncodingOption(args, i, &encoding)) {
    } else if (TakePasswordOption(args, i, &passwords, false)) {
    } else if (TakeSignOption(args, i, &signArgs)) {
    } else if (a.size() == 3 && a[0] == '-' && a[1] == 'm' && a[2] >= '0' && a[2] <= '9') {
      // -m6 to -m9 are taken here too, so that the range check after the loop answers them with
      // the list of methods instead of calling them unknown options.
      method = a[2] - '0';
    } else if (TakeValue(args, i, nullptr, "method", &v)) {
      method = (int)ParseNumber(v, "method");
    } else if (TakeValue(args, i, nullptr, "dictionary", &v)) {
      dictionary = (uint32_t)ParseSize(v, "dictionary size");
    } else if (a == "--multimedia") {
      multimedia = true;
    } else if (a == "--sample-codec" || a == "--sample-codec=always") {
      sampleCodec = true;
      // The last form given counts: a plain --sample-codec after --sample-codec=always turns the
      // always part off again.
      sampleAlways = a != "--sample-codec";
    } else if (a == "-s" || a == "--solid") {
      options.solid = true;
    } else if (TakeValue(args, i, "-v", "volume-size", &v)) {
      options.volumeSize = ParseSize(v, "volume size");
      if (!options.volumeSize) throw UsageError{"the volume size must be above 0"};
    } else if (TakeValue(args, i, "-c", "comment", &v)) {
      commentText = v;
      haveComment = true;
    } else if (TakeValue(args, i, nullptr, "comment-file", &v)) {
      commentFile = v;
      haveComment = true;
    } else if (TakeValue(args, i, nullptr, "entry-comment", &v)) {
      size_t eq = v.find('=');
      // The name ends at the first '=', so a.txt=x=1 gives the entry a.txt the comment x=1. A
      // missing '=' or an empty name is refused, while an empty text is accepted. When a name is
      // given twice, the later text replaces the earlier one.
      if (eq == std::string::npos || eq == 0) throw UsageError{"--entry-comment needs NAME=TEXT"};
      entryComments[CleanEntryName(v.substr(0, eq))] = v.substr(eq + 1);
    } else if (TakeValue(args, i, nullptr, "comment-encoding", &v)) {
      commentEncoding = ParseEncoding(v);
    } else if (a == "--oem-names") {
      options.nameEncoding = TextEncoding::kOem;
    } else if (a == "--large") {
      options.forceLarge = true;
    } else if (TakeValue(args, i, nullptr, "recovery", &v)) {
      options.recoveryCountB = ParseNumber(v, "recovery sectors");
      options.recoveryValue = (uint32_t)options.recoveryCountB;
      // The limit is 1 << 20, or 1048576. The count is tested in its full width, so a number too
      // large for the 32-bit copy made just before ends the command here and that copy is never
      // used.
      if (options.recoveryCountB > (1u << 20)) throw UsageError{"at most 1048576 recovery sectors"};
    } else if (TakeValue(args, i, "-C", "directory", &v)) {
      baseDir = v;
    } else if (a == "-q" || a == "--quiet") {
      quiet = true;
    } else if (a == "--skip-unstorable") {
      options.skipUnstorable = true;
    } else if (a == "--no-permissions") {
      options.recordPermissions = false;
    } else if (a == "-N" || a == "--new") {
      newArchive = true;
    } else if (a == "--") {
      // Everything after -- is taken as it stands, so paths that begin with '-' can be named.
      positional.insert(positional.end(), args.begin() + (long)i + 1, args.end());
      break;
    } else if (a.size() > 1 && a[0] == '-') {
      // This branch has to stay behind all the option tests, since it catches whatever begins with
      // '-' and was not recognised.
      throw UsageError{"unknown option " + a};
    } else {
      // A single '-' also lands here and counts as an ordinary name.
      positional.push_back(a);
    }
  }
  // The first positional argument is the archive and the others are the paths, so fewer than two
  // leaves nothing to add.
  if (positional.size() < 2) throw UsageError{"orx a needs an archive and at least one path"};
  if (method < 0 || method > 5) throw UsageError{"methods are 0 to 5"};
  if (dictionary && method == 0) throw UsageError{"--dictionary needs a method 1 to 5"};
  if (multimedia && method == 0) throw UsageError{"--multimedia needs a method 1 to 5"};
  if (sampleCodec && method == 0) throw UsageError{"--sample-codec needs a method 1 to 5"};
  // Method 5 has no solid mode: among solid groups a WAV file is a stream of its own, but one
  // stream through the whole archive cannot hold it.
  if (sampleCodec && options.solid && encoding.solidGroupBytes == 0)
    throw UsageError{"--sample-codec and --solid-group=0 do not go together (method 5 has no "
                     "solid mode)"};

  std::optional<SignOptions> sign = ParseSignOptions(signArgs.key, signArgs.cert, signArgs.digest, signArgs.when);
  if (sign && options.volumeSize) throw UsageError{"a signature covers one volume: --sign and -v do not go together"};
  // The passwords are asked for only after the checks above, so a combination they refuse fails
  // without a prompt.
  AskMissingPasswords(&passwords, true);
  options.entryPassword = passwords.entry;
  options.headerPassword = passwords.header;

  namespace fs = std::filesystem;
  std::string archive = positional[0];
  if (haveComment) {
    WriterComment c;
    // When both -c and --comment-file are given, the file wins, whatever their order.
    c.text = commentFile.empty() ? commentText : ReadTextFile(commentFile);
    c.encoding = commentEncoding;
    options.archiveComment = c;
  }

  fs::path base = baseDir.empty() ? fs::path() : fs::path(baseDir);
  std::vector<std::string> inputs;
  // An absolute path ignores the base folder, as the / operator of std::filesystem defines it:
  // with -C /src, docs is read from /src/docs but /etc/hosts from /etc/hosts. The archive's own
  // path is not moved by -C. inputs[k - 1] belongs to positional[k], and the walk below relies on
  // that pairing.
  for (size_t k = 1; k < positional.size(); k++)
    inputs.push_back((base.empty() ? fs::path(positional[k]) : base / positional[k]).string());
  // Has to come before the scan and the writer, so that a run which would pack its own output is
  // refused while nothing has been touched.
  RefuseOutputAmongInputs(archive, inputs);

  // An existing archive is added to: its entries are taken over unless a new one replaces them.
  std::optional<ScannedArchive> old;
  if (!newArchive && fs::exists(archive)) {
    try {
      old = ScanArchive(archive);
    } catch (const WriterError& e) {
      // A file that cannot be added to is reported as a usage error, not a file error, because the
      // user can get past it with -N.
      throw UsageError{std::string(e.what()) + " (-N writes a new archive in its place)"};
    }
    if (old->mainFlags & MHF_SOLID) {
      // Repacking needs the plain data of every entry, so a single encrypted block is enough to
      // refuse. This is settled here, before the archive is extracted.
      for (const ScannedBlock& b : old->blocks)
        if (b.flags & (FHF_ENCRYPTED | FHF_ENCRYPTED_ALT))
          throw UsageError{archive + " is solid and has encrypted entries: it would be rewritten "
                           "whole, which this does not do for encrypted entries (-N writes a new "
                           "archive in its place)"};
      // The same rule as after the option loop, needed again because that check knew only about
      // -s; here the old archive is what makes the result solid.
      if (sampleCodec && encoding.solidGroupBytes == 0)
        throw UsageError{"--sample-codec: " + archive + " is rewritten as one stream "
                         "(--solid-group=0), which method 5 cannot join"};
      // Must be set before the encoder is made below, which is told there whether to work in solid
      // mode.
      options.solid = true;  // rewritten whole, and solid again
    } else if (options.solid) {
      // The blocks of a non-solid archive are copied without being packed again, so adding cannot
      // turn it into a solid one.
      throw UsageError{"-s: " + archive + " is not solid (-N writes a new, solid one)"};
    }
    if (options.volumeSize) throw UsageError{"-v: adding to " + archive + " writes one file (-N writes a new set)"};
    // Any new comment, even an empty one, keeps the old comment block from being taken over.
    if (!haveComment) options.copiedCommentBlock = old->commentBlock;
    // MHF_ENCRYPTED is the only old main flag merged in here; that the archive is solid travels
    // through options.solid instead.
    options.extraMainFlags |= old->mainFlags & MHF_ENCRYPTED;
  }
  std::optional<SolidUnpacked> unpacked;
  // The extraction runs here, after the refusals above, so a refused command does not pay for
  // unpacking a large archive. The temporary folder goes when CmdAdd is left, by return or by
  // exception.
  if (old && (old->mainFlags & MHF_SOLID)) unpacked.emplace(archive);

  std::unique_ptr<EntryEncoder> encoder;
  // With method 0 the encoder stays null and the data is stored.
  if (method > 0) encoder = MakeLzEntryEncoder(method, options.solid, dictionary, multimedia);
  // The sample encoder takes over the LZ encoder and wraps it. It never receives a null one, since
  // --sample-codec with method 0 was refused above.
  if (sampleCodec) encoder = MakeSampleEntryEncoder(std::move(encoder), sampleAlways);
  // Only a borrowed pointer, and taken after the wrapping: a pointer fetched earlier would lead to
  // the LZ encoder alone and bypass the sample codec.
  options.encoder = encoder.get();
  ApplyEncodingOptions(encoding, &options);

  if (!entryComments.empty())
    options.entryComment = [&](const std::string& name) -> std::optional<WriterComment> {
      // The keys went through CleanEntryName when the options were read, and the lookup is exact,
      // including case. An option whose name matches no entry has no effect and gives no message.
      auto it = entryComments.find(name);
      if (it == entryComments.end()) return std::nullopt;
      return WriterComment{it->second, commentEncoding};
    };
  ProgressLine progress(quiet);
  options.warn = [&progress](const std::string& line) {
    // The progress line is finished first, so that the message does not end up in the middle of
    // it.
    progress.Done();
    fprintf(stderr, "orx a: %s\n", line.c_str());
  };
  // Notes use the same output as warnings but are left unset with -q; warnings are printed even
  // then.
  if (!quiet) options.note = options.warn;
  options.progress = [&progress](uint64_t bytes) { progress.Advance(bytes); };
  ArchiveWriter writer(archive, options);
  std::vector<ArchiveWriter::WalkedEntry> added;
  for (size_t k = 1; k < positional.size(); k++) {
    std::vector<ArchiveWriter::WalkedEntry> w;
    try {
      // All paths are walked before any entry is handed to the writer. The full list of new names
      // is needed below to decide which old entries stay, and a name that cannot be stored is
      // found before any data is packed.
      w = writer.WalkPath(inputs[k - 1], positional[k]);
    } catch (const UnstorableNameError& e) {
      // Thrown again as the same type, so the caller still sees an unstorable name, now with a
      // hint at the option that skips it.
      throw UnstorableNameError(std::string(e.what()) + " (--skip-unstorable leaves such names out)");
    }
    added.insert(added.end(), std::make_move_iterator(w.begin()), std::make_move_iterator(w.end()));
  }
  // The progress line's total: the bytes to be taken in (copied entries are not).
  for (const auto& e : added) {
    std::error_code ec;
    if (!e.directory && !e.file.diskPath.empty()) progress.AddTotal(fs::file_size(e.file.diskPath, ec));
  }
  if (old) {
    // The new names, compared exactly: adding a.txt replaces an old a.txt, but an old A.txt stays
    // beside it.
    std::set<std::string> replaced;
    for (const auto& e : added) replaced.insert(e.file.name);
    // Files of a solid archive are read and packed again like new ones, so their unpacked size
    // counts towards the total; blocks that are merely copied do not.
    if (unpacked)
      for (const ScannedBlock& b : old->blocks)
        if (b.kind == ScannedBlock::kFile && !replaced.count(b.name)) progress.AddTotal(b.unpacked);
    // Kept blocks go in first and in their old order, new entries follow: an archive of a, b and c
    // to which a new b is added ends up as a, c, b. Blocks of kind kOther are never replaced, and
    // they are copied even when the archive is solid.
    for (const ScannedBlock& b : old->blocks) {
      if (b.kind != ScannedBlock::kOther && replaced.count(b.name)) continue;
      if (!unpacked || b.kind == ScannedBlock::kOther) {
        // Read from the old archive, which is still in place under its own name because the writer
        // works on a temporary file until Commit.
        writer.AddCopiedBlock(archive, b);
      } else if (b.kind == ScannedBlock::kDirectory) {
        DirEntryInput d;
        d.name = b.name;
        d.attributes = b.attributes;
        d.dosDateTime = b.dosDateTime;
        d.copiedComment = b.commentBlock;
        d.extensions = b.chain;
        writer.AddDirectory(d);
      } else {
        FileEntryInput f;
        f.name = b.name;
        f.diskPath = unpacked->PathOf(b.name);
        // Attributes, time, comment and extension records come from the scan and not from the
        // extracted file, whose mode was changed by OpenUp.
        f.attributes = b.attributes;
        f.dosDateTime = b.dosDateTime;
        // Keeps the 64-bit size fields of an entry that had them, even without --large.
        f.large = (b.flags & FHF_LARGE) != 0;
        f.copiedComment = b.commentBlock;
        f.extensions = b.chain;
        writer.AddFile(f);
      }
    }
  }
  for (const auto& e : added) writer.AddWalked(e);
  WriterSummary s = writer.Close();
  progress.Done();
  if (options.entryPassword) WipeString(*options.entryPassword);
  if (options.headerPassword) WipeString(*options.headerPassword);
  if (sign) {
    sign->headerPassword = passwords.header;
    // Signing has to sit between Close and Commit: it needs the completed file, and if it throws,
    // the unsigned archive has not yet taken the place of the old one.
    SignArchiveFile(writer.TemporaryPath(), *sign);
    if (sign->headerPassword) WipeString(*sign->headerPassword);
  }
  writer.Commit();
  if (!quiet) {
    // Says Updated only when entries were taken over; with -N an existing file is replaced and the
    // line says Created.
    printf("%s %s: %llu file%s, %llu folder%s, %llu bytes packed into %llu", old ? "Updated" : "Created", archive.c_str(),
           (unsigned long long)s.files, s.files == 1 ? "" : "s", (unsigned long long)s.directories,
           s.directories == 1 ? "" : "s", (unsigned long long)s.unpackedBytes,
           (unsigned long long)s.packedBytes);
    if (s.volumes.size() > 1) printf(" in %zu volumes", s.volumes.size());
    printf("\n");
  }
  return 0;
}
