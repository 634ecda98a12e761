// The names an archive being written holds so far, and where each came from: what tells a file
// reached twice under one name (added once) from two different files under one name (an
// error), and names that differ only in case (a warning: on Windows one would replace the
// other).
#pragma once

#include <stdint.h>

#include <map>
#include <string>

class NameRegistry {
 public:
  struct Source {
    std::string path;  // the disk path, or "" for entries given in memory or copied
    bool directory = false;
    uint64_t device = 0, inode = 0;
  };
  // Records name (UTF-8, cleaned, '\' separated). False when the same file, or a folder, was
  // recorded under it already; throws WriterError naming both when a different one was. An
  // earlier name that differs from it only in case goes to *caseTwin (else it is cleared).
  bool Add(const std::string& name, const Source& source, std::string* caseTwin);
  bool Has(const std::string& name) const { return names_.count(name) != 0; }

 private:
  std::map<std::string, Source> names_;
  std::map<std::string, std::string> folded_;  // case-folded name -> the name added
};
