// orx sfx: makes a self-extractor from a stub, a language section, the settings and an archive
// (an existing one, or one made here from files and folders).
#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>
#include <sstream>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/crypto_options.h"
#include "cli/encoding_options.h"
#include "cli/data_folder.h"
#include "cli/embedded_language.h"
#include "cli/language_section.h"
#include "cli/options.h"
#include "cli/archive_listing.h"
#include "cli/stub_identity.h"
#include "cli/volume_set.h"
#include "archive/archive_reader.h"
#include "archive/path_utils.h"
#include "archive/result_messages.h"
#include "cli/output_checks.h"
#include "shell/sfx_settings.h"
#include "writer/archive_writer.h"
#include "writer/archive_scan.h"
#include "writer/crypt_blocks.h"
#include "writer/entry_names.h"
#include "writer/lz_entry_encoder.h"
#include "writer/output_file.h"
#include "writer/payload_writer.h"
#include "writer/sample_encoder.h"
#include "writer/stub_branding.h"

// Joins a stub, its texts, the settings and an archive into one program file. CmdSfx works in
// stages: it parses the arguments, merges the settings, identifies the stub and checks the signer
// against it, converts and checks each text, then checks the given archive or packs the paths.
// Only after that does it open a temporary output, write it, sign it and rename it into place. The
// order matters, because a refusal in the earlier stages leaves an existing OUTPUT alone. The
// helpers report bad input by throwing UsageError, so CmdSfx seldom tests a result itself.
const char* const kSfxHelp =
    "Usage: orx sfx [OPTIONS] [--] OUTPUT (--archive ARCHIVE | PATH...)\n"
    "\n"
    "Makes the self-extractor OUTPUT: the stub, then the language texts and settings, then\n"
    "the archive. The archive is ARCHIVE (one volume), or one made from the PATHs.\n"
    "\n"
    "Everything is checked before anything is written (exit code 2 otherwise): the stub\n"
    "must be a stub of orx (the marker block each stub carries names its kind, Windows or\n"
    "Linux, its revision and the root key it trusts), ARCHIVE an ORX archive in a file of\n"
    "its own (not a self-extractor) that reads to its end block and whose entries decode\n"
    "(unless they are encrypted), one volume (a set made with orx a -v, data.orx with\n"
    "data.001, ..., is refused unless --first-volume), the settings in range (mode 0-2,\n"
    "prompt style, 0 or 1 for the switches, texts as texts; a Linux stub's target is no\n"
    "Windows path such as C:\\app), and OUTPUT none of the inputs.\n"

    "\n"
    "Stub and texts:\n"
    "  --stub win32|linux|FILE  the stub: the Windows or Linux one installed with orx (in\n"
    "                           ../lib/orvex beside its folder, or beside orx), or a\n"
    "                           file (default: win32 when OUTPUT ends with .exe, else linux)\n"
    "  --icon FILE.ico          Windows stub: the program icon (shown for the file and in the\n"
    "                           dialogs) from FILE.ico, in place of the stub's own\n"
    "  --version-info KEY=VALUE Windows stub: version information shown in the file's\n"
    "                           properties; KEY is ProductName, CompanyName, FileDescription,\n"
    "                           FileVersion, ProductVersion, LegalCopyright or\n"
    "                           OriginalFilename (repeat for each); VALUE in UTF-8\n"
    "  --lang en|de|fr|FILE     the texts: English (the default), German, French (from lang/\n"
    "                           in the data folder), or a file: INI with [description]\n"
    "                           0 = NAME and [data] N = TEXT lines, N from 0 to 73, in code\n"
    "                           page 1252 or UTF-8. Texts the file lacks come from English\n"
    "                           (one line says which); a malformed line is an error.\n"
    "                           A file named en, de or fr: give it as ./de\n"
    "  --title TEXT             the dialog's title, text 52 (%s: the program's file name)\n"
    "  --text N=TEXT            text N alone (may be repeated; over --lang), \\n a line break;\n"
    "                           --text 47=TEXT replaces the about box's product and\n"
    "                           copyright lines, which follow the --about text\n"
    "\n"
    "Settings (each also as a key of --settings FILE, a JSON object or an INI [settings]\n"
    "section: mode, promptCaption, promptText, promptStyle, aboutText, targetFolder, runAfter,\n"
    "offerOverwrite, unattended, commandA, commandB):\n"
    "  --settings FILE          read the settings from FILE; options given too win\n"
    "  --target FOLDER          where to extract; may begin with %Temp%, %Programs%,\n"
    "                           %CommonFiles%, %AppData%, %Documents%, %System%, %Windows%;\n"
    "                           empty: the folder of the self-extractor\n"
    "  --run 'PROGRAM|ARGS'     program in the target folder to start afterwards, with\n"
    "                           arguments after a '|'\n"
    "  --unattended             no dialog: extract at once and start the program\n"
    "  --offer-overwrite        offer 'Overwrite files without prompting', ticked\n"
    "  --prompt-text TEXT       a message shown when the dialog opens\n"
    "  --prompt-caption TEXT    its caption\n"
    "  --prompt-style ok|yesno|okcancel   its buttons (default ok)\n"
    "  --about TEXT             text placed before the about box's own text\n"
    "  --mode N                 0 standard (default), 2 the two command texts, 1 neither\n"
    "  --command-a TEXT, --command-b TEXT   the command texts of mode 2\n"
    "\n"
    "Archive made from PATHs:\n"
    "  -m0 .. -m5               method: stored .. best (default -m3)\n"
    "  -s, --solid              solid groups (see --solid-group): the default at -m1..-m5\n"
    "                           (on the benchmark corpus -m3 in groups is 5 % smaller\n"
    "                           than without, built as fast)\n"
    "  --no-solid               every file a stream of its own\n"
    ORX_ENCODING_OPTIONS_HELP("        ", "       ", "                           ")
    "  --dictionary SIZE        32k .. 4M\n"
    "  --multimedia             range-coded multimedia blocks for audio and images (smaller,\n"
    "                           slower to extract; see orx a --help)\n"
    "  --sample-codec[=always]  PCM WAV files with the sample codec where smaller (see orx a\n"
    "                           --help), the default at -m5; among solid groups each WAV\n"
    "                           file is a stream of its own; not with --solid-group=0\n"
    "  --no-sample-codec        every file through the LZ coder\n"
    "  -p, -pPASSWORD, --password-file FILE, -hp, -hpPASSWORD, --header-password-file FILE\n"
    "                           encrypt the files / the archive directory (see orx a --help)\n"
    "  --skip-unstorable        leave out files and folders whose names cannot be stored\n"
    "                           (otherwise an error; see orx a --help)\n"
    "  --no-permissions         store no POSIX permissions (10 bytes an entry less; the\n"
    "                           Windows stub ignores them, the Linux stub applies them)\n"
    "  --first-volume           wrap ARCHIVE when it is the first volume of a set (orx a -v);\n"
    "                           the self-extractor reads the later volumes from beside\n"
    "                           itself, named after it (setup.exe: setup.001, ...), and asks\n"
    "                           for one it does not find there (a missing one is warned about)\n"
    "  --allow-case-clash       make a Windows self-extractor even when two names differ only\n"
    "                           in case (refused otherwise: on Windows one would replace the\n"
    "                           other or stop the extraction at a replace prompt)\n"
    "A folder's contents go to the top of the archive, a file keeps its name. Symbolic links\n"
    "are treated as by orx a: a PATH that is one is followed; inside a folder, one that\n"
    "points within the same PATH is followed (a line each), any other is skipped with a\n"
    "warning. Two different files under one stored name (readme.txt at the top of two\n"
    "folders) are an error naming both.\n"
    "\n"
    "Signing (the signature covers the whole self-extractor in front of the signature\n"
    "block: stub, texts, settings and archive; an archive given with --archive is signed\n"
    "anew, and needs --header-password-file or -hpPASSWORD when its directory is encrypted):\n"
    "  --sign KEY --cert CERT [--digest sha512|sha256|md5] [--sign-time 'Y-M-D h:m:s']\n"
    "The certificate must be made under the root key the stub trusts (read from its\n"
    "marker), or the stub would refuse the program (error 9034): otherwise it is refused\n"
    "here. A stub that trusts the published test root key is warned about. A stub built to\n"
    "open only signed archives (orx-sfx-signed-only) needs --sign.\n"
    "  -q, --quiet              print nothing on success\n"
    "  -h, --help               show this text\n"
    "\n"
    "OUTPUT is written to a temporary file beside it (.NAME.orx-tmp-XXXXXX) and renamed into\n"
    "place when complete; after an error or an interruption an earlier OUTPUT is as it was.\n"
    "An OUTPUT that is also an input, or lies in a folder being archived, is refused.\n"
    "\n"
    "The texts follow the stub (with its icon and version information) directly, and the\n"
    "archive must begin within the first 131072 bytes of OUTPUT: the stub, its icon, the\n"
    "language section and the settings share these bytes, and orx sfx refuses, with the\n"
    "numbers, what does not fit.\n";

