/*
 * Reads language texts from a file or an option, checks each against what the stub will pass to
 * it, and writes the finished section. ParseLanguageFile splits the lines and sends each value
 * through LanguageValueProblem, which picks the printf check, the message check or the general
 * checks alone by the text's index. CompleteLanguage then fills the gaps from a fallback, and
 * LanguageSectionText expects that to have happened, since it writes all texts whether given or
 * not. Problems travel as strings, empty for none, until the parser turns them into a UsageError
 * with source and line.
 */
#include "cli/language_section.h"

#include <map>

#include "cli/options.h"

namespace {

constexpr size_t kValueMax = 2046;  // the stub reads at most this much of a value

// The texts the stub formats and what it passes, in order: 's' a text, 'n' a 32-bit number
// (%u %d), 'N' a long number (%lu %ld). Texts not listed are shown as they are. The stub checks
// the same texts when it loads them (shell/language_table.cpp) and does not start over one that
// asks for more: every text it checks must be here.
struct PrintfUse {
  // A text belongs in at most one of the two tables: LanguageValueProblem returns at the first
  // match and looks in this one first.
  LanguageString index;
  const char* args;
};
const PrintfUse kPrintfUses[] = {
    {kLangRunAfterOption, "s"},
    {kLangEntriesDone, "sN"},
    {kLangEntryPassword, "s"},
    {kLangHeaderPassword, "s"},
    {kLangInsertDisk, "ns"},
    {kLangInsertLastDisk, "s"},
    {kLangSignatureValid, "ssss"},
    {kLangRunAfterFailed, "s"},
    {kLangOtherError, "ns"},
    {kLangSummary, "NNN"},
    {kLangMainTitle, "s"},
    {kLangExtracting, "sN"},
    {kLangTesting, "sN"},
    {kLangTargetFolder, "s"},
    {kLangOverwriteSetting, "s"},
    {kLangRunAfterSetting, "s"},
    {kLangReplaceQuestion, "s"},
    {kLangExistingFile, "s"},
    {kLangArchivedFile, "s"},
    {kLangEntryPasswordPrompt, "s"},
    {kLangHeaderPasswordPrompt, "s"},
    {kLangNewDiskFolder, "s"},
};
// Texts put together by message formatting: %1 .. %count; the number among them ("%3!d!")
// must keep its conversion.
struct MessageUse {
  LanguageString index;
  int count;
  int number;  // the argument that is a number, 0 for none
};
const MessageUse kMessageUses[] = {
    {kLangFileExists, 1, 0}, {kLangSizeInBytes, 3, 3}, {kLangSizeInKilobytes, 3, 3}};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Strips spaces and tabs only; a text of nothing else becomes empty.
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// The value as the stub's reader returns it: a value wrapped whole in double quotes loses them.
std::string Unquoted(const std::string& v) {
  // The size test keeps a lone quote from counting as both ends. One pair is removed at most, and
  // a value of just two quotes becomes empty, which LanguageValueProblem refuses.
  return v.size() >= 2 && v.front() == '"' && v.back() == '"' ? v.substr(1, v.size() - 2) : v;
}

// Collects the kinds of the placeholders in v and accepts them when they are a prefix of args. For
// "sN", "%s" alone passes and "%s %lu" passes, but "%s %u" gives "sn" and "%s %lu %s" gives "sNs",
// and both are refused.
std::string PrintfProblem(const std::string& v, const char* args) {
  std::string expected = args, found;
  for (size_t i = 0; i < v.size(); i++) {
    if (v[i] != '%') continue;
    // start stays on the percent sign so that the error can quote the whole placeholder; i moves
    // on through flags, width and length to the conversion letter.
    size_t start = i++;
    if (i < v.size() && v[i] == '%') continue;
    while (i < v.size() && (v[i] == '-' || v[i] == '0')) i++;
    while (i < v.size() && IsDigit(v[i])) i++;
    bool isLong = i < v.size() && v[i] == 'l';
    if (isLong) i++;
    // A text that ends inside a placeholder gives c = 0, which leaves kind at 0 and is reported as
    // unknown.
    char c = i < v.size() ? v[i] : 0;
    char kind = 0;
    if (c == 's' && !isLong) kind = 's';
    else if (c == 'd' || c == 'i' || c == 'u' || c == 'x' || c == 'X') kind = isLong ? 'N' : 'n';
    std::string spelled = v.substr(start, i - start + (c ? 1 : 0));
    if (!kind)
      return "the placeholder \"" + spelled +
             "\" is not one the stub knows (%s, %u, %d, %lu, %ld, %% for a percent sign)";
    found += kind;
    // Stops at the first mismatch or surplus placeholder. That one stays in found, so the
    // comparison below fails and the message shows how far the text got.
    if (found.size() > expected.size() || found.back() != expected[found.size() - 1])
      break;
  }
  if (expected.compare(0, found.size(), found) == 0) return "";
  auto describe = [](const std::string& kinds) {
    std::string out;
    for (char k : kinds) {
      if (!out.empty()) out += ", ";
      out += k == 's' ? "%s" : k == 'n' ? "%u" : "%lu";
    }
    return out.empty() ? std::string("none") : out;
  };
  return "its placeholders must be, in this order, " + describe(expected) +
         " (or the first of them), as the stub passes them; it has " + describe(found);
}

// Checks the numbered arguments, which may come in any order, repeat or be absent, unlike the
// printf placeholders. With count 3 and number 3, "%1 %3!d!" passes, "%3" fails for its missing
// conversion and "%4" names an argument too many.
std::string MessageProblem(const std::string& v, const MessageUse& use) {
  for (size_t i = 0; i < v.size(); i++) {
    if (v[i] != '%') continue;
    if (++i >= v.size()) return "it ends with a lone '%' (write %% for a percent sign)";
    if (!IsDigit(v[i])) continue;  // %% %n %. %! stand for characters
    int n = v[i] - '0';
    // At most two digits belong to the number, so "%12" is argument 12 and not argument 1 followed
    // by a 2.
    if (i + 1 < v.size() && IsDigit(v[i + 1])) n = n * 10 + (v[++i] - '0');
    std::string conversion;
    if (i + 1 < v.size() && v[i + 1] == '!') {
      size_t end = v.find('!', i + 2);
      if (end == std::string::npos) return "a %N!...! placeholder is not closed";
      conversion = v.substr(i + 2, end - i - 2);
      // Moves to the closing '!' so that the conversion is not scanned again as text.
      i = end;
    }
    if (n == 0) continue;  // %0 ends the text
    if (n > use.count)
      return "it names argument %" + std::to_string(n) + "; the stub passes %1" +
             (use.count > 1 ? " to %" + std::to_string(use.count) : std::string());
    bool number = n == use.number;
    // A text argument may be bare or written with !s!; the number has to carry !d!, as without it
    // the value would be taken for a text.
    if (number ? conversion != "d" : !(conversion.empty() || conversion == "s"))
      return "argument %" + std::to_string(n) + " must be written " +
             (number ? "%" + std::to_string(n) + "!d! (a number)" : "%" + std::to_string(n) + " (a text)");
  }
  return "";
}

[[noreturn]] void LineError(const std::string& source, int line, const std::string& what) {
  throw UsageError{source + ":" + std::to_string(line) + ": " + what};
}

}  // namespace

