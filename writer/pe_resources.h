// The resources of a Windows program (PE32 or PE32+), read from and written back into its
// .rsrc section.
//
// The section holds a tree of three levels of directories: resource type, resource name,
// language. A directory is a 16-byte header (counts of named and of numbered entries at 12 and
// 14) followed by 8-byte entries: a name (a number, or with the top bit set the offset of a
// counted UTF-16 string) and an offset (with the top bit set a subdirectory, else a 16-byte data
// entry: the RVA and size of the bytes, a code page). Named entries come first, in name order,
// then numbered ones in ascending order. All offsets count from the start of the section.
//
// Writing a new tree replaces the section: sections that follow it (the base relocations, which
// nothing but their data directory refers to) move along, and the section table, the image size,
// the data directories and a checksum in use are brought up to date.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

// A resource type or name: a number, or a name (UTF-16, as stored).
struct ResourceKey {
  std::u16string name;  // empty: numbered
  uint16_t id = 0;
  static ResourceKey Id(uint16_t n) { return ResourceKey{{}, n}; }
  bool operator<(const ResourceKey& o) const {
    if (name.empty() != o.name.empty()) return !name.empty();  // names first
    return name.empty() ? id < o.id : name < o.name;
  }
  bool operator==(const ResourceKey& o) const { return name == o.name && id == o.id; }
};

struct ResourceData {
  std::vector<uint8_t> bytes;
  uint32_t codePage = 0;
};

// type -> name -> language -> data
using ResourceTree = std::map<ResourceKey, std::map<ResourceKey, std::map<uint16_t, ResourceData>>>;

constexpr uint16_t kResourceIcon = 3;
constexpr uint16_t kResourceGroupIcon = 14;
constexpr uint16_t kResourceVersion = 16;

// A Windows program in memory. The constructor checks the headers and reads the resource tree;
// anything it cannot follow throws WriterError with the reason.
class PeResources {
 public:
  explicit PeResources(std::vector<uint8_t> image);

  ResourceTree& tree() { return tree_; }

  // The program with the tree written back into its resource section.
  std::vector<uint8_t> Write() const;

 private:
  struct Section {
    uint32_t header;  // file offset of its entry in the section table
    uint32_t virtualSize, virtualAddress, rawSize, rawOffset;
  };
  std::vector<uint8_t> image_;
  std::vector<Section> sections_;
  size_t resourceIndex_ = 0;
  uint32_t optional_ = 0;  // file offset of the optional header
  uint32_t directories_ = 0, directoryCount_ = 0;
  uint32_t fileAlign_ = 0, sectionAlign_ = 0;
  ResourceTree tree_;
};

// Serialises a tree as the contents of a resource section placed at `sectionRva`.
std::vector<uint8_t> EncodeResourceTree(const ResourceTree& tree, uint32_t sectionRva);
// Reads the tree out of section contents placed at `sectionRva`; throws WriterError.
ResourceTree DecodeResourceTree(const std::vector<uint8_t>& section, uint32_t sectionRva);

// The checksum of the optional header: 16-bit one's-complement-style sum of the file's words
// with the checksum field itself counted as zero, plus the file's length.
uint32_t PeChecksum(const std::vector<uint8_t>& file, uint32_t checksumOffset);
