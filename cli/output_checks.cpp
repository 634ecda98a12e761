#include "cli/output_checks.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>

#include "cli/options.h"

void RefuseOutputAmongInputs(const std::string& output, const std::vector<std::string>& inputs) {
  struct stat out;
  if (stat(output.c_str(), &out) != 0) return;
  // The folders that hold the output, up to the root.
  std::vector<struct stat> holders;
  char real[PATH_MAX];
  if (realpath(output.c_str(), real)) {
    std::filesystem::path p = std::filesystem::path(real).parent_path();
    for (;;) {
      struct stat st;
      if (stat(p.string().c_str(), &st) == 0) holders.push_back(st);
      if (p == p.root_path() || p.empty()) break;
      p = p.parent_path();
    }
  }
  for (const std::string& input : inputs) {
    struct stat in;
    if (stat(input.c_str(), &in) != 0) continue;  // reported when it is read
    if (in.st_dev == out.st_dev && in.st_ino == out.st_ino)
      throw UsageError{output + " is also an input (" + input +
                       "); writing it would destroy what is to be read"};
    if (!S_ISDIR(in.st_mode)) continue;
    for (const struct stat& h : holders)
      if (h.st_dev == in.st_dev && h.st_ino == in.st_ino)
        throw UsageError{output + " lies inside the folder " + input +
                         " that is being archived; write it elsewhere"};
  }
}
