// Icon files (.ico) and the icon resources of a Windows program made from them.
//
// An .ico file: a 6-byte header (u16 0, u16 type 1, u16 count), `count` 16-byte entries (width,
// height, colours, reserved, u16 planes, u16 bit count, u32 size, u32 file offset of the image)
// and the images: each a bitmap (BITMAPINFOHEADER, colour and mask rows) or a PNG file.
//
// In a program each image is an RT_ICON resource of its own, and an RT_GROUP_ICON resource
// lists them: the same 6-byte header and 14-byte entries whose last field is the number of the
// RT_ICON resource instead of a file offset.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

struct IconImage {
  uint8_t width, height, colours;  // 0 width or height: 256 pixels
  uint16_t planes, bitCount;
  std::vector<uint8_t> bytes;
};

// The images of an .ico file. Refuses (WriterError, with the reason) a file that is cut short,
// claims more images than it holds or more than kMaxIconImages, has images that overlap each
// other or the directory, or images that are neither a bitmap nor a PNG.
constexpr uint32_t kMaxIconImages = 64;
std::vector<IconImage> ParseIconFile(const std::vector<uint8_t>& file, const std::string& name);

// The RT_GROUP_ICON resource for `images` stored as RT_ICON resources numbered `ids`.
std::vector<uint8_t> EncodeIconGroup(const std::vector<IconImage>& images, const std::vector<uint16_t>& ids);
// The RT_ICON numbers an RT_GROUP_ICON resource refers to (none for a damaged one).
std::vector<uint16_t> IconGroupMembers(const std::vector<uint8_t>& group);
