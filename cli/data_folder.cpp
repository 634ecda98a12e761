#include "cli/data_folder.h"

#include <unistd.h>

#include "cli/options.h"

namespace fs = std::filesystem;

namespace {

fs::path ProgramFolder() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return fs::current_path();
  buf[n] = 0;
  return fs::path(buf).parent_path();
}

}  // namespace

fs::path DataFolder() { return ProgramFolder().parent_path() / "lib" / "orvex"; }

fs::path FindDataFile(const std::string& name, const std::string& what) {
  for (const fs::path& p : {ProgramFolder() / name, DataFolder() / name})
    if (fs::is_regular_file(p)) return p;
  throw UsageError{what + " (" + name + ") is neither beside orx nor in " + DataFolder().string()};
}