// Length and emptiness are judged without the outer quotes, as the stub sees the value. An index
// found in neither table gets only the general checks.
std::string LanguageValueProblem(int index, const std::string& written) {
  std::string v = Unquoted(written);
  if (v.empty()) return "the text is empty";
  if (v.size() > kValueMax)
    return "the text has " + std::to_string(v.size()) + " characters, the stub reads at most " +
           std::to_string(kValueMax);
  for (char c : v) {
    if (c == '\r' || c == '\n') return "a line break inside a text is written \\n";
    // The cast matters where char is signed: code page 1252 letters from 0x80 up would otherwise
    // be negative and count as control characters.
    if ((unsigned char)c < 0x20 && c != '\t') return "it holds a control character";
  }
  for (const PrintfUse& u : kPrintfUses)
    if (u.index == index) return PrintfProblem(v, u.args);
  for (const MessageUse& u : kMessageUses)
    if (u.index == index) return MessageProblem(v, u);
  return "";
}

LanguageTexts ParseLanguageFile(const std::string& text, const std::string& source) {
  LanguageTexts t;
  std::array<int, kLangStringCount> lineOf{};
  enum { kNone, kDescription, kData, kOther } section = kNone;
  bool named = false;
  int lineNumber = 0;
  size_t pos = 0;
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;  // a byte order mark
  if (text.compare(0, 2, "\xFF\xFE") == 0 || text.compare(0, 2, "\xFE\xFF") == 0)
    throw UsageError{source + ": the file is UTF-16; save it as UTF-8 or in code page 1252"};
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    // Past the last line this exceeds text.size(), which ends the loop even when the file has no
    // final line break.
    pos = end + 1;
    // Counted before blank lines and comments are skipped, so that error messages give the line an
    // editor shows.
    lineNumber++;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line = Trim(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      // A line of just "[" fails here too, so the substr below always has at least two characters
      // to work on.
      if (line.back() != ']') LineError(source, lineNumber, "a section line must end with ']'");
      std::string name = Trim(line.substr(1, line.size() - 2));
      for (char& c : name) c = (char)tolower((unsigned char)c);
      section = name == "description" ? kDescription : name == "data" ? kData : kOther;
      continue;
    }
    // The first '=' separates key and value; later ones belong to the value.
    size_t eq = line.find('=');
    if (eq == std::string::npos)
      LineError(source, lineNumber, "expected KEY = VALUE, a [section] or a comment");
    if (section == kNone) LineError(source, lineNumber, "a text before the first [section]");
    std::string key = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
    if (section == kOther) continue;  // the stub reads no other section
    if (section == kDescription) {
      if (key != "0") continue;
      // Index -1 is no text's number, so the name gets the general checks without any placeholder
      // rule.
      std::string problem = LanguageValueProblem(-1, value);
      if (!problem.empty()) LineError(source, lineNumber, "the language's name: " + problem);
      // The first name wins; later ones are still checked but not stored.
      if (!named) t.name = value;
      named = true;
      continue;
    }
    // Three digits at most keep stoi from overflowing and still let "100" reach the clearer
    // message that there is no such text.
    bool decimal = !key.empty() && key.size() <= 3;
    for (char c : key) decimal = decimal && IsDigit(c);
    if (!decimal || (key.size() > 1 && key[0] == '0'))
      LineError(source, lineNumber,
                "\"" + key + "\" is not a text number (0 to 73, decimal, no leading zeros)");
    int index = std::stoi(key);
    if (index >= kLangStringCount)
      LineError(source, lineNumber, "there is no text " + key + " (the texts are 0 to 73)");
    if (t.given[index])
      LineError(source, lineNumber,
                "text " + key + " is given twice (first on line " + std::to_string(lineOf[index]) + ")");
    std::string problem = LanguageValueProblem(index, value);
    if (!problem.empty()) LineError(source, lineNumber, "text " + key + ": " + problem);
    // Stored with its quotes and escapes, because the stub's reader takes them off; the checks
    // worked on an unquoted copy.
    t.text[index] = value;
    t.given[index] = true;
    lineOf[index] = lineNumber;
  }
  return t;
}