namespace {

namespace fs = std::filesystem;

// A text file given on the command line; a folder or a file that cannot be read is an error
// with the reason.
std::string ReadFile(const std::string& path) {
  // Copied by length and not as a C string, so a zero byte inside the file does not cut the text
  // short.
  std::vector<uint8_t> bytes;
  std::string reason;
  if (!ReadInputFile(path, &bytes, &reason)) throw UsageError{"cannot read " + path + ": " + reason};
  return std::string(bytes.begin(), bytes.end());
}

// Texts from the command line and settings files are UTF-8; the stub reads code page 1252.
std::string Ansi(const std::string& utf8, const char* what) {
  // Fails as a whole when one character does not fit, with no substitute put in its place. The
  // argument what names the option, setting or file in the message.
  std::string out;
  if (!Utf8ToCp1252(utf8, &out))
    throw UsageError{std::string(what) + " has characters that code page 1252 cannot hold"};
  return out;
}

// Tells UTF-8 from code page 1252 by the byte patterns alone. It is true only when there is at
// least one byte from 0x80 up and each such byte belongs to a well-formed sequence. Plain ASCII
// gives false, which is right for the caller: it reads the same in both encodings and needs no
// conversion.
bool IsUtf8WithHighBytes(const std::string& s) {
  bool high = false;
  for (size_t i = 0; i < s.size(); i++) {
    unsigned char c = (unsigned char)s[i];
    if (c < 0x80) continue;
    high = true;
    // The top bits of the first byte tell how many bytes follow. C3 A9 is one character: C3
    // announces one more byte, and A9 has the form 10xxxxxx. In code page 1252 a lone E9 before
    // the letter t announces two bytes, but 74 is not of that form, so the text is not taken for
    // UTF-8.
    int extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    // The length is tested before the following bytes are read, so a sequence cut off at the end
    // of the text gives false and not a read past it.
    if (extra < 0 || i + (size_t)extra >= s.size()) return false;
    for (int k = 1; k <= extra; k++)
      if (((unsigned char)s[i + (size_t)k] & 0xC0) != 0x80) return false;
    // Steps over the bytes just checked. Visited on their own, they would match none of the
    // first-byte patterns and make the answer false.
    i += (size_t)extra;
  }
  return high;
}

// A language file's text in code page 1252.
std::string LanguageFileText(std::string text) {
  // A text that is not well-formed UTF-8 is taken to be in code page 1252 already and passes
  // unchanged.
  if (IsUtf8WithHighBytes(text)) text = Ansi(text, "the language file");
  return text;
}

// A text given on the command line as the language section holds it: 1252, a line break as
// \n, blanks around it dropped (the stub's reader drops them too), and a text wrapped whole in
// double quotes wrapped once more, since the reader takes one pair off.
std::string CommandLineText(const std::string& utf8, const std::string& what) {
  // The steps depend on their order. Line breaks become the two characters \n before the trimming,
  // so a break at either end survives. The quotes are looked at after the trimming, because blanks
  // outside them would hide them. Example: a text of blank, "Hi" in quotes, blank ends up as
  // ""Hi"".
  std::string ansi = Ansi(utf8, what.c_str()), out;
  for (char c : ansi) {
    // A carriage return is dropped, so a Windows line break gives one \n and not two.
    if (c == '\r') continue;
    if (c == '\n') out += "\\n";
    else out += c;
  }
  size_t b = out.find_first_not_of(" \t"), e = out.find_last_not_of(" \t");
  out = b == std::string::npos ? std::string() : out.substr(b, e - b + 1);
  // The length test keeps a text that is a single quote character from counting as both the
  // opening and the closing one.
  if (out.size() >= 2 && out.front() == '"' && out.back() == '"') out = '"' + out + '"';
  return out;
}

// The language section: the chosen language, missing texts from English, then --title and
// --text.
std::string BuildLanguage(const std::string& lang, const std::map<int, std::string>& overrides) {
  // Three layers, each over the one before: the built-in English, the chosen language and the
  // single texts of the command line. English is parsed even when another language is chosen,
  // since it fills the gaps.
  LanguageTexts english =
      ParseLanguageFile(std::string(kEnglishLanguage, sizeof kEnglishLanguage), "english.ini");
  LanguageTexts texts = english;
  if (!lang.empty() && lang != "en") {
    std::string path = lang, source = lang;
    // Only the exact words de and fr stand for installed files. Anything else is a path, so ./de
    // reaches a file of that name.
    if (lang == "de" || lang == "fr") {
      path = FindDataFile(std::string("lang/") + (lang == "de" ? "german.ini" : "french.ini"),
                          std::string("the ") + (lang == "de" ? "German" : "French") +
                              " language file").string();
      source = path;
    }
    texts = ParseLanguageFile(LanguageFileText(ReadFile(path)), source);
    if (texts.name.empty())
      throw UsageError{source + ": no language name ([description] with 0 = NAME)"};
    std::vector<int> filled;
    // CompleteLanguage also lists the indexes it filled in. They are named on stderr, and since no
    // quiet flag reaches this function, the note appears under --quiet too.
    texts = CompleteLanguage(texts, english, &filled);
    if (!filled.empty())
      fprintf(stderr, "orx sfx: %s has no text %s: taken from the built-in English texts\n",
              source.c_str(), IndexRanges(filled).c_str());
  }
  for (const auto& [index, value] : overrides) {
    // Index 52 is the title, which --title and --text 52=... set through the same map entry, so a
    // problem with it is reported under --title in both cases.
    std::string what = index == 52 ? "--title" : "--text " + std::to_string(index);
    std::string text = CommandLineText(value, what);
    // The check sees the text after its conversion, in the form that goes into the language
    // section.
    std::string problem = LanguageValueProblem(index, text);
    if (!problem.empty()) throw UsageError{what + ": " + problem};
    texts.text[index] = text;
  }
  return LanguageSectionText(texts);
}

// A setting as given: its text, and whether a settings file gave it as a JSON number or
// true/false rather than a string (an INI file and the options give text only).
struct SettingValue {
  std::string text;
  // Lets CmdSfx refuse a text setting that was written as a bare JSON number. The value itself
  // stays in text in both cases and is parsed later.
  bool number = false;
};

// Settings files: a flat JSON object of strings and numbers, or an INI [settings] section.
std::map<std::string, SettingValue> ReadSettingsFile(const std::string& path) {
  // Gives the settings by key with hardly any judgement: unknown keys, ranges and kinds are left
  // to CmdSfx, which sees options and file in one map. In both formats a key given twice keeps its
  // last value.
  std::string text = ReadFile(path);
  std::map<std::string, SettingValue> values;
  // The first character that is not blank decides the format: an opening brace means JSON, and
  // everything else, an empty file included, is read as INI.
  size_t p = text.find_first_not_of(" \t\r\n");
  if (p != std::string::npos && text[p] == '{') {
    auto fail = [&] { throw UsageError{path + ": expected a flat JSON object of strings and numbers"}; };
    // Moves p to the next character that is not blank and fails at the end of the text. After each
    // call text[p] is therefore a real character, which the comparisons below rely on. Call it
    // after every step that moves p.
    auto skip = [&] { p = text.find_first_not_of(" \t\r\n", p); if (p == std::string::npos) fail(); };
    // Expects p on the opening quote and leaves it just behind the closing one. A backslash before
    // n, t or r gives the control character; an escaped quote or backslash stands for itself.
    auto str = [&] {
      if (text[p] != '"') fail();
      std::string s;
      for (p++; p < text.size() && text[p] != '"'; p++) {
        if (text[p] != '\\') { s += text[p]; continue; }
        if (++p >= text.size()) fail();
        switch (text[p]) {
          case 'n': s += '\n'; break;
          case 't': s += '\t'; break;
          case 'r': s += '\r'; break;
          default: s += text[p];
        }
      }
      // The loop also ends when the text does. Without this test an unclosed string would be
      // accepted.
      if (p >= text.size()) fail();
      p++;
      return s;
    };
    p++;
    skip();
    // At the top of each round p is on the closing brace or on a key's first character. Since the
    // brace is tested again after a comma, a comma behind the last pair is accepted. Text behind
    // the closing brace is not looked at.
    while (text[p] != '}') {
      std::string key = str();
      skip();
      if (text[p] != ':') fail();
      p++;
      skip();
      SettingValue value;
      if (text[p] == '"') value.text = str();
      else {
        // A bare value runs up to the next comma, brace or blank and is stored as it stands. From
        // {"mode": 2, "unattended": true} come the texts 2 and 1, both marked as numbers. Whether
        // such a text is a number at all is found out when CmdSfx parses it.
        size_t end = text.find_first_of(",} \t\r\n", p);
        if (end == std::string::npos) fail();
        value.text = text.substr(p, end - p);
        if (value.text == "true") value.text = "1";
        if (value.text == "false") value.text = "0";
        value.number = true;
        p = end;
      }
      values[key] = value;
      skip();
      if (text[p] == ',') { p++; skip(); }
      else if (text[p] != '}') fail();
    }
    return values;
  }
  bool inSection = false;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t b = line.find_first_not_of(" \t");
    if (b == std::string::npos || line[b] == ';' || line[b] == '#') continue;
    if (line[b] == '[') {
      // True only for a line that has [settings] at its first character that is not blank. Another
      // section header turns it off again, so one file can hold settings beside other sections.
      inSection = line.find("[settings]", b) == b;
      continue;
    }
    // The first equals sign separates key and value, so later ones stay in the value: runAfter =
    // setup.exe|a=b gives setup.exe|a=b.
    size_t eq = line.find('=');
    // Lines outside the section or without an equals sign are passed over without a message.
    if (!inSection || eq == std::string::npos) continue;
    auto trim = [](std::string s) {
      size_t f = s.find_first_not_of(" \t"), l = s.find_last_not_of(" \t");
      return f == std::string::npos ? std::string() : s.substr(f, l - f + 1);
    };
    // An INI file has no notation for kinds, so everything counts as text. Number settings accept
    // that, because they are parsed from the text in any case.
    values[trim(line.substr(0, eq))] = SettingValue{trim(line.substr(eq + 1)), false};
  }
  return values;
}

