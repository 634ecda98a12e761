// Folder times for orx x. Writing a file into a folder changes the folder's time, so the times
// stored for folders are set once everything is extracted, deepest folders first.
#pragma once

#include <string>
#include <utility>
#include <vector>

class FolderTimes {
 public:
  // Notes an entry as extracted to outPath (the reader's form); folders are remembered.
  void Note(const char* storedName, const char* outPath);
  // Sets the noted folders' times from the archive's directory (read again, with the header
  // password in force, when its directory is encrypted).
  void Apply(const std::string& nativeArchivePath, const std::string& headerPassword);

 private:
  std::vector<std::pair<std::string, std::string>> folders_;  // stored name, native path
};
