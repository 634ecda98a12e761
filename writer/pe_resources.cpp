#include "writer/pe_resources.h"

#include <string.h>

#include <algorithm>

#include "common/byte_order.h"
#include "writer/archive_writer.h"

namespace {

// Header fields of the program, read with a check that they lie inside it.
uint32_t Get16(const std::vector<uint8_t>& b, uint64_t at) {
  if (at + 2 > b.size()) throw WriterError("the program's headers are cut short");
  return LoadLe16(b.data() + at);
}
uint32_t Get32(const std::vector<uint8_t>& b, uint64_t at) {
  if (at + 4 > b.size()) throw WriterError("the program's headers are cut short");
  return LoadLe32(b.data() + at);
}
void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) { StoreLe16(b.data() + at, (uint16_t)v); }
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { StoreLe32(b.data() + at, v); }
uint32_t AlignUp(uint64_t v, uint32_t a) {
  uint64_t r = (v + a - 1) / a * a;
  if (r > 0x7FFFFFFF) throw WriterError("the program would grow beyond 2 GiB");
  return (uint32_t)r;
}

constexpr uint32_t kSubdirectory = 0x80000000;
constexpr int kDirResource = 2, kDirSecurity = 4, kDirRelocations = 5;
// A tree with more leaves than this is not a program's resources but a trap (subdirectories can
// be shared, so a small section can describe a huge tree).
constexpr size_t kMaxResources = 65536;

struct Decoder {
  const std::vector<uint8_t>& s;
  uint32_t rva;
  size_t leaves = 0;
  uint64_t bytes = 0;

  [[noreturn]] static void Fail(const std::string& why) {
    throw WriterError("the program's resource directory is damaged: " + why);
  }
  uint32_t U16(uint64_t at) const {
    if (at + 2 > s.size()) Fail("an offset points outside the section");
    return LoadLe16(s.data() + at);
  }
  uint32_t U32(uint64_t at) const {
    if (at + 4 > s.size()) Fail("an offset points outside the section");
    return LoadLe32(s.data() + at);
  }

  ResourceKey Key(uint32_t name) const {
    if (!(name & kSubdirectory)) {
      if (name > 0xFFFF) Fail("a resource number above 65535");
      return ResourceKey::Id((uint16_t)name);
    }
    uint32_t at = name & ~kSubdirectory;
    uint32_t length = U16(at);
    if (length == 0) Fail("an empty resource name");
    ResourceKey k;
    for (uint32_t i = 0; i < length; i++) k.name.push_back((char16_t)U16(at + 2 + 2ull * i));
    return k;
  }
  // Calls visit(key, offset-with-flag) for each entry of the directory at `at`.
  template <typename Visit>
  void Entries(uint32_t at, Visit visit) {
    uint32_t count = U16(at + 12) + U16(at + 14);
    U32(at + 16 + 8ull * count - 4);  // the whole table lies inside the section
    for (uint32_t i = 0; i < count; i++) visit(Key(U32(at + 16 + 8ull * i)), U32(at + 20 + 8ull * i));
  }
  uint32_t Directory(uint32_t offset) const {
    if (!(offset & kSubdirectory)) Fail("data where a directory belongs");
    return offset & ~kSubdirectory;
  }
  ResourceData Leaf(uint32_t offset) {
    if (offset & kSubdirectory) Fail("a fourth level of directories");
    if (++leaves > kMaxResources) Fail("more than 65536 resources");
    uint64_t dataRva = U32(offset), size = U32(offset + 4);
    if (dataRva < rva || dataRva - rva + size > s.size()) Fail("resource data outside the section");
    // Resources of a real program do not share their bytes: more than the section holds means
    // leaves pointing at the same data over and over.
    if ((bytes += size) > s.size()) Fail("the resources claim more bytes than the section holds");
    ResourceData d;
    d.bytes.assign(s.begin() + (dataRva - rva), s.begin() + (dataRva - rva + size));
    d.codePage = U32(offset + 8);
    return d;
  }
};

}  // namespace

ResourceTree DecodeResourceTree(const std::vector<uint8_t>& section, uint32_t sectionRva) {
  Decoder d{section, sectionRva};
  ResourceTree tree;
  d.Entries(0, [&](ResourceKey type, uint32_t typeDir) {
    d.Entries(d.Directory(typeDir), [&](ResourceKey name, uint32_t nameDir) {
      d.Entries(d.Directory(nameDir), [&](ResourceKey language, uint32_t leaf) {
        if (!language.name.empty()) Decoder::Fail("a language given by name");
        tree[type][name][language.id] = d.Leaf(leaf);
      });
    });
  });
  return tree;
}