// The values 0, 1 and 2 agree with the range CmdSfx allows for a style given as a number. Keep the
// two together when a style is added.
uint32_t PromptStyle(const std::string& v) {
  if (v == "ok") return 0;
  if (v == "yesno") return 1;
  if (v == "okcancel") return 2;
  return (uint32_t)ParseNumber(v, "prompt style");
}

// The stubs ship in the data folder (or lie beside orx).
fs::path FindStub(const std::string& which) {
  // Knows two names only: whatever is not win32 means the Linux stub. The caller passes nothing
  // but win32 or linux.
  return FindDataFile(which == "win32" ? "orx-sfx.exe" : "orx-sfx", "the " + which + " stub");
}

// Hands the password from TestArchiveData to the callback below. It owns nothing: it points into
// the caller's password and is set anew, possibly to null, at the start of each test.
const std::string* gWrappedHeaderPassword = nullptr;
int GivenHeaderPassword(uint32_t, const char* previous, char* buffer, const char*) {
  // Offers the password once. A previous password that is not empty means that this one has been
  // tried, and 0 ends the asking, where the same answer again could go round forever.
  if (!gWrappedHeaderPassword || (previous && previous[0])) return 0;
  CopyText(buffer, gWrappedHeaderPassword->c_str(), kPathSize);
  return 1;
}

