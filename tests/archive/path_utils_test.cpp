// The path helpers every path of the system goes through.
#include "archive/path_utils.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs a helper that edits its argument in place. The text is copied into a buffer of kPathSize
// first, because a literal may not be written to and the helpers may lengthen the path. The
// returned string is built before the buffer goes out of scope.
std::string Apply(void (*f)(char*), const char* in) {
  char buf[kPathSize];
  CopyText(buf, in, sizeof buf);
  f(buf);
  return buf;
}

// out is left uninitialised on purpose: a helper has to write a terminated string even when the
// path has no such part, otherwise the comparison reads garbage.
std::string Part(void (*f)(const char*, char*), const char* in) {
  char out[kPathSize];
  f(in, out);
  return out;
}

TEST(PathUtils, TrailingBackslash) {
  // An empty path stays empty, since a lone backslash would turn it into the root of the current
  // drive.
  EXPECT_EQ("", Apply(AddTrailingBackslash, ""));
  EXPECT_EQ("C:\\dir\\", Apply(AddTrailingBackslash, "C:\\dir"));
  EXPECT_EQ("C:\\dir\\", Apply(AddTrailingBackslash, "C:\\dir\\"));
  EXPECT_EQ("C:\\", Apply(RemoveTrailingBackslash, "C:\\"));
  EXPECT_EQ("C:\\dir", Apply(RemoveTrailingBackslash, "C:\\dir\\"));
  EXPECT_EQ("\\a\\", Apply(RemoveTrailingBackslash, "\\a\\"));  // under 4 characters
  std::string full(271, 'x');  // the buffer is full: no room for the separator
  EXPECT_EQ(full, Apply(AddTrailingBackslash, full.c_str()));
  // 270 characters, the separator and the NUL fill the 272 bytes exactly.
  std::string almost(270, 'x');
  EXPECT_EQ(almost + "\\", Apply(AddTrailingBackslash, almost.c_str()));
}

TEST(PathUtils, Extensions) {
  char buf[kPathSize];
  struct Case {
    const char* path;
    const char* ext;
    const char* want;
  } cases[] = {
      {"setup.exe", ".001", "setup.001"},
      {"setup", ".001", "setup.001"},
      {"a.b.c", "", "a.b"},
      {"dir.x\\file", ".1", "dir.x\\file.1"},  // a '.' in a folder name is no extension
  };
  // The extension starts at the last '.', so a.b.c with an empty replacement loses only ".c".
  for (const Case& c : cases) {
    CopyText(buf, c.path, sizeof buf);
    ReplaceExtension(buf, c.ext);
    EXPECT_STREQ(c.want, buf) << c.path;
  }
  EXPECT_EQ(nullptr, FindExtension("noext"));
}

TEST(PathUtils, NameAndDirectoryParts) {
  struct Case {
    const char* path;
    const char* name;
    const char* dir;
  } cases[] = {
      {"C:\\dir\\a.txt", "a.txt", "C:\\dir\\"},
      {"C:a.txt", "a.txt", "C:"},
      {"a.txt", "a.txt", ""},
      {"\\\\srv\\share\\x", "x", "\\\\srv\\share\\"},
      {"dir\\", "", "dir\\"},
  };
  // In each row the directory followed by the name gives the path back, so nothing is lost at the
  // split, which falls behind the last backslash or the drive's colon.
  for (const Case& c : cases) {
    EXPECT_EQ(c.name, Part(FileNamePart, c.path)) << c.path;
    EXPECT_EQ(c.dir, Part(DirectoryPart, c.path)) << c.path;
  }
}

TEST(PathUtils, Roots) {
  struct Case {
    const char* path;
    int isRoot;
    const char* root;
    const char* stripped;
  } cases[] = {
      {"C:\\", 1, "C:\\", ""},
      {"\\", 1, "\\", ""},
      {"\\\\srv", 1, "\\\\srv", ""},
      {"\\\\srv\\share", 1, "\\\\srv\\share", ""},
      {"\\\\srv\\share\\", 0, "\\\\srv\\share", "\\"},
      {"\\\\srv\\share\\dir", 0, "\\\\srv\\share", "\\dir"},
      {"C:\\dir\\a", 0, "C:\\", "dir\\a"},
      {"\\dir\\a", 0, "\\", "dir\\a"},
      {"\\\\srv\\share\\dir\\a", 0, "\\\\srv\\share", "\\dir\\a"},
      {"dir\\a", 0, "", "dir\\a"},
  };
  // Root plus stripped part also gives the path back. A drive root includes its backslash but a
  // share root does not, which is why stripping \\srv\share\dir leaves \dir.
  for (const Case& c : cases) {
    EXPECT_EQ(c.isRoot, IsRoot(c.path)) << c.path;
    char root[kPathSize];
    EXPECT_EQ(c.root[0] != 0, GetRoot(c.path, root) == 1) << c.path;
    EXPECT_STREQ(c.root, root) << c.path;
    EXPECT_EQ(c.stripped, Part(StripRoot, c.path)) << c.path;
  }
}

TEST(PathUtils, RemoveLastComponent) {
  struct Case {
    const char* path;
    // 1 when the path was shortened, 0 when it was left as it is.
    int result;
    const char* want;
  } cases[] = {
      {"C:\\a\\b", 1, "C:\\a"}, {"C:\\a", 1, "C:\\"},  {"C:\\", 0, "C:\\"}, {"C:a", 1, "C:"},
      {"\\a", 1, "\\"},         {"\\", 0, "\\"},       {"\\\\srv", 1, "\\\\"}, {"a", 0, "a"},
      {"a\\b", 1, "a"},         {"C:\\a\\", 1, "C:\\a"},
  };
  for (const Case& c : cases) {
    char buf[kPathSize];
    CopyText(buf, c.path, sizeof buf);
    EXPECT_EQ(c.result, RemoveLastComponent(buf)) << c.path;
    EXPECT_STREQ(c.want, buf) << c.path;
  }
}

TEST(PathUtils, NthBackslash) {
  uint32_t found = 0;
  // Positions count from 0: the backslashes of C:\a\b are at 2 and 4, and its length is 6.
  EXPECT_EQ(2u, NthBackslash("C:\\a\\b", 1, &found));
  EXPECT_EQ(1u, found);
  EXPECT_EQ(4u, NthBackslash("C:\\a\\b", 2, &found));
  EXPECT_EQ(6u, NthBackslash("C:\\a\\b", 3, &found));  // fewer: the length and the count
  EXPECT_EQ(2u, found);
}

}  // namespace
