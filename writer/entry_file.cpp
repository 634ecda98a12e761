/*
 * Opens the file once, takes its size from the open handle, and hands out bytes in sequence from
 * that single stream. ReadWhole therefore has to start from an unread stream, and HasMore tells
 * growth only once size() bytes are consumed.
 */
#include "writer/entry_file.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include "writer/writer_error.h"

EntryFile::EntryFile(const std::filesystem::path& path) : path_(path.string()) {
  file_.reset(fopen(path_.c_str(), "rb"));
  if (!file_) throw WriterError("cannot open " + path_ + ": " + strerror(errno));
  struct stat st;
  if (fstat(fileno(file_.get()), &st) != 0) throw WriterError("cannot read " + path_);
  size_ = (uint64_t)st.st_size;
}

bool EntryFile::Read(uint8_t* out, size_t n) { return fread(out, 1, n, file_.get()) == n; }

std::vector<uint8_t> EntryFile::ReadWhole() {
  std::vector<uint8_t> contents(size_);
  if (size_ && !Read(contents.data(), size_))
    throw WriterError(path_ + " changed while it was read");
  return contents;
}

// The byte found is consumed, so a later Read would start behind it.
bool EntryFile::HasMore() {
  uint8_t extra;
  return fread(&extra, 1, 1, file_.get()) == 1;
}