// Decodes every entry of the archive at path and checks its CRC, as orx t does; the result
// code (0 when all is well). The signature is not looked at: behind a program it is void.
uint32_t TestArchiveData(const std::string& path, const std::optional<std::string>& headerPassword) {
  std::unique_ptr<ArchiveReader> reader(new ArchiveReader);
  UiCallbacks cb;
  // The reader gets a cleared structure with a single callback filled in, so nothing but the
  // directory password can be asked for through it.
  memset(&cb, 0, sizeof cb);
  gWrappedHeaderPassword = headerPassword ? &*headerPassword : nullptr;
  cb.AskHeaderPassword.fn = GivenHeaderPassword;
  reader->SetCallbacks(&cb);
  reader->OpenArchive(ReaderPath(fs::absolute(path).string()).c_str());
  // The error is read after opening and, if that went well, again after the test. Both readings
  // come before CloseArchive, so the code returned belongs to the work and not to the closing.
  uint32_t error = reader->GetError();
  if (!error) {
    ExtractOptions options;
    memset(&options, 0, sizeof options);
    options.size = sizeof options;
    options.KeepPaths = 1;
    // Without this a void signature could end the test before the data is decoded. The return
    // below drops signature codes for the same reason.
    options.IgnoreSignatureFailure = 1;
    CopyText(options.TargetDir, ReaderPath(fs::current_path().string()).c_str(), sizeof options.TargetDir);
    reader->SetOptions(kOptionsExtract, &options);
    reader->Test();
    error = reader->GetError();
  }
  reader->CloseArchive();
  return IsSignatureFailure(error) ? 0 : error;
}

// An archive given with --archive is checked before anything is written: an ORX archive that
// begins the file (not a self-extractor, whose archive follows its program), one complete
// volume, readable to its end block, and (when no entry is encrypted) every entry decoding to
// its CRC. An archive whose directory is encrypted is listed only
// when its password is given; otherwise its main header alone is checked.
// firstVolume: the first volume of a complete multi-volume set is wrapped (the stub reads the
// later ones from beside itself); returns the set's volumes.
VolumeSet CheckWrappedArchive(const std::string& path, const std::optional<std::string>& headerPassword,
                              bool firstVolume) {
  // The checks go from cheap to costly: can the file be opened, does it begin with an archive,
  // which volumes are there, does the directory read, does the data decode. Each later one relies
  // on those before it, and the first that fails names the reason.
  std::string failure = OpenFailure(path);
  if (!failure.empty()) throw UsageError{failure};
  if (!StartsWithArchive(path))
    throw UsageError{path + " is not an ORX archive (a self-extractor is not one either: give the "
                     "archive it was made from)"};
  VolumeSet volumes = FindVolumeSet(path);
  // The stub asks for a volume it does not find beside itself (another disk, another
  // folder): a set that is not all here is wrapped on request, with a word.
  if (volumes.multiVolume && firstVolume && !volumes.complete())
    fprintf(stderr, "orx sfx: warning: %s is not beside %s: the self-extractor will ask for it "
                    "(and the volumes after it)\n", volumes.missing.c_str(), path.c_str());
  if (volumes.multiVolume && !firstVolume) {
    std::string names;
    // Starts at 1, since the first volume is the archive the message has already named.
    for (size_t k = 1; k < volumes.present.size(); k++) names += (k > 1 ? ", " : "") + volumes.present[k];
    throw UsageError{path + " is the first volume of a multi-volume set" +
                     (names.empty() ? std::string() : " (with " + names + ")") +
                     (volumes.complete() ? std::string() : "; " + volumes.missing + " is missing") +
                     ": a self-extractor carries one volume; make the archive without -v, or "
                     "give --first-volume to wrap this one and ship the others beside it"};
  }
  if (volumes.headersEncrypted && !headerPassword) return volumes;  // nothing more to see without it
  ArchiveListing l = ReadArchiveListing(path, {}, headerPassword ? &*headerPassword : nullptr, false);
  // Tested before the error code, so that a wrong password is named as such and not described as
  // damage.
  if (l.passwordRefused)
    throw UsageError{"cannot wrap " + path + ": the password of its directory is wrong"};
  uint32_t error = l.error;
  if (IsSignatureFailure(error)) error = 0;  // the signature is void behind a program anyway
  if (!l.opened || error) {
    char text[1100];
    // The part behind the last slash. Without a slash, find_last_of gives npos, which plus 1 is 0,
    // so the whole path is the name.
    std::string name = path.substr(path.find_last_of('/') + 1);
    FormatResultMessage(text, sizeof text, l.error, name.c_str());
    throw UsageError{"cannot wrap " + path + ": " + text +
                     (l.cutShort ? " (it ends without its end block: it was cut short)" : "")};
  }
  // A cut-off archive can come through without an error code, as its entries up to the cut may be
  // sound, so it needs this test of its own.
  if (l.cutShort)
    throw UsageError{"cannot wrap " + path + ": it ends without its end block (it was cut short)"};
  // The data too, unless entries are encrypted (their password is not needed to wrap them) or
  // volumes are elsewhere.
  if (!l.info.encrypted && volumes.complete()) {
    // The listing has read headers only. This pass decodes the data, which costs about as much as
    // testing the archive with orx t.
    uint32_t data = TestArchiveData(path, headerPassword);
    if (data) {
      char text[1100];
      std::string name = path.substr(path.find_last_of('/') + 1);
      FormatResultMessage(text, sizeof text, data, name.c_str());
      throw UsageError{"cannot wrap " + path + ": " + text + " (orx t " + path + " names the entry)"};
    }
  }
  return volumes;
}

