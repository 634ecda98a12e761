#include "writer/tree_walk.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "archive/block_format.h"
#include "platform/platform.h"
#include "writer/dos_date_time.h"
#include "writer/entry_names.h"
#include "writer/writer_error.h"
#include "writer/writer_options.h"

namespace fs = std::filesystem;

namespace {

std::string Resolved(const fs::path& p, int* error) {
  char* r = realpath(p.string().c_str(), nullptr);
  if (!r) {
    *error = errno;
    return std::string();
  }
  std::string out = r;
  free(r);
  return out;
}

bool Inside(const std::string& path, const std::string& root) {
  if (root == "/") return true;
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          path[root.size()] == '/');
}

// One walk from one path on the command line: the tree it stays in and the folders it is inside
// of, to tell links that lead out of the tree or into a loop.
class TreeWalk {
 public:
  TreeWalk(const WriterOptions& options,
           const std::function<bool(const fs::path&)>& isOwnVolume,
           std::vector<std::string>* skipped)
      : options_(options), isOwnVolume_(isOwnVolume), skipped_(skipped) {}

  void Walk(const fs::path& diskPath, const std::string& clean, bool top,
            std::vector<WalkedEntry>* out);

 private:
  bool IsOpen(const struct stat& st) const {
    for (const auto& [device, inode] : open_)
      if (device == (uint64_t)st.st_dev && inode == (uint64_t)st.st_ino) return true;
    return false;
  }
  // A symbolic link met inside a folder: true when the walk follows it.
  bool FollowLink(const fs::path& link);
  void Warn(const std::string& line) {
    if (options_.warn) options_.warn(line);
  }

  const WriterOptions& options_;
  const std::function<bool(const fs::path&)>& isOwnVolume_;
  std::vector<std::string>* skipped_;
  std::string root_;  // the folder given, as the system resolves it (no links)
  std::vector<std::pair<uint64_t, uint64_t>> open_;  // device, inode of the folders being walked
};

bool TreeWalk::FollowLink(const fs::path& link) {
  char target[4096];
  ssize_t n = readlink(link.string().c_str(), target, sizeof target - 1);
  target[n < 0 ? 0 : n] = 0;
  std::string line = "symbolic link " + link.string() + " -> " + target;
  int error = 0;
  std::string resolved = Resolved(link, &error);
  struct stat st;
  std::string why;
  if (resolved.empty()) {
    why = error == ELOOP    ? std::string("a loop of links")
          : error == ENOENT ? std::string("it points nowhere")
                            : std::string("cannot follow it: ") + strerror(error);
  } else if (!Inside(resolved, root_)) {
    why = "it points outside " + root_;
  } else if (stat(link.string().c_str(), &st) != 0 || (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))) {
    why = "it points to neither a file nor a folder";
  } else if (S_ISDIR(st.st_mode) && IsOpen(st)) {
    why = "a loop: it points to a folder it is in";
  }
  if (!why.empty()) {
    Warn("warning: skipped " + line + " (" + why + ")");
    return false;
  }
  if (options_.note) options_.note("followed " + line);
  return true;
}

void TreeWalk::Walk(const fs::path& diskPath, const std::string& clean, bool top,
                    std::vector<WalkedEntry>* out) {
  struct stat info;
  if (stat(diskPath.string().c_str(), &info) != 0) {
    if (top) throw WriterError("cannot find " + diskPath.string());
    throw WriterError("cannot read " + diskPath.string() + ": " + strerror(errno));
  }
  bool directory = S_ISDIR(info.st_mode);
  if (!directory && !S_ISREG(info.st_mode)) {
    if (top) throw WriterError(diskPath.string() + " is not a regular file");
    return;  // devices, FIFOs, sockets
  }
  if (!directory && isOwnVolume_(diskPath)) return;
  if (clean.empty() && !directory) throw WriterError("empty name for \"" + diskPath.string() + "\"");
  if (directory && !top && IsOpen(info)) {
    // A folder mounted inside itself.
    Warn("warning: skipped " + diskPath.string() + " (a loop: it is a folder it is in)");
    return;
  }
  if (!clean.empty()) {
    std::string stored, reason;
    if (!EncodeEntryName(clean, options_.nameEncoding, &stored, &reason)) {
      if (!options_.skipUnstorable)
        throw UnstorableNameError("cannot store " + diskPath.string() + ": " + reason);
      Warn("warning: left out " + diskPath.string() + (directory ? " and everything in it" : "") +
           ": " + reason);
      skipped_->push_back(diskPath.string());
      return;
    }
  }
  std::string base = diskPath.filename().string();
  uint32_t attributes = 0;
  if (!(info.st_mode & S_IWUSR)) attributes |= kAttrReadOnly;
  if (!base.empty() && base[0] == '.' && base != "." && base != "..") attributes |= kAttrHidden;
  WalkedEntry e;
  e.directory = directory;
  e.file.name = clean;
  e.file.diskPath = diskPath;
  e.file.attributes = attributes | (directory ? kAttrDirectory : kAttrArchive);
  e.file.dosDateTime = DosDateTimeFromUnix((int64_t)info.st_mtime);
  if (options_.recordPermissions) e.file.permissions = (uint16_t)(info.st_mode & kPermissionBits);
  if (options_.entryComment && !clean.empty()) e.file.comment = options_.entryComment(clean);
  if (!directory) {
    out->push_back(std::move(e));
    return;
  }
  if (top) {
    int error = 0;
    root_ = Resolved(diskPath, &error);
    if (root_.empty()) throw WriterError("cannot read " + diskPath.string() + ": " + strerror(error));
  }
  if (!clean.empty()) out->push_back(std::move(e));  // the top of a tree given as "." has no name
  std::error_code ec;
  std::vector<fs::path> children;
  for (const fs::directory_entry& c : fs::directory_iterator(diskPath, ec)) children.push_back(c.path());
  if (ec) throw WriterError("cannot read the folder " + diskPath.string() + ": " + ec.message());
  std::sort(children.begin(), children.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
  open_.push_back({(uint64_t)info.st_dev, (uint64_t)info.st_ino});
  for (const fs::path& c : children) {
    struct stat st;
    if (lstat(c.string().c_str(), &st) != 0) throw WriterError("cannot read " + c.string() + ": " + strerror(errno));
    if (S_ISLNK(st.st_mode) ? !FollowLink(c) : !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))
      continue;  // devices, sockets, ...
    if (isOwnVolume_(c)) continue;
    std::string name = c.filename().string();
    Walk(c, clean.empty() ? CleanEntryName(name) : clean + "\\" + CleanEntryName(name), false, out);
  }
  open_.pop_back();
}

}  // namespace

std::vector<WalkedEntry> WalkTree(const fs::path& diskPath, const std::string& storedName,
                                  const WriterOptions& options,
                                  const std::function<bool(const fs::path&)>& isOwnVolume,
                                  std::vector<std::string>* skipped) {
  std::vector<WalkedEntry> out;
  TreeWalk walk(options, isOwnVolume, skipped);
  walk.Walk(diskPath, CleanEntryName(storedName), true, &out);
  return out;
}
