// Selecting entries by masks.
#include <gtest/gtest.h>

#include "archive/wildcard.h"
#include "tests/archive/archive_bytes.h"

using namespace testbytes;

namespace {

// Tests selection from the bottom up: the bare pattern matcher on upper-case text, then MatchEntry
// on stored names with include and exclude lists, then the lists that hold masks and entries.
// Masks are given in upper case and names in lower case, so the MatchEntry cases also show that
// case is ignored.
TEST(WildcardMatch, Table) {
  struct Case {
    const char* text;
    const char* pattern;
    int match;
  } cases[] = {
      {"", "*", 1},          {"", "*.*", 1},         {"NODOT", "*.*", 1},
      {"", "", 1},           {"A", "", 0},           {"", "A", 0},
      {"ABX", "A?X", 1},     {"AX", "A?X", 0},       {"ABX", "*X", 1},
      {"X", "*X", 1},        {"XA", "*X", 0},        {"A.B.TXT", "*.TXT", 1},
      {"A.TXT.B", "*.TXT", 0}, {"ABC", "A*", 1},     {"A", "A*", 1},
      {"A*B", "A**B", 1},    {"AXB", "A**B", 0},     {"AB", "*?", 1},
      {"A", "A*.*", 1},      {"A.B", "?.?", 1},      {"AB", "?.?", 0},
  };
  // The less obvious rows: "*.*" also takes names without a dot, "A**B" matches a literal star and
  // so not "AXB", and "*.TXT" must try later dots to accept "A.B.TXT".
  for (const Case& c : cases)
    EXPECT_EQ(WildcardMatch(c.text, c.pattern), c.match) << c.text << " vs " << c.pattern;
}

// A mask without a folder reaches into subfolders when it is "*.TXT", but the plain name "A.TXT"
// matches only at the top. "SUB\*.*" covers everything below sub, though not a sub inside another
// folder.
TEST(MatchEntry, MasksAgainstStoredNames) {
  struct Case {
    const char* name;
    const char* mask;
    int selected;
  } cases[] = {
      {"a.txt", "*.*", 1},           {"dir\\sub\\noext", "*.*", 1},
      {"a.txt", "/", 0},             {"dir\\a.txt", "/", 0},
      {"abx", "A?X", 1},             {"ax", "A?X", 0},
      {"abx", "*X", 1},              {"x", "*X", 1},
      {"a.b.txt", "*.TXT", 1},       {"deep\\dir\\a.b.txt", "*.TXT", 1},
      {"dir\\a.txt", "DIR\\A.TXT", 1}, {"dir\\sub\\a.txt", "DIR\\A.TXT", 0},
      {"a.txt", "DIR\\A.TXT", 0},    {"a.txt", "A.TXT", 1},
      {"dir\\a.txt", "A.TXT", 0},    {"sub\\deep\\f", "SUB\\*.*", 1},
      {"sub\\f", "SUB\\*.*", 1},     {"other\\sub\\f", "SUB\\*.*", 0},
      {"dir\\a.txt", "C:\\DIR\\A.TXT", 1},  // the mask's root does not count
  };
  ArchiveReader reader;
  for (const Case& c : cases) {
    ItemList* include = reader.CreateList(kListMasks);
    reader.AddMask(include, c.mask);
    char name[kPathSize];
    EntryInfo e;
    // Ties the entry to the caller's buffer, so text copied into name afterwards is what gets
    // matched.
    InitEntryInfo(&e, name);
    CopyText(name, c.name, kPathSize);
    EXPECT_EQ(reader.MatchEntry(&e, include, nullptr), c.selected) << c.name << " vs " << c.mask;
    reader.DestroyList(include);
  }
  EXPECT_EQ(reader.GetError(), 0u);
}

TEST(MatchEntry, ExcludeListAndEmptyList) {
  ArchiveReader reader;
  ItemList* include = reader.CreateList(kListMasks);
  ItemList* exclude = reader.CreateList(kListMasks);
  ItemList* empty = reader.CreateList(kListMasks);
  reader.AddMask(include, "*.*");
  reader.AddMask(exclude, "*.TMP");
  char name[kPathSize];
  EntryInfo e;
  InitEntryInfo(&e, name);
  CopyText(name, "dir\\x.tmp", kPathSize);
  // An exclude match overrides an include match, and a null exclude list excludes nothing.
  EXPECT_EQ(reader.MatchEntry(&e, include, exclude), 0);
  EXPECT_EQ(reader.MatchEntry(&e, include, nullptr), 1);
  // An empty include list selects nothing; it does not mean all entries.
  EXPECT_EQ(reader.MatchEntry(&e, empty, nullptr), 0);
  CopyText(name, "dir\\x.txt", kPathSize);
  EXPECT_EQ(reader.MatchEntry(&e, include, exclude), 1);
  reader.DestroyList(include);
  reader.DestroyList(exclude);
  reader.DestroyList(empty);
}

TEST(Lists, KindsOrderAndOwnership) {
  ArchiveReader reader;
  EXPECT_EQ(reader.CreateList(2), nullptr);
  EXPECT_EQ(reader.GetError(), kErrorBadOption);
  reader.state.errorCode = 0;
  ItemList* entries = reader.CreateList(kListEntries);
  char name[kPathSize];
  EntryInfo e;
  InitEntryInfo(&e, name);
  // Deliberately unsorted, to show that the list keeps the order of insertion.
  for (const char* n : {"c", "a", "b"}) {
    CopyText(name, n, kPathSize);
    // Must come from the heap, since the list takes the pointer over and releases it in
    // DestroyList. Four bytes hold three characters and the terminator, which commentLength leaves
    // out.
    e.commentText = (char*)malloc(4);
    memcpy(e.commentText, "cmt", 4);
    e.commentLength = 3;
    ASSERT_EQ(reader.AddEntry(entries, &e), 1);
    EXPECT_EQ(e.commentText, nullptr);  // the copy took the comment over
  }
  CopyText(name, "changed", kPathSize);  // the copies own their names
  std::string order;
  for (ListNode* n = entries->head; n; n = n->next) order += EntryAt(n)->name;
  EXPECT_EQ(order, "cab");
  EXPECT_EQ(entries->count, 3u);
  EXPECT_STREQ(EntryAt(entries->tail)->info.commentText, "cmt");
  reader.DestroyList(entries);  // releases names and comments (checked under ASan)
}

}  // namespace