// Shared by the two ways to an archive: clashes the writer found while packing and those found by
// scanning a given one. It does not return, so the callers need no branch after it.
[[noreturn]] void RefuseCaseClash(const std::pair<std::string, std::string>& names) {
  throw UsageError{"the names " + names.first + " and " + names.second +
                   " differ only in case: on Windows one would replace the other or stop the "
                   "extraction at a replace prompt (--allow-case-clash makes it all the same)"};
}

// Two names of an archive that differ only in case. Archives whose directory cannot be read
// here (encrypted, signed, damaged) are not looked into.
std::optional<std::pair<std::string, std::string>> CaseClashOf(const std::string& archivePath) {
  ScannedArchive a;
  try {
    // A failed scan counts as no clash found. This check is an extra on top of
    // CheckWrappedArchive, and an archive it cannot look into is not refused for that.
    a = ScanArchive(archivePath);
  } catch (const WriterError&) {
    return std::nullopt;
  }
  std::map<std::string, std::string> seen;
  for (const ScannedBlock& b : a.blocks) {
    if (b.kind == ScannedBlock::kOther) continue;
    // The map goes from the folded name to the first spelling seen. With Readme.txt and later
    // README.TXT the second emplace finds the key taken, and the spellings differ, so the pair is
    // returned. The same spelling twice is no clash in case and passes.
    auto [it, fresh] = seen.emplace(FoldNameCase(b.name), b.name);
    if (!fresh && it->second != b.name) return std::make_pair(it->second, b.name);
  }
  return std::nullopt;
}

}  // namespace