// Splits at the first '=', so "7=a=b" gives index 7 and value "a=b". The value is not checked
// here, and the outputs are set only when the number is valid.
void ParseTextOption(const std::string& option, int* index, std::string* value) {
  size_t eq = option.find('=');
  std::string key = option.substr(0, eq);
  bool decimal = eq != std::string::npos && !key.empty() && key.size() <= 2 &&
                 (key.size() == 1 || key[0] != '0');
  for (char c : key) decimal = decimal && IsDigit(c);
  // The order matters: stoi runs only once the key is known to be one or two digits, so it cannot
  // throw.
  if (!decimal || std::stoi(key) >= kLangStringCount)
    throw UsageError{"--text takes N=VALUE with N from 0 to 73, not \"" + option + "\""};
  *index = std::stoi(key);
  *value = option.substr(eq + 1);
}

// Works on its own copy of texts and appends to filled in ascending order, the order IndexRanges
// needs. The language's name is not filled from the fallback.
LanguageTexts CompleteLanguage(LanguageTexts texts, const LanguageTexts& fallback,
                               std::vector<int>* filled) {
  for (int i = 0; i < kLangStringCount; i++) {
    if (texts.given[i]) continue;
    texts.text[i] = fallback.text[i];
    texts.given[i] = true;
    filled->push_back(i);
  }
  return texts;
}

// Joins runs of consecutive numbers: 0, 1, 2, 5 becomes "0-2, 5". The indices have to be ascending
// for runs to be found, and an empty list gives an empty string.
std::string IndexRanges(const std::vector<int>& indices) {
  std::string out;
  for (size_t i = 0; i < indices.size();) {
    size_t j = i;
    while (j + 1 < indices.size() && indices[j + 1] == indices[j] + 1) j++;
    if (!out.empty()) out += ", ";
    out += std::to_string(indices[i]);
    if (j > i) out += "-" + std::to_string(indices[j]);
    i = j + 1;
  }
  return out;
}

std::string LanguageSectionText(const LanguageTexts& t) {
  std::string out = "[description]\r\n0 = " + t.name + "\r\n\r\n[data]\r\n";
  for (int i = 0; i < kLangStringCount; i++) out += std::to_string(i) + " = " + t.text[i] + "\r\n";
  return out;
}