std::vector<uint8_t> EncodeResourceTree(const ResourceTree& tree, uint32_t sectionRva) {
  // Directories first (the root, the type directories, the name directories), then the data
  // entries, the name strings and the data, each piece of data on an 8-byte boundary.
  size_t directories = 16 + 8 * tree.size(), entries = 0, strings = 0, data = 0;
  auto nameBytes = [](const ResourceKey& k) { return k.name.empty() ? 0 : 2 + 2 * k.name.size(); };
  for (const auto& [type, names] : tree) {
    directories += 16 + 8 * names.size();
    strings += nameBytes(type);
    for (const auto& [name, languages] : names) {
      directories += 16 + 8 * languages.size();
      strings += nameBytes(name);
      entries += 16 * languages.size();
      for (const auto& [language, leaf] : languages) data += (leaf.bytes.size() + 7) / 8 * 8;
    }
  }
  size_t entryAt = directories, stringAt = entryAt + entries;
  size_t dataAt = (stringAt + strings + 7) / 8 * 8;
  std::vector<uint8_t> out(dataAt + data, 0);
  if (out.size() > 0x7FFFFFFF) throw WriterError("the resources would take more than 2 GiB");

  size_t dirAt = 0;
  auto putKey = [&](size_t at, const ResourceKey& k) {
    if (k.name.empty()) {
      Put32(out, at, k.id);
      return;
    }
    Put32(out, at, kSubdirectory | (uint32_t)stringAt);
    Put16(out, stringAt, (uint32_t)k.name.size());
    for (size_t i = 0; i < k.name.size(); i++) Put16(out, stringAt + 2 + 2 * i, k.name[i]);
    stringAt += nameBytes(k);
  };
  // Opens a directory of `named` + `numbered` entries and returns the offset of its first entry.
  auto directory = [&](const auto& children) {
    size_t at = dirAt, named = 0;
    for (const auto& child : children) named += !child.first.name.empty();
    Put16(out, at + 12, (uint32_t)named);
    Put16(out, at + 14, (uint32_t)(children.size() - named));
    dirAt += 16 + 8 * children.size();
    return at + 16;
  };
  size_t rootEntry = directory(tree);
  for (const auto& [type, names] : tree) {
    putKey(rootEntry, type);
    Put32(out, rootEntry + 4, kSubdirectory | (uint32_t)dirAt);
    rootEntry += 8;
    size_t typeEntry = directory(names);
    for (const auto& [name, languages] : names) {
      putKey(typeEntry, name);
      Put32(out, typeEntry + 4, kSubdirectory | (uint32_t)dirAt);
      typeEntry += 8;
      std::map<ResourceKey, const ResourceData*> byLanguage;
      for (const auto& [language, leaf] : languages) byLanguage[ResourceKey::Id(language)] = &leaf;
      size_t nameEntry = directory(byLanguage);
      for (const auto& [language, leaf] : byLanguage) {
        putKey(nameEntry, language);
        Put32(out, nameEntry + 4, (uint32_t)entryAt);
        nameEntry += 8;
        Put32(out, entryAt, sectionRva + (uint32_t)dataAt);
        Put32(out, entryAt + 4, (uint32_t)leaf->bytes.size());
        Put32(out, entryAt + 8, leaf->codePage);
        entryAt += 16;
        if (!leaf->bytes.empty()) memcpy(out.data() + dataAt, leaf->bytes.data(), leaf->bytes.size());
        dataAt += (leaf->bytes.size() + 7) / 8 * 8;
      }
    }
  }
  return out;
}