int CmdSfx(const Args& args) {
  // Keyed by the names a settings file uses, not by the option names, so that the two sources can
  // be merged key by key.
  std::map<std::string, std::string> set;  // settings given as options
  std::string stub, lang, settingsFile, archivePath;
  int method = 3;
  bool solid = false, noSolid = false, quiet = false, skipUnstorable = false, allowCaseClash = false;
  bool recordPermissions = true;
  bool firstVolume = false;
  uint32_t dictionary = 0;
  bool multimedia = false;
  bool sampleCodec = false, sampleAlways = false, noSampleCodec = false;
  std::vector<std::string> positional;
  std::string iconPath;
  std::map<std::string, std::string> versionInfo;
  std::map<int, std::string> textOverrides;  // --title and --text, the last of each index wins
  PasswordOptions passwords;
  SignArguments signArgs;
  EncodingOptions encoding;
  // Options that do nothing but set one text, mapped to the settings key they fill. The loop tries
  // this table first, so a new option of this kind needs only a line here and a branch for its key
  // where the settings are read.
  const std::map<std::string, std::string> textOptions = {
      {"target", "targetFolder"},         {"run", "runAfter"},
      {"prompt-text", "promptText"},      {"prompt-caption", "promptCaption"},
      {"prompt-style", "promptStyle"},    {"about", "aboutText"},
      {"mode", "mode"},                   {"command-a", "commandA"},
      {"command-b", "commandB"}};
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& a = args[i];
    std::string v;
    bool taken = false;
    for (const auto& [option, key] : textOptions) {
      if (TakeValue(args, i, nullptr, option.c_str(), &v)) {
        set[key] = v;
        taken = true;
        break;
      }
    }
    // An argument the table has taken must not reach the chain below, which would treat it as
    // unknown or as a file name.
    if (taken) continue;
    if (a == "-h" || a == "--help") {
      fputs(kSfxHelp, stdout);
      return 0;
    } else if (TakeValue(args, i, nullptr, "stub", &v)) {
      stub = v;
    } else if (TakeValue(args, i, nullptr, "icon", &v)) {
      iconPath = v;
    } else if (TakeValue(args, i, nullptr, "version-info", &v)) {
      // Split at the first equals sign: ProductName=A=B sets ProductName to A=B. An empty key is
      // refused; an empty value is let through.
      size_t eq = v.find('=');
      if (eq == std::string::npos || eq == 0) throw UsageError{"--version-info takes KEY=VALUE, not " + v};
      versionInfo[v.substr(0, eq)] = v.substr(eq + 1);
    } else if (TakeValue(args, i, nullptr, "lang", &v)) {
      lang = v;
    } else if (TakeValue(args, i, nullptr, "title", &v)) {
      textOverrides[52] = v;
    } else if (TakeValue(args, i, nullptr, "text", &v)) {
      int index;
      std::string value;
      ParseTextOption(v, &index, &value);
      textOverrides[index] = value;
    } else if (TakeValue(args, i, nullptr, "settings", &v)) {
      settingsFile = v;
    } else if (TakeValue(args, i, nullptr, "archive", &v)) {
      archivePath = v;
    } else if (a == "--unattended") {
      set["unattended"] = "1";
    } else if (a == "--offer-overwrite") {
      set["offerOverwrite"] = "1";
    } else if (a.size() == 3 && a[0] == '-' && a[1] == 'm' && a[2] >= '0' && a[2] <= '5') {
      // The digit's distance from the character 0 is the method: -m3 gives 3. The length test
      // keeps longer arguments such as -m35 from matching.
      method = a[2] - '0';
    } else if (a == "-s" || a == "--solid") {
      solid = true;
    } else if (a == "--no-solid") {
      noSolid = true;
    } else if (a == "--multimedia") {
      multimedia = true;
    } else if (a == "--sample-codec" || a == "--sample-codec=always") {
      sampleCodec = true;
      // Each mention sets this anew, so the last form of the option decides whether the codec is
      // forced.
      sampleAlways = a != "--sample-codec";
    } else if (a == "--no-sample-codec") {
      noSampleCodec = true;
    } else if (TakeValue(args, i, nullptr, "dictionary", &v)) {
      dictionary = (uint32_t)ParseSize(v, "dictionary size");
    } else if (a == "-q" || a == "--quiet") {
      quiet = true;
    } else if (a == "--skip-unstorable") {
      skipUnstorable = true;
    } else if (a == "--no-permissions") {
      recordPermissions = false;
    } else if (a == "--allow-case-clash") {
      allowCaseClash = true;
    } else if (a == "--first-volume") {
      firstVolume = true;
    } else if (TakePasswordOption(args, i, &passwords, false)) {
    } else if (TakeSignOption(args, i, &signArgs)) {
    } else if (TakeEncodingOption(args, i, &encoding)) {
    } else if (a == "--") {
      positional.insert(positional.end(), args.begin() + (long)i + 1, args.end());
      break;
    } else if (a.size() > 1 && a[0] == '-') {
      throw UsageError{"unknown option " + a};
    } else {
      positional.push_back(a);
    }
  }
  if (positional.empty()) throw UsageError{"orx sfx needs the name of the self-extractor to make"};
  std::string output = positional[0];
  std::vector<std::string> paths(positional.begin() + 1, positional.end());
  // Both sides are true when neither source was given and both false when both were, so equality
  // means that there is not exactly one source.
  if (archivePath.empty() == paths.empty())
    throw UsageError{"give either --archive ARCHIVE or the files and folders to put in one"};
  // Only an explicit request can fail here. The default for -m5 is set further down, after this
  // and the other checks on contradictions, and never applies to method 0.
  if (sampleCodec && method == 0) throw UsageError{"--sample-codec needs a method 1 to 5"};
  if (sampleCodec && noSampleCodec)
    throw UsageError{"--sample-codec and --no-sample-codec contradict each other"};
  // At -m1 to -m5 the option -s only repeats the default set next. At -m0 that default does not
  // apply, and -s alone makes the archive solid.
  if (solid && noSolid) throw UsageError{"-s and --no-solid contradict each other"};
  // Solid groups unless asked otherwise: smaller, as fast to make and to extract.
  if (!noSolid && method > 0) solid = true;
  // Method 5 has no solid mode: in one stream through the whole archive it cannot be used.
  if (sampleCodec && solid && encoding.solidGroupBytes == 0)
    throw UsageError{"--sample-codec and --solid-group=0 do not go together (method 5 has no "
                     "solid mode)"};
  // -m5: PCM WAV files with the sample codec where that is smaller (on the benchmark corpus's
  // 53 WAV files a fifth smaller than the LZ coder's solid groups, and its 16-bit data decodes
  // as fast as LZ).
  if (method == 5 && !noSampleCodec && !(solid && encoding.solidGroupBytes == 0))
    sampleCodec = true;
  {
    // Collects each file the command will read. The words en, de and fr are no paths when given to
    // --lang, so they are skipped there, but a key or icon file with such a name is still checked:
    // the test compares which variable it is, not just its text.
    std::vector<std::string> inputs = paths;
    for (const std::string* f : {&archivePath, &stub, &lang, &settingsFile, &iconPath, &signArgs.key, &signArgs.cert})
      if (!f->empty() && !(f == &lang && (lang == "en" || lang == "de" || lang == "fr")))
        inputs.push_back(*f);
    RefuseOutputAmongInputs(output, inputs);
  }

  std::optional<SignOptions> sign = ParseSignOptions(signArgs.key, signArgs.cert, signArgs.digest, signArgs.when);
  AskMissingPasswords(&passwords, archivePath.empty());

  // The file's values go in first and the options are written over them, which is what makes an
  // option win. An option counts as text even for a number, so --mode 2 arrives as the text 2.
  std::map<std::string, SettingValue> values;
  if (!settingsFile.empty()) values = ReadSettingsFile(settingsFile);
  for (const auto& [k, v] : set) values[k] = SettingValue{v, false};

  // An output such as setup.exe selects the Windows stub, any other ending the Linux one. The
  // length must exceed 4, so a file called just .exe gets the Linux stub.
  if (stub.empty()) stub = output.size() > 4 && output.substr(output.size() - 4) == ".exe" ? "win32" : "linux";
  fs::path stubPath = (stub == "win32" || stub == "linux") ? FindStub(stub) : fs::path(stub);
  // A second check on the output, because the path of an installed stub is known only now.
  RefuseOutputAmongInputs(output, {stubPath.string()});
  std::vector<uint8_t> stubBytes;
  {
    std::string reason;
    if (!ReadInputFile(stubPath.string(), &stubBytes, &reason))
      throw UsageError{"cannot read the stub " + stubPath.string() + ": " + reason};
  }
  // What the stub is gets decided by its bytes, not by its name or the option. This comes before
  // the branding changes those bytes, and the answer steers the signing check, the target's form
  // and the test for case clashes.
  StubIdentity stubId = IdentifyStub(stubBytes, stubPath.string());
  bool windows = stubId.kind == kStubKindWindows;
  // Applies only when the stub was chosen by name. A stub given as a file may be of either kind.
  if ((stub == "win32" && !windows) || (stub == "linux" && windows))
    throw UsageError{stubPath.string() + " is a " + (windows ? "Windows" : "Linux") +
                     " stub, not the " + stub + " one"};
  if (stubId.signedOnly && !sign)
    throw UsageError{"the stub " + stubPath.string() + " opens only archives signed under its "
                     "root key: without --sign KEY --cert CERT the self-extractor could never "
                     "extract"};
  if (sign) {
    // An empty text means that certificate, signer's key and stub fit together. Finding out here
    // costs little, whereas a mismatch would otherwise show up only when the finished program is
    // started.
    std::string mismatch = CertificateMismatch(stubId, sign->certificate, sign->signer.publicKey.data());
    if (!mismatch.empty())
      throw UsageError{"--cert " + signArgs.cert + " does not fit the stub " + stubPath.string() +
                       ": " + mismatch};
    if (stubId.trustsTestRoot)
      fprintf(stderr, "orx sfx: warning: the stub %s trusts the published TEST root key "
                      "(tests/keys): anyone can make a certificate it accepts, so the signer's "
                      "name it shows proves nothing. Build the stubs with -DORX_ROOT_KEY=FILE.\n",
              stubPath.string().c_str());
  }

  PayloadSettings s;
  // Each setting is a text or a number of a known range; a settings file that gives a text
  // setting as a number (or the other way round) is wrong, not taken as it comes.
  auto text = [&](const std::string& k, const SettingValue& v) {
    if (v.number) throw UsageError{"the setting " + k + " is a text: give it as a string, not " + v.text};
    return Ansi(v.text, k.c_str());
  };
  auto number = [&](const std::string& k, const SettingValue& v, uint32_t max,
                    const char* meaning) -> uint32_t {
    // Compared with the limit while still 64 bits wide. Cut to 32 bits first, 4294967296 would
    // turn into 0 and pass as a valid setting.
    uint64_t n = ParseNumber(v.text, k.c_str());
    if (n > max)
      throw UsageError{"the setting " + k + " is " + v.text + "; it takes " + meaning};
    return (uint32_t)n;
  };
  // Each value ends up in one field of s, and a key that matches none is an error. A mistyped key
  // in a settings file is therefore reported and not lost.
  for (const auto& [k, v] : values) {
    if (k == "mode") s.mode = number(k, v, 2, "0 (standard), 1 (no command texts) or 2 (the two command texts)");
    else if (k == "promptCaption") s.promptCaption = text(k, v);
    else if (k == "promptText") s.promptText = text(k, v);
    else if (k == "promptStyle") {
      // A style can come in three forms: a bare JSON number, one of the three words, or digits as
      // text from an option or an INI file. --prompt-style 1 takes the last branch and means the
      // same as yesno.
      if (v.number) s.promptStyle = number(k, v, 2, "0 (ok), 1 (yesno) or 2 (okcancel)");
      else if (v.text == "ok" || v.text == "yesno" || v.text == "okcancel") s.promptStyle = PromptStyle(v.text);
      else s.promptStyle = number(k, v, 2, "ok, yesno or okcancel (0, 1, 2)");
    }
    else if (k == "aboutText") s.aboutText = text(k, v);
    else if (k == "targetFolder") s.targetFolder = text(k, v);
    else if (k == "runAfter") s.runAfter = text(k, v);
    else if (k == "offerOverwrite") s.offerOverwrite = number(k, v, 1, "0 or 1");
    else if (k == "unattended") s.unattended = number(k, v, 1, "0 or 1");
    else if (k == "commandA") s.commandA = text(k, v);
    else if (k == "commandB") s.commandB = text(k, v);
    else throw UsageError{"unknown setting " + k};
  }
  // The texts have been converted by now, and code page 1252 uses one byte for each character, so
  // size() counts characters. The prompt text is absent from this list because it has a larger
  // limit of its own.
  for (const std::string* t : {&s.promptCaption, &s.aboutText, &s.targetFolder, &s.runAfter,
                               &s.commandA, &s.commandB})
    if ((int)t->size() > kSettingsTextMax)
      throw UsageError{"a setting text is longer than 255 characters: " + t->substr(0, 40) + "..."};
  if ((int)s.promptText.size() > kSettingsPromptMax)
    throw UsageError{"the prompt text is longer than 4095 characters"};

  if (!windows) {
    // A Linux target is a Linux path, which a drive letter or a share name can never begin.
    const std::string& t = s.targetFolder;
    // Both tests look at the text as it was given, before the slashes are turned round below:
    // /opt/app is stored as \opt\app, but a target beginning with // would look like a share name
    // if it were converted first. The cast is needed because isalpha is undefined for negative
    // values.
    bool drive = t.size() >= 2 && t[1] == ':' && isalpha((unsigned char)t[0]);
    bool share = t.compare(0, 2, "\\\\") == 0;
    if (drive || share)
      throw UsageError{"the target " + t + " is a Windows path; the Linux stub takes a folder such "
                       "as /opt/app, ~/app or %Programs%/app"};
    // The stub reads paths in the Windows form: a Linux folder given with '/' is stored with '\'.
    for (char& c : s.targetFolder)
      if (c == '/') c = '\\';
  }
  StubBranding branding;
  branding.versionInfo = versionInfo;
  branding.iconName = iconPath;
  if (!iconPath.empty() && !ReadWholeFile(iconPath, &branding.icon)) throw UsageError{"cannot read " + iconPath};
  if (!iconPath.empty() && branding.icon.empty()) throw UsageError{iconPath + ": not a usable icon file: it is empty"};
  // With neither an icon nor version information the stub's bytes stay exactly as they were read.
  if (!branding.empty()) {
    if (!windows) throw UsageError{"--icon and --version-info brand a Windows stub only"};
    try {
      // Replaces the bytes in place, so everything later, the size in the final message included,
      // refers to the branded stub. A WriterError becomes a UsageError, since the cause lies in
      // the icon or the values given.
      stubBytes = BrandWindowsStub(stubBytes, branding);
    } catch (const WriterError& e) {
      throw UsageError{e.what()};
    }
  }
  // Built before the archive is touched, so a bad text is reported before time goes into packing.
  std::string language = BuildLanguage(lang, textOverrides);

  std::vector<uint8_t> archive;  // an archive given with --archive (checked and read whole)
  // An archive made from the paths stays in the writer's temporary file, which goes with the
  // writer, and is copied from there into the program a piece at a time.
  std::unique_ptr<ArchiveWriter> madeArchive;
  // Filled only for a given archive. For one made here it stays at its default, and the list of
  // later volumes at the end is not printed.
  VolumeSet volumes;
  if (!archivePath.empty()) {
    // A device or a FIFO is refused before the check opens it (which would wait for a writer,
    // or read forever).
    struct stat st;
    // A folder, or a path that stat cannot reach, passes this test and is left to the checks of
    // CheckWrappedArchive.
    if (stat(archivePath.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
      throw UsageError{"cannot read " + archivePath + ": not a regular file"};
    volumes = CheckWrappedArchive(archivePath, passwords.header, firstVolume);
    std::string reason;
    if (!ReadInputFile(archivePath, &archive, &reason))
      throw UsageError{"cannot read " + archivePath + ": " + reason};
  } else {
    WriterOptions options;
    options.solid = solid;
    std::unique_ptr<EntryEncoder> encoder;
    // Method 0 leaves the encoder null, and the entries are stored without compression.
    if (method > 0) encoder = MakeLzEntryEncoder(method, solid, dictionary, multimedia);
    // Takes over the LZ encoder and wraps it. There is one to wrap, because sampleCodec together
    // with method 0 has been refused above.
    if (sampleCodec) encoder = MakeSampleEntryEncoder(std::move(encoder), sampleAlways, solid);
    // A borrowed pointer: the encoder belongs to this block, while the writer lives on until the
    // function ends. All packing must therefore be finished by Close in this same block.
    // Afterwards only the writer's temporary file is used.
    options.encoder = encoder.get();
    ApplyEncodingOptions(encoding, &options);
    options.entryPassword = passwords.entry;
    options.headerPassword = passwords.header;
    options.skipUnstorable = skipUnstorable;
    options.recordPermissions = recordPermissions;
    options.warn = [](const std::string& line) { fprintf(stderr, "orx sfx: %s\n", line.c_str()); };
    // --quiet drops the notes but not the warnings, which go to stderr in either case.
    if (!quiet) options.note = options.warn;
    // The archive is made in a temporary file beside OUTPUT, which goes when the writer does.
    madeArchive = std::make_unique<ArchiveWriter>(output + ".archive", options);
    ArchiveWriter& writer = *madeArchive;
    // All paths are walked before the first entry is added, so a missing path or an error in the
    // walk shows up before any file is packed.
    std::vector<ArchiveWriter::WalkedEntry> walked;
    auto walk = [&](const fs::path& disk, const std::string& stored) {
      std::vector<ArchiveWriter::WalkedEntry> w = writer.WalkPath(disk, stored);
      walked.insert(walked.end(), std::make_move_iterator(w.begin()), std::make_move_iterator(w.end()));
    };
    for (const auto& p : paths) {
      fs::path disk(p);
      if (!fs::exists(disk)) throw UsageError{p + " does not exist"};
      // A folder's contents go to the top of the archive; a file keeps its name.
      walk(disk, fs::is_directory(disk) ? "." : disk.filename().string());
    }
    for (const auto& e : walked) writer.AddWalked(e);
    // Close completes the archive in the temporary file, which is copied further down. It also
    // returns the names that clash in case, so that test can come only after the packing.
    WriterSummary made = writer.Close();
    // The copies held in options are wiped once the archive is complete. The one in
    // passwords.header has to stay, as the signing below still reads it.
    if (options.entryPassword) WipeString(*options.entryPassword);
    if (options.headerPassword) WipeString(*options.headerPassword);
    if (!made.caseClashes.empty() && windows && !allowCaseClash)
      RefuseCaseClash(made.caseClashes[0]);
  }
  if (!archivePath.empty() && windows && !allowCaseClash) {
    auto clash = CaseClashOf(archivePath);
    if (clash) RefuseCaseClash(*clash);
  }
  // The first step that concerns OUTPUT itself, taken after all the checks. Mode 0755 makes the
  // result executable. A return or an exception from here to Commit leaves an earlier OUTPUT in
  // place.
  PendingOutput out(output, 0755, false);
  out.Close();  // written and signed below by its name (Windows replaces no file that is open)
  std::string error;
  // madeArchive is set exactly when the archive came from paths. It is then copied from the
  // writer's file; otherwise the bytes read earlier are used.
  bool written = madeArchive ? WriteSelfExtractorFromFile(stubBytes, language, s, madeArchive->TemporaryPath(),
                                                         out.temporaryPath(), &error)
                             : WriteSelfExtractor(stubBytes, language, s, archive, out.temporaryPath(), &error);
  if (!written) {
    fprintf(stderr, "orx sfx: %s\n", error.c_str());
    return 8;
  }
  // The vector is empty for an archive made here, so the warning concerns only one given with
  // --archive.
  if (!sign && ArchiveIsSigned(archive))
    fprintf(stderr,
            "orx sfx: warning: the archive's signature covers the archive file alone; behind the "
            "program and its texts it no longer verifies (the stub reports error 9009). Sign "
            "the self-extractor with --sign KEY --cert CERT.\n");
  if (sign) {
    // Signing comes after the writing, since the signature covers the whole program, and before
    // Commit, so a failure does not put an unsigned file in place. The password goes along for an
    // archive whose directory is encrypted.
    sign->headerPassword = passwords.header;
    SignArchiveFile(out.temporaryPath(), *sign);
  }
  out.Commit();
  // Printed after Commit, when OUTPUT has its final name and size. The writer is still alive here,
  // so its temporary file can still be measured.
  if (!quiet)
    printf("%s: %zu bytes (stub %zu, archive %zu)\n", output.c_str(), (size_t)fs::file_size(output),
           stubBytes.size(), madeArchive ? (size_t)fs::file_size(madeArchive->TemporaryPath()) : archive.size());
  if (!quiet && volumes.present.size() > 1) {
    printf("It reads the later volumes from beside itself, under its own name:\n");
    // Shows how each later volume must be renamed, starting at 1 because the first is now inside
    // the program. For setup.exe, volume 1 becomes setup.001.
    for (size_t k = 1; k < volumes.present.size(); k++)
      printf("  %s -> %s\n", volumes.present[k].c_str(), VolumeName(output, (unsigned)k).c_str());
  }
  return 0;
}
