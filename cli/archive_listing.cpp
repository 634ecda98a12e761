#include "cli/archive_listing.h"

#include "archive/archive_reader.h"
#include "cli/options.h"

ArchiveListing ReadArchiveListing(const std::string& nativePath,
                                  const std::vector<std::string>& masks) {
  ArchiveListing out;
  std::string path = ReaderPath(nativePath);
  static ArchiveReader reader;  // the reader's buffers are not small; one per process
  reader.OpenArchive(path.c_str());
  out.error = reader.GetError();
  if (out.error) {
    reader.CloseArchive();
    return out;
  }
  out.opened = true;
  ItemList* include = reader.CreateList(kListMasks);
  ItemList* entries = reader.CreateList(kListEntries);
  if (masks.empty()) reader.AddMask(include, "*.*");
  for (const std::string& m : masks) reader.AddMask(include, ReaderPath(m).c_str());
  reader.GetArchiveInfo(include, nullptr, nullptr, entries, &out.info);
  out.error = reader.GetError();
  for (ListNode* n = entries ? entries->head : nullptr; n; n = n->next) {
    const EntryInfo& e = EntryAt(n)->info;
    ListedEntry le;
    le.info = e;
    le.name = e.name;
    if (e.commentText) le.comment = e.commentText;
    le.info.name = nullptr;
    le.info.commentText = nullptr;
    out.entries.push_back(std::move(le));
  }
  out.hasComment = (out.info.comments & 1) != 0;
  if (reader.state.archiveComment) out.comment = reader.state.archiveComment;
  reader.DestroyList(entries);
  reader.DestroyList(include);
  reader.CloseArchive();
  return out;
}
