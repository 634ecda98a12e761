/*
 * Looks a name up exactly first, so a repeat or a conflict leaves both maps unchanged and only a
 * new name reaches the case-folded lookup.
 */
#include "writer/name_registry.h"

#include "writer/entry_names.h"
#include "writer/writer_error.h"

namespace {

std::string Describe(const NameRegistry::Source& s) {
  return (s.path.empty() ? std::string("an entry given in memory") : s.path) +
         (s.directory ? " (a folder)" : "");
}

}  // namespace

bool NameRegistry::Add(const std::string& name, const Source& source, std::string* caseTwin) {
  caseTwin->clear();
  auto it = names_.find(name);
  if (it != names_.end()) {
    const Source& was = it->second;
    if (was.directory && source.directory) return false;  // folders of one name are one folder
    // Two sources without a path never match here: their device and inode may both be the default
    // 0.
    bool sameFile = !was.directory && !source.directory && !source.path.empty() &&
                    !was.path.empty() && was.device == source.device && was.inode == source.inode;
    if (sameFile) return false;
    throw WriterError("two entries would be stored as " + name + ": " + Describe(was) + " and " +
                      Describe(source));
  }
  names_[name] = source;
  std::string folded = FoldNameCase(name);
  auto clash = folded_.find(folded);
  // The first spelling keeps the slot: after a.txt, both A.txt and A.TXT report a.txt.
  if (clash != folded_.end()) *caseTwin = clash->second;
  else folded_[folded] = name;
  return true;
}
