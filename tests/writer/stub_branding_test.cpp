// The resource editor for Windows programs: the resource tree read and written back, the sections
// behind it moved, the headers brought up to date; version information and icon groups as the
// format wants them; hostile programs refused. On small programs built here and on the real stub.
#include <gtest/gtest.h>
#include <string.h>

#include <filesystem>

#include "shell/image_end.h"
#include "writer/archive_writer.h"
#include "writer/icon_file.h"
#include "writer/payload_writer.h"
#include "writer/pe_resources.h"
#include "writer/stub_branding.h"
#include "writer/version_resource.h"

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t U16(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8; }
uint32_t U32(const Bytes& b, size_t at) { return U16(b, at) | U16(b, at + 2) << 16; }
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + i] = (uint8_t)(v >> (8 * i));
}

ResourceTree SampleTree() {
  ResourceTree t;
  t[ResourceKey::Id(kResourceIcon)][ResourceKey::Id(1)][0].bytes = Bytes(300, 0x11);
  t[ResourceKey::Id(kResourceIcon)][ResourceKey::Id(2)][0].bytes = Bytes(77, 0x22);
  t[ResourceKey::Id(kResourceGroupIcon)][ResourceKey::Id(107)][0].bytes = Bytes(34, 0x33);
  t[ResourceKey::Id(5)][ResourceKey{u"MAINWIN", 0}][0].bytes = Bytes(20, 0x44);
  t[ResourceKey::Id(5)][ResourceKey::Id(104)][0x0409].bytes = Bytes(5, 0x55);
  t[ResourceKey::Id(5)][ResourceKey::Id(104)][0x0407].bytes = Bytes(6, 0x56);
  t[ResourceKey::Id(24)][ResourceKey::Id(1)][0].bytes = Bytes(9, 0x66);
  return t;
}

// Offsets of the small programs made here.
constexpr uint32_t kPe = 0x80, kOptional = kPe + 24, kDirectories = kOptional + 96;
constexpr uint32_t kSections = kOptional + 224;

// A PE32 program: .text (0x200 bytes of code), .rsrc holding `tree`, then `tail` sections (by
// default .reloc with the base relocations). File alignment 0x200, section alignment 0x1000.
struct Program {
  Bytes file;
  uint32_t relocationsRva = 0;
};
Program MakeProgram(const ResourceTree& tree, bool relocations = true, uint32_t checksum = 1) {
  const uint32_t fileAlign = 0x200, sectionAlign = 0x1000;
  uint32_t count = relocations ? 3 : 2;
  Bytes f(0x400, 0);
  f[0] = 'M';
  f[1] = 'Z';
  Put32(f, 60, kPe);
  Put32(f, kPe, 0x4550);
  f[kPe + 4] = 0x4C;
  f[kPe + 5] = 0x01;
  f[kPe + 6] = (uint8_t)count;
  f[kPe + 20] = 224;
  f[kOptional] = 0x0B;
  f[kOptional + 1] = 0x01;
  Put32(f, kOptional + 32, sectionAlign);
  Put32(f, kOptional + 36, fileAlign);
  Put32(f, kOptional + 60, 0x400);
  Put32(f, kOptional + 64, checksum);
  Put32(f, kOptional + 92, 16);
  auto section = [&](int i, const char* name, uint32_t va, const Bytes& data) {
    uint32_t h = kSections + 40 * i;
    memcpy(&f[h], name, strlen(name));
    Put32(f, h + 8, (uint32_t)data.size());
    Put32(f, h + 12, va);
    uint32_t raw = ((uint32_t)data.size() + fileAlign - 1) / fileAlign * fileAlign;
    Put32(f, h + 16, raw);
    Put32(f, h + 20, (uint32_t)f.size());
    f.insert(f.end(), data.begin(), data.end());
    f.resize(f.size() + raw - data.size(), 0);
    return va + (((uint32_t)data.size() + sectionAlign - 1) / sectionAlign) * sectionAlign;
  };
  uint32_t va = section(0, ".text", 0x1000, Bytes(0x200, 0xC3));
  Bytes resources = EncodeResourceTree(tree, va);
  Put32(f, kDirectories + 16, va);
  Put32(f, kDirectories + 20, (uint32_t)resources.size());
  va = section(1, ".rsrc", va, resources);
  Program p;
  if (relocations) {
    Bytes blocks = {0x00, 0x10, 0, 0, 12, 0, 0, 0, 0x10, 0x30, 0x20, 0x30};
    p.relocationsRva = va;
    Put32(f, kDirectories + 40, va);
    Put32(f, kDirectories + 44, (uint32_t)blocks.size());
    va = section(2, ".reloc", va, blocks);
  }
  Put32(f, kOptional + 56, va);
  if (checksum) Put32(f, kOptional + 64, PeChecksum(f, kOptional + 64));
  p.file = f;
  return p;
}