uint32_t PeChecksum(const std::vector<uint8_t>& file, uint32_t checksumOffset) {
  uint64_t sum = 0;
  for (size_t i = 0; i < file.size(); i += 2) {
    if (i == checksumOffset || i == checksumOffset + 2) continue;
    uint32_t word = file[i] | (i + 1 < file.size() ? file[i + 1] << 8 : 0);
    sum += word;
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  return (uint32_t)sum + (uint32_t)file.size();
}

PeResources::PeResources(std::vector<uint8_t> image) : image_(std::move(image)) {
  const std::vector<uint8_t>& b = image_;
  if (b.size() < 64 || b[0] != 'M' || b[1] != 'Z') throw WriterError("the stub is not a Windows program");
  uint32_t pe = Get32(b, 60);
  if (Get32(b, pe) != 0x4550) throw WriterError("the stub is not a Windows program (no PE header)");
  uint32_t sectionCount = Get16(b, pe + 6);
  if (Get32(b, pe + 12) != 0)
    throw WriterError("the program carries a symbol table, whose place branding would move");
  optional_ = pe + 24;
  uint32_t magic = Get16(b, optional_);
  if (magic != 0x10B && magic != 0x20B) throw WriterError("the program's optional header is of an unknown kind");
  sectionAlign_ = Get32(b, optional_ + 32);
  fileAlign_ = Get32(b, optional_ + 36);
  if (!fileAlign_ || !sectionAlign_ || (fileAlign_ & (fileAlign_ - 1)) || (sectionAlign_ & (sectionAlign_ - 1)))
    throw WriterError("the program's alignments are not powers of two");
  uint32_t countAt = optional_ + (magic == 0x10B ? 92 : 108);
  directoryCount_ = Get32(b, countAt);
  directories_ = countAt + 4;
  if (directoryCount_ <= kDirResource || directoryCount_ > 16)
    throw WriterError("the program has no resource directory entry");
  Get32(b, directories_ + 8ull * directoryCount_ - 4);
  uint32_t table = optional_ + Get16(b, pe + 20);
  for (uint32_t i = 0; i < sectionCount; i++) {
    uint32_t h = table + 40 * i;
    sections_.push_back({h, Get32(b, h + 8), Get32(b, h + 12), Get32(b, h + 16), Get32(b, h + 20)});
    const Section& s = sections_.back();
    if ((uint64_t)s.rawOffset + s.rawSize > b.size()) throw WriterError("a section of the program is cut short");
  }
  if (directoryCount_ > kDirSecurity && Get32(b, directories_ + 8 * kDirSecurity + 4))
    throw WriterError("the program carries a code signature, which branding would break; brand the unsigned stub");

  uint32_t resourceRva = Get32(b, directories_ + 8 * kDirResource);
  auto found = std::find_if(sections_.begin(), sections_.end(),
                            [&](const Section& s) { return s.virtualAddress == resourceRva && s.rawSize; });
  if (!resourceRva || found == sections_.end())
    throw WriterError("the program has no resource section of its own");
  resourceIndex_ = (size_t)(found - sections_.begin());
  // What follows the resources in memory and in the file must be movable: only base relocations
  // are, since nothing but their data directory refers to them.
  uint32_t relocRva = directoryCount_ > kDirRelocations ? Get32(b, directories_ + 8 * kDirRelocations) : 0;
  uint32_t relocSize = directoryCount_ > kDirRelocations ? Get32(b, directories_ + 8 * kDirRelocations + 4) : 0;
  for (size_t i = 0; i < sections_.size(); i++) {
    const Section& s = sections_[i];
    bool after = i > resourceIndex_;
    if (after != (s.virtualAddress > found->virtualAddress) ||
        (s.rawSize && after != (s.rawOffset > found->rawOffset)))
      throw WriterError("the program's sections are not in address order");
    if (after && !(relocSize && relocRva >= s.virtualAddress &&
                   (uint64_t)relocRva + relocSize <= (uint64_t)s.virtualAddress + s.virtualSize))
      throw WriterError("a section other than the base relocations follows the resources");
  }
  std::vector<uint8_t> section(b.begin() + found->rawOffset,
                               b.begin() + found->rawOffset +
                                   (found->virtualSize ? std::min(found->rawSize, found->virtualSize) : found->rawSize));
  tree_ = DecodeResourceTree(section, found->virtualAddress);
}

std::vector<uint8_t> PeResources::Write() const {
  const Section& rsrc = sections_[resourceIndex_];
  std::vector<uint8_t> resources = EncodeResourceTree(tree_, rsrc.virtualAddress);
  uint32_t lastRawEnd = 0;
  for (const Section& s : sections_)
    if (s.rawSize) lastRawEnd = std::max(lastRawEnd, s.rawOffset + s.rawSize);

  std::vector<uint8_t> out(image_.begin(), image_.begin() + rsrc.rawOffset);
  out.insert(out.end(), resources.begin(), resources.end());
  out.resize(AlignUp(out.size(), fileAlign_), 0);
  uint32_t oldRawSize = rsrc.rawSize;
  Put32(out, rsrc.header + 8, (uint32_t)resources.size());
  Put32(out, rsrc.header + 16, (uint32_t)(out.size() - rsrc.rawOffset));
  uint64_t virtualEnd = (uint64_t)rsrc.virtualAddress + resources.size();
  int64_t shift = 0;  // how far the sections behind the resources move in memory
  for (size_t i = resourceIndex_ + 1; i < sections_.size(); i++) {
    const Section& s = sections_[i];
    uint32_t va = AlignUp(virtualEnd, sectionAlign_);
    shift = (int64_t)va - s.virtualAddress;
    Put32(out, s.header + 12, va);
    if (s.rawSize) {
      Put32(out, s.header + 20, (uint32_t)out.size());
      out.insert(out.end(), image_.begin() + s.rawOffset, image_.begin() + s.rawOffset + s.rawSize);
      out.resize(AlignUp(out.size(), fileAlign_), 0);
    }
    virtualEnd = (uint64_t)va + std::max(s.virtualSize, s.rawSize);
  }
  // Bytes behind the last section (not ours to understand) stay behind it.
  out.insert(out.end(), image_.begin() + lastRawEnd, image_.end());

  Put32(out, optional_ + 56, AlignUp(virtualEnd, sectionAlign_));  // SizeOfImage
  uint32_t initialised = Get32(out, optional_ + 8) - oldRawSize + Get32(out, rsrc.header + 16);
  Put32(out, optional_ + 8, initialised);
  Put32(out, directories_ + 8 * kDirResource + 4, (uint32_t)resources.size());
  for (uint32_t d = 0; d < directoryCount_; d++) {
    uint32_t rva = Get32(out, directories_ + 8 * d);
    if (d != kDirSecurity && rva > rsrc.virtualAddress && rva != 0) Put32(out, directories_ + 8 * d, (uint32_t)(rva + shift));
  }
  if (Get32(out, optional_ + 64)) Put32(out, optional_ + 64, PeChecksum(out, optional_ + 64));
  return out;
}
