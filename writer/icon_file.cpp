/*
 * Reads the images out of an .ico file and converts between a list of images and the group
 * resource that names them. ParseIconFile checks every directory entry against the file and the
 * other entries before it copies any image. EncodeIconGroup writes the 14-byte entries, and
 * IconGroupMembers reads the resource numbers back from the last field of such entries.
 */
#include "writer/icon_file.h"

#include <string.h>

#include <algorithm>

#include "common/byte_order.h"
#include "writer/archive_writer.h"
#include "writer/byte_append.h"

namespace {


const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

}  // namespace

std::vector<IconImage> ParseIconFile(const std::vector<uint8_t>& file, const std::string& name) {
  // Throws on every call, so the code after a check can rely on what was checked.
  auto fail = [&](const std::string& why) -> void { throw WriterError(name + ": not a usable icon file: " + why); };
  if (file.size() < 6) fail("shorter than its 6-byte header");
  if (LoadLe16(file.data()) != 0 || LoadLe16(file.data() + 2) != 1) fail("no icon header (a cursor, or another kind of file)");
  uint32_t count = LoadLe16(file.data() + 4);
  if (count == 0) fail("it holds no images");
  if (count > kMaxIconImages)
    fail("it claims " + std::to_string(count) + " images; at most " + std::to_string(kMaxIconImages) + " are taken");
  size_t directoryEnd = 6 + 16 * (size_t)count;
  if (file.size() < directoryEnd)
    fail("its directory of " + std::to_string(count) + " images is cut short (" + std::to_string(file.size()) + " bytes)");
  std::vector<IconImage> images;
  std::vector<std::pair<uint64_t, uint64_t>> spans;
  for (uint32_t i = 0; i < count; i++) {
    size_t e = 6 + 16 * (size_t)i;
    // Held in 64 bits so that offset + size cannot wrap: 0xFFFFFFF0 + 40 stays above any real file
    // size instead of becoming 24.
    uint64_t size = LoadLe32(file.data() + e + 8), offset = LoadLe32(file.data() + e + 12);
    std::string which = "image " + std::to_string(i + 1);
    // 40 bytes is the size of a BITMAPINFOHEADER. The minimum also keeps the 8-byte signature
    // comparison and the 4-byte header read below within the image.
    if (size < 40) fail(which + " has " + std::to_string(size) + " bytes, too few for an image");
    if (offset < directoryEnd) fail(which + " lies inside the directory");
    if (offset + size > file.size())
      fail(which + " (" + std::to_string(size) + " bytes at " + std::to_string(offset) + ") runs past the end of the file (" +
           std::to_string(file.size()) + " bytes)");
    spans.push_back({offset, offset + size});
  }
  // A copy is sorted because spans must stay in directory order for the loop that builds the
  // images.
  std::vector<std::pair<uint64_t, uint64_t>> sorted = spans;
  std::sort(sorted.begin(), sorted.end());
  // Once sorted by start, comparing neighbours finds any overlap. Images may touch, but two
  // entries that point at the same bytes are refused.
  for (size_t i = 1; i < sorted.size(); i++)
    if (sorted[i].first < sorted[i - 1].second) fail("two images overlap");
  for (uint32_t i = 0; i < count; i++) {
    size_t e = 6 + 16 * (size_t)i;
    IconImage image{file[e], file[e + 1], file[e + 2], (uint16_t)LoadLe16(file.data() + e + 4), (uint16_t)LoadLe16(file.data() + e + 6),
                    std::vector<uint8_t>(file.begin() + spans[i].first, file.begin() + spans[i].second)};
    bool png = memcmp(image.bytes.data(), kPngSignature, 8) == 0;
    // A bitmap begins with its header's own size, which is 40 for BITMAPINFOHEADER.
    bool bitmap = LoadLe32(image.bytes.data()) == 40;
    if (!png && !bitmap) fail("image " + std::to_string(i + 1) + " is neither a bitmap nor a PNG image");
    images.push_back(std::move(image));
  }
  return images;
}

// ids must hold at least as many numbers as there are images; ids[i] belongs to images[i].
std::vector<uint8_t> EncodeIconGroup(const std::vector<IconImage>& images, const std::vector<uint16_t>& ids) {
  std::vector<uint8_t> g;
  AppendLe16(g, 0);
  AppendLe16(g, 1);
  AppendLe16(g, (uint32_t)images.size());
  for (size_t i = 0; i < images.size(); i++) {
    const IconImage& m = images[i];
    g.insert(g.end(), {m.width, m.height, m.colours, 0});
    AppendLe16(g, m.planes);
    AppendLe16(g, m.bitCount);
    uint32_t size = (uint32_t)m.bytes.size();
    // The 32-bit size goes out as two 16-bit halves, the low one first.
    AppendLe16(g, size);
    AppendLe16(g, size >> 16);
    AppendLe16(g, ids[i]);
  }
  return g;
}

std::vector<uint16_t> IconGroupMembers(const std::vector<uint8_t>& group) {
  std::vector<uint16_t> ids;
  if (group.size() < 6) return ids;
  uint32_t count = LoadLe16(group.data() + 4);
  // Stops at the last whole entry whatever the count claims: 40 bytes claiming 3 entries yield 2
  // numbers, since the third would end at byte 48.
  for (uint32_t i = 0; i < count && 6 + 14 * (size_t)(i + 1) <= group.size(); i++)
    ids.push_back((uint16_t)LoadLe16(group.data() + 6 + 14 * (size_t)i + 12));
  return ids;
}