bool SameTree(const ResourceTree& a, const ResourceTree& b) {
  if (a.size() != b.size()) return false;
  for (const auto& [type, names] : a) {
    auto t = b.find(type);
    if (t == b.end() || t->second.size() != names.size()) return false;
    for (const auto& [name, languages] : names) {
      auto n = t->second.find(name);
      if (n == t->second.end() || n->second.size() != languages.size()) return false;
      for (const auto& [language, data] : languages) {
        auto l = n->second.find(language);
        if (l == n->second.end() || l->second.bytes != data.bytes || l->second.codePage != data.codePage)
          return false;
      }
    }
  }
  return true;
}

TEST(PeResources, TreeRoundTripsThroughTheSection) {
  ResourceTree tree = SampleTree();
  tree[ResourceKey::Id(5)][ResourceKey::Id(104)][0x0409].codePage = 1252;
  Bytes section = EncodeResourceTree(tree, 0x5000);
  EXPECT_TRUE(SameTree(tree, DecodeResourceTree(section, 0x5000)));
  // Named entries come first, and each directory counts them apart from the numbered ones.
  uint32_t dialogs = U32(section, 16 + 8 * 1 + 4) & 0x7FFFFFFF;  // types 3, 5, 14, 24: the second
  EXPECT_EQ(1u, U16(section, dialogs + 12));
  EXPECT_EQ(1u, U16(section, dialogs + 14));
  EXPECT_TRUE(U32(section, dialogs + 16) & 0x80000000);  // MAINWIN's name is a string
  Program p = MakeProgram(tree);
  PeResources pe(p.file);
  EXPECT_TRUE(SameTree(tree, pe.tree()));
  EXPECT_EQ(p.file, pe.Write());  // nothing changed: the same bytes
}

TEST(PeResources, GrowingTheResourcesMovesTheRelocationsAndFixesTheHeaders) {
  Program p = MakeProgram(SampleTree());
  Bytes relocations(p.file.end() - 0x200, p.file.end());
  PeResources pe(p.file);
  pe.tree()[ResourceKey::Id(kResourceIcon)][ResourceKey::Id(3)][0].bytes = Bytes(50000, 0x77);
  Bytes out = pe.Write();

  uint32_t rsrc = kSections + 40, reloc = kSections + 80;
  uint32_t rsrcSize = U32(out, rsrc + 8);
  EXPECT_GT(rsrcSize, 50000u);
  EXPECT_EQ(rsrcSize, U32(out, kDirectories + 20));
  EXPECT_EQ(0u, U32(out, rsrc + 16) % 0x200);
  EXPECT_GE(U32(out, rsrc + 16), rsrcSize);
  uint32_t relocVa = U32(out, reloc + 12);
  EXPECT_EQ((0x2000 + rsrcSize + 0xFFF) / 0x1000 * 0x1000, relocVa);
  EXPECT_EQ(relocVa, U32(out, kDirectories + 40));  // the data directory follows its section
  EXPECT_EQ(12u, U32(out, kDirectories + 44));
  uint32_t relocRaw = U32(out, reloc + 20);
  EXPECT_EQ(U32(out, rsrc + 20) + U32(out, rsrc + 16), relocRaw);
  EXPECT_EQ(relocations, Bytes(out.begin() + relocRaw, out.begin() + relocRaw + 0x200));
  EXPECT_EQ(relocVa + 0x1000, U32(out, kOptional + 56));  // SizeOfImage
  EXPECT_EQ(PeChecksum(out, kOptional + 64), U32(out, kOptional + 64));
  EXPECT_NE(U32(p.file, kOptional + 64), U32(out, kOptional + 64));
  EXPECT_EQ(out.size(), PeImageEnd(out.data(), (uint32_t)std::min<size_t>(out.size(), kImageHeadSize)));
  PeResources again(out);
  EXPECT_EQ(Bytes(50000, 0x77), again.tree()[ResourceKey::Id(kResourceIcon)][ResourceKey::Id(3)][0].bytes);
}

