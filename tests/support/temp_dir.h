// A private folder for one test, removed with everything in it when the test ends.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "orx-test-XXXXXX").string();
    // mkdtemp writes the final name over the X characters, so it needs a writable buffer ending in
    // a zero byte.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    path_ = mkdtemp(buf.data());
  }
  ~TempDir() {
    // The error_code overloads keep a file system error from throwing out of the destructor. A
    // folder gets its permissions before the iterator steps on into it.
    std::error_code ec;
    // Read-only files and folders must not keep their contents alive.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  // A copy would remove the same folder a second time, while the other object still uses it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // A name that starts with '/' replaces the folder instead of being placed below it, as
  // std::filesystem joins paths.
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  // The same path in the system's inner form ('\' separators).
  std::string Inner(const std::string& name = "") const {
    // Joining an empty name would add a separator at the end, so that case takes the bare path.
    std::string s = name.empty() ? path_.string() : (path_ / name).string();
    for (char& c : s)
      if (c == '/') c = '\\';
    return s;
  }

 private:
  std::filesystem::path path_;
};

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
}

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

// A file that cannot be opened gives an empty string.
inline std::string ReadText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline std::string ToInner(std::string s) {
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}
