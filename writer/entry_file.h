// The file on disk that an entry's data comes from, open for reading: its size as it was when
// opened, its bytes whole or piece by piece, and whether it grew while it was read (a file
// stored cut must not pass unnoticed).
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class EntryFile {
 public:
  // Throws WriterError when the file cannot be opened or its size read.
  explicit EntryFile(const std::filesystem::path& path);
  uint64_t size() const { return size_; }
  // The next n bytes into out; false when the file ends before them.
  bool Read(uint8_t* out, size_t n);
  // All size() bytes; throws WriterError when fewer are there (the file shrank).
  std::vector<uint8_t> ReadWhole();
  // True when a byte follows the ones read so far.
  bool HasMore();

 private:
  struct Closer {
    void operator()(FILE* f) const {
      if (f) fclose(f);
    }
  };
  std::string path_;
  std::unique_ptr<FILE, Closer> file_;
  uint64_t size_ = 0;
};