TEST(PeResources, ResourcesLastAndNoChecksumStayThatWay) {
  Program p = MakeProgram(SampleTree(), false, 0);
  PeResources pe(p.file);
  pe.tree()[ResourceKey::Id(24)][ResourceKey::Id(1)][0].bytes = Bytes(9000, 0x01);
  Bytes out = pe.Write();
  EXPECT_EQ(0u, U32(out, kOptional + 64));
  EXPECT_EQ(out.size(), U32(out, kSections + 40 + 20) + U32(out, kSections + 40 + 16));
  EXPECT_EQ(0x2000 + (U32(out, kSections + 40 + 8) + 0xFFFu) / 0x1000 * 0x1000, U32(out, kOptional + 56));
}

TEST(PeResources, ProgramsItCannotFollowAreRefusedWithTheReason) {
  Program good = MakeProgram(SampleTree());
  // A section of code behind the resources: nothing says what refers to it.
  Bytes codeBehind = good.file;
  Put32(codeBehind, kDirectories + 40, 0);
  // A directory whose subdirectories are shared: 300 x 300 leaves from a few KB.
  Bytes bomb;
  {
    Bytes section(16 + 8 * 300 + 16 + 8 * 300 + 16 + 8 + 16 + 8, 0);
    uint32_t second = 16 + 8 * 300, third = second + 16 + 8 * 300, leaf = third + 16 + 8;
    section[14] = 300 & 0xFF;
    section[15] = 300 >> 8;
    section[second + 14] = 300 & 0xFF;
    section[second + 15] = 300 >> 8;
    for (uint32_t i = 0; i < 300; i++) {
      Put32(section, 16 + 8 * i, i + 1);
      Put32(section, 20 + 8 * i, 0x80000000 | second);
      Put32(section, second + 16 + 8 * i, i + 1);
      Put32(section, second + 20 + 8 * i, 0x80000000 | third);
    }
    section[third + 14] = 1;
    Put32(section, third + 20, leaf);
    Put32(section, leaf, 0x2000 + leaf + 16);
    Put32(section, leaf + 4, 0);  // no bytes: only the count of leaves stops it
    bomb = section;
  }
  struct Case {
    const char* what;
    Bytes file;
    const char* message;
  } cases[] = {
      {"not a program", Bytes(500, 'x'), "not a Windows program"},
      {"no PE header", [&] { Bytes b = good.file; b[kPe] = 'X'; return b; }(), "no PE header"},
      {"code signature", [&] { Bytes b = good.file; Put32(b, kDirectories + 36, 100); return b; }(),
       "carries a code signature"},
      {"symbol table", [&] { Bytes b = good.file; Put32(b, kPe + 12, 0x300); return b; }(), "symbol table"},
      {"section behind the resources", codeBehind, "other than the base relocations follows"},
      {"section cut short", Bytes(good.file.begin(), good.file.end() - 0x100), "cut short"},
      {"no resource directory", [&] { Bytes b = good.file; Put32(b, kDirectories + 16, 0); return b; }(),
       "no resource section"},
  };
  for (const Case& c : cases) {
    try {
      PeResources pe(c.file);
      ADD_FAILURE() << c.what << ": taken";
    } catch (const WriterError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
  }
  // Damaged trees.
  Bytes cut = EncodeResourceTree(SampleTree(), 0x2000);
  Bytes outside = cut;
  uint32_t firstLeaf = 0;
  for (size_t at = 0; at + 16 <= outside.size(); at += 4)
    if (U32(outside, at) >= 0x2000 && U32(outside, at) < 0x2000 + outside.size() && U32(outside, at + 4) == 300) {
      firstLeaf = (uint32_t)at;
      break;
    }
  ASSERT_NE(0u, firstLeaf);
  Put32(outside, firstLeaf + 4, 0x7FFFFFFF);
  struct TreeCase {
    const char* what;
    Bytes section;
    const char* message;
  } trees[] = {
      {"cut inside a directory", Bytes(cut.begin(), cut.begin() + 30), "outside the section"},
      {"data outside the section", outside, "resource data outside the section"},
      {"shared subdirectories", bomb, "more than 65536 resources"},
      {"shared data", [&] {
         // The second leaf points at the first one's 1000 bytes.
         ResourceTree two;
         two[ResourceKey::Id(10)][ResourceKey::Id(1)][0].bytes = Bytes(1000, 1);
         two[ResourceKey::Id(10)][ResourceKey::Id(2)][0].bytes = Bytes(8, 2);
         Bytes b = EncodeResourceTree(two, 0x2000);
         uint32_t entries = 16 + 8 + 16 + 16 + 16 + 8 + 16 + 8;  // root, type, two language dirs
         Put32(b, entries + 16, U32(b, entries));
         Put32(b, entries + 16 + 4, 1000);
         return b;
       }(), "more bytes than the section holds"},
  };
  for (const TreeCase& c : trees) {
    try {
      DecodeResourceTree(c.section, 0x2000);
      ADD_FAILURE() << c.what << ": taken";
    } catch (const WriterError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
  }
}

// The blocks of a version resource: every length must cover exactly its key, value and children,
// each on a 4-byte boundary. Collects "path=text" for the string values.
void WalkVersionBlock(const Bytes& r, size_t at, size_t end, const std::string& path,
                      std::map<std::string, std::string>* texts) {
  ASSERT_EQ(0u, at % 4);
  ASSERT_LE(at + 6, end);
  size_t length = U16(r, at), valueLength = U16(r, at + 2), type = U16(r, at + 4);
  ASSERT_LE(at + length, end);
  std::string key;
  size_t p = at + 6;
  for (; U16(r, p); p += 2) key += (char)U16(r, p);
  p = (p + 2 + 3) / 4 * 4;
  std::string here = path + "/" + key;
  size_t valueBytes = type == 1 ? 2 * valueLength : valueLength;
  if (type == 1 && valueLength) {
    std::string text;
    for (size_t i = 0; i + 1 < valueLength; i++) text += (char)U16(r, p + 2 * i);  // ASCII in the tests
    (*texts)[here] = text;
    EXPECT_EQ(0u, U16(r, p + 2 * (valueLength - 1))) << here;
  }
  p = (p + valueBytes + 3) / 4 * 4;
  while (p < at + length) {
    WalkVersionBlock(r, p, at + length, here, texts);
    p = (p + U16(r, p) + 3) / 4 * 4;
  }
}

TEST(VersionResource, BlocksNestAndCarryTheTexts) {
  Bytes r = EncodeVersionResource({{"ProductName", "Example"}, {"FileVersion", "2.7.1.18 beta"},
                                   {"LegalCopyright", "(c) 2027"}});
  EXPECT_EQ(r.size(), U16(r, 0));
  std::map<std::string, std::string> texts;
  WalkVersionBlock(r, 0, r.size(), "", &texts);
  std::map<std::string, std::string> want = {
      {"/VS_VERSION_INFO/StringFileInfo/040904B0/ProductName", "Example"},
      {"/VS_VERSION_INFO/StringFileInfo/040904B0/FileVersion", "2.7.1.18 beta"},
      {"/VS_VERSION_INFO/StringFileInfo/040904B0/LegalCopyright", "(c) 2027"}};
  EXPECT_EQ(want, texts);
  EXPECT_EQ(0xFEEF04BDu, U32(r, 40));  // the fixed record after the 32-byte header and key
  EXPECT_EQ(2u << 16 | 7, U32(r, 48));
  EXPECT_EQ(1u << 16 | 18, U32(r, 52));
  EXPECT_EQ(2u << 16 | 7, U32(r, 56));  // product version: the file version when not given
  EXPECT_EQ(1u << 16 | 18, U32(r, 60));
}

TEST(VersionResource, VersionNumbersAndRefusals) {
  struct Case {
    const char* text;
    uint32_t ms, ls;
  } cases[] = {{"1.2.3.4", 1u << 16 | 2, 3u << 16 | 4}, {"5", 5u << 16, 0}, {"3.1 (build 7)", 3u << 16 | 1, 0},
               {"v1.0", 0, 0}, {"70000.1", 0, 0}, {"1.2.3.4.5", 1u << 16 | 2, 3u << 16 | 4}};
  for (const Case& c : cases) {
    Bytes r = EncodeVersionResource({{"ProductVersion", c.text}});
    EXPECT_EQ(c.ms, U32(r, 56)) << c.text;
    EXPECT_EQ(c.ls, U32(r, 60)) << c.text;
  }
  EXPECT_THROW(EncodeVersionResource({{"Comments", "x"}}), WriterError);
  EXPECT_THROW(EncodeVersionResource({{"ProductName", "bad \xC3"}}), WriterError);
  EXPECT_THROW(EncodeVersionResource({{"ProductName", std::string(40000, 'x')}}), WriterError);
}

// An .ico file of bitmap images of the given sizes (each image a BITMAPINFOHEADER and filler).
Bytes IconFile(const std::vector<int>& sizes) {
  Bytes f = {0, 0, 1, 0, (uint8_t)sizes.size(), 0};
  Bytes images;
  uint32_t at = 6 + 16 * (uint32_t)sizes.size();
  for (int s : sizes) {
    Bytes image(40 + s * s, (uint8_t)s);
    Put32(image, 0, 40);
    Bytes e(16, 0);
    e[0] = e[1] = (uint8_t)s;
    e[4] = 1;
    e[6] = 32;
    Put32(e, 8, (uint32_t)image.size());
    Put32(e, 12, at + (uint32_t)images.size());
    f.insert(f.end(), e.begin(), e.end());
    images.insert(images.end(), image.begin(), image.end());
  }
  f.insert(f.end(), images.begin(), images.end());
  return f;
}

TEST(StubBranding, ProgramIconGroupIsReplacedAndItsOldImagesDropped) {
  ResourceTree tree;
  auto& icons = tree[ResourceKey::Id(kResourceIcon)];
  auto& groups = tree[ResourceKey::Id(kResourceGroupIcon)];
  for (uint16_t id = 1; id <= 4; id++) icons[ResourceKey::Id(id)][0].bytes = Bytes(50, (uint8_t)id);
  std::vector<IconImage> two(2, IconImage{32, 32, 0, 1, 32, Bytes(50, 0)});
  groups[ResourceKey::Id(107)][0].bytes = EncodeIconGroup(two, {1, 3});  // the program's
  groups[ResourceKey::Id(110)][0].bytes = EncodeIconGroup(two, {2, 3});  // shares image 3
  groups[ResourceKey::Id(112)][0].bytes = EncodeIconGroup(two, {4, 4});
  Program p = MakeProgram(tree);
  StubBranding b;
  b.icon = IconFile({16, 32, 48});
  b.iconName = "app.ico";
  b.versionInfo = {{"ProductName", "Example"}};
  PeResources out(BrandWindowsStub(p.file, b));
  auto& newIcons = out.tree()[ResourceKey::Id(kResourceIcon)];
  auto& newGroups = out.tree()[ResourceKey::Id(kResourceGroupIcon)];
  // Image 1 belonged to the program icon alone; 2, 3 and 4 are still used; the new images take
  // the free numbers.
  std::vector<uint16_t> members = IconGroupMembers(newGroups[ResourceKey::Id(107)][0].bytes);
  EXPECT_EQ((std::vector<uint16_t>{1, 5, 6}), members);
  EXPECT_EQ(6u, newIcons.size());
  Bytes ico = IconFile({16, 32, 48});
  std::vector<IconImage> given = ParseIconFile(ico, "app.ico");
  for (size_t i = 0; i < 3; i++) EXPECT_EQ(given[i].bytes, newIcons[ResourceKey::Id(members[i])][0].bytes);
  EXPECT_EQ((std::vector<uint16_t>{2, 3}), IconGroupMembers(newGroups[ResourceKey::Id(110)][0].bytes));
  EXPECT_EQ(Bytes(50, 3), newIcons[ResourceKey::Id(3)][0].bytes);
  Bytes group = newGroups[ResourceKey::Id(107)][0].bytes;
  ASSERT_EQ(6u + 3 * 14, group.size());
  EXPECT_EQ(48u, group[6 + 2 * 14]);                    // width
  EXPECT_EQ(40u + 48 * 48, U32(group, 6 + 2 * 14 + 8));  // bytes
  EXPECT_EQ(1u, out.tree()[ResourceKey::Id(kResourceVersion)].size());
}

TEST(StubBranding, RealStubTakesIconAndVersionAndThePayloadFollowsIt) {
  std::string path = std::string(ORX_SOURCE_DIR) + "/build/win32/shell/orx-sfx.exe";
  Bytes stub;
  if (!ReadWholeFile(path, &stub)) GTEST_SKIP() << "no Windows stub at " << path;
  PeResources original(stub);
  StubBranding b;
  b.icon = IconFile({16, 32, 48, 64});
  b.iconName = "app.ico";
  b.versionInfo = {{"ProductName", "Example"}, {"FileVersion", "1.0"}};
  Bytes branded = BrandWindowsStub(stub, b);
  PeResources again(branded);
  auto& groups = again.tree()[ResourceKey::Id(kResourceGroupIcon)];
  ASSERT_TRUE(groups.count(ResourceKey::Id(107)));
  EXPECT_EQ(4u, IconGroupMembers(groups[ResourceKey::Id(107)].begin()->second.bytes).size());
  // Everything but the program icon and the version information is as it was.
  for (const auto& [type, names] : original.tree()) {
    if (type == ResourceKey::Id(kResourceIcon) || type == ResourceKey::Id(kResourceGroupIcon)) continue;
    ResourceTree one, other;
    one[type] = names;
    other[type] = again.tree()[type];
    EXPECT_TRUE(SameTree(one, other)) << "type " << type.id;
  }
  uint64_t end = PeImageEnd(branded.data(), kImageHeadSize);
  EXPECT_EQ(branded.size(), end);
  EXPECT_EQ(branded.size(), PayloadOffsetFor(branded));
  // The code and data in front of the resources are untouched.
  uint32_t rsrcRaw = 0;
  uint32_t pe = U32(stub, 60), table = pe + 24 + U16(stub, pe + 20);
  for (uint32_t i = 0; i < U16(stub, pe + 6); i++)
    if (!memcmp(&stub[table + 40 * i], ".rsrc", 5)) rsrcRaw = U32(stub, table + 40 * i + 20);
  ASSERT_NE(0u, rsrcRaw);
  EXPECT_TRUE(std::equal(stub.begin() + 0x400, stub.begin() + rsrcRaw, branded.begin() + 0x400));
}

TEST(IconFile, HostileFilesAreRefused) {
  Bytes good = IconFile({16, 32});
  auto with = [&](size_t at, uint32_t v) {
    Bytes b = good;
    Put32(b, at, v);
    return b;
  };
  struct Case {
    const char* what;
    Bytes file;
    const char* message;
  } cases[] = {
      {"short", Bytes(good.begin(), good.begin() + 4), "shorter than its 6-byte header"},
      {"cursor", [&] { Bytes b = good; b[2] = 2; return b; }(), "no icon header"},
      {"huge count", [&] { Bytes b = good; b[4] = 0xFF; b[5] = 0xFF; return b; }(), "claims 65535 images"},
      {"65 images", [&] { Bytes b = good; b[4] = 65; return b; }(), "claims 65 images"},
      {"directory cut", Bytes(good.begin(), good.begin() + 6 + 20), "directory of 2 images is cut short"},
      {"tiny image", with(6 + 8, 10), "too few for an image"},
      {"past the end", with(6 + 16 + 8, 0xFFFFFFF0), "runs past the end"},
      {"offset wraps", with(6 + 16 + 12, 0xFFFFFFFF), "runs past the end"},
      {"overlap", with(6 + 16 + 12, U32(good, 6 + 12) + 40), "two images overlap"},
      {"same image twice", with(6 + 16 + 12, U32(good, 6 + 12)), "two images overlap"},
      {"in the directory", with(6 + 12, 6), "lies inside the directory"},
      {"not an image", with(U32(good, 6 + 12), 41), "neither a bitmap nor a PNG"},
  };
  for (const Case& c : cases) {
    try {
      ParseIconFile(c.file, "x.ico");
      ADD_FAILURE() << c.what << ": taken";
    } catch (const WriterError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find("x.ico"), std::string::npos) << c.what;
    }
  }
  EXPECT_EQ(2u, ParseIconFile(good, "x.ico").size());
}

}  // namespace

