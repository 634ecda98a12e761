// Trees of files for the orx tests of the writing side, made in the test's folder.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/orx_cli.h"
#include "tests/support/stand_in_stub.h"

class TreeCliTest : public OrxCliTest {
 protected:
  // stub.elf: a stand-in for the Linux stub (tests/support/stand_in_stub.h).
  void SetUp() override {
    OrxCliTest::SetUp();
    Put("stub.elf", StandInStub(kStubKindLinux));
  }
  // Writes a file (its folders are made as needed); name is relative to the test's folder.
  void Put(const std::string& name, const std::string& data) {
    std::filesystem::path p = Path(name);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << data;
  }
  void MakeDir(const std::string& name) { std::filesystem::create_directories(Path(name)); }
  bool Exists(const std::string& name) const {
    struct stat st;
    return lstat(Path(name).c_str(), &st) == 0;
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // The temporary files of interrupted or failed writes anywhere below the test's folder.
  std::vector<std::string> Temporaries() const {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_))
      if (e.path().filename().string().find(".orx-tmp-") != std::string::npos)
        found.push_back(e.path().string());
    return found;
  }
  // True when the listing of orx l names an entry (as the listing prints it, '\' separated).
  bool Lists(const std::string& listing, const std::string& name) const {
    return listing.find(" " + name + "\n") != std::string::npos;
  }
};