namespace {

// Where orx sfx puts the payload: where the stub will look for it.
TEST(PayloadPlacement, BehindTheImageTheHeadersDescribe) {
  Program pe = MakeProgram(SampleTree());
  Bytes cut(pe.file.begin(), pe.file.end() - 0x100);  // the last section's raw data ends later
  Bytes overlay = pe.file;
  overlay.resize(overlay.size() + 300, 0xEE);  // bytes behind the image stay in front of the payload
  Bytes elf(2000, 0);
  const uint8_t ident[] = {0x7F, 'E', 'L', 'F', 2, 1, 1};
  memcpy(elf.data(), ident, sizeof ident);
  Put32(elf, 40, 5000);  // section header table at 5000: 3 x 64 bytes
  elf[58] = 64;
  elf[60] = 3;
  struct Case {
    const char* what;
    Bytes stub;
    size_t at;
  } cases[] = {
      {"PE", pe.file, pe.file.size()},
      {"PE cut short", cut, pe.file.size()},
      {"PE with bytes behind its image", overlay, overlay.size()},
      {"ELF whose section headers lie behind the file", elf, 5192},
      {"no headers", Bytes(3000, 'x'), 68000},
      {"no headers, larger than 68000", Bytes(70000, 'x'), 70000},
  };
  for (const Case& c : cases) EXPECT_EQ(c.at, PayloadOffsetFor(c.stub)) << c.what;
}

}  // namespace
