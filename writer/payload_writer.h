// Builds self-extractors: the stub, then right behind its image the payload block (header,
// language section, settings) and the archive.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

struct PayloadSettings {
  uint32_t mode = 0;
  std::string promptCaption;
  std::string promptText;
  uint32_t promptStyle = 0;
  std::string aboutText;
  std::string targetFolder;
  std::string runAfter;
  uint32_t offerOverwrite = 0;
  uint32_t unattended = 0;
  std::string commandA;
  std::string commandB;
};

// Little-endian pieces of the settings block.
void AppendU32(std::vector<uint8_t>& out, uint32_t v);
void AppendCounted(std::vector<uint8_t>& out, const std::string& text);

std::vector<uint8_t> EncodeSettings(const PayloadSettings& s);
// Header + language section + settings. The language section must be 1..65535 bytes.
std::vector<uint8_t> BuildPayloadBlock(const std::string& language, const PayloadSettings& s);

// Where the payload goes behind this stub: the end of its file, or the end of its image when its
// headers describe more bytes than it has; 68000 at least for a stub without readable headers,
// which searches from there.
size_t PayloadOffsetFor(const std::vector<uint8_t>& stub);

// Writes stub (padded with zeros to PayloadOffsetFor), payload block and archive bytes
// to outPath. Fails with a message when the archive would not begin within the first 131072
// bytes, where the stub's reader looks for it.
bool WriteSelfExtractor(const std::vector<uint8_t>& stub, const std::string& language,
                        const PayloadSettings& s, const std::vector<uint8_t>& archive,
                        const std::string& outPath, std::string* error);
// The same with the archive copied from the file at archivePath, a piece at a time, so that a
// large archive is never held in memory.
bool WriteSelfExtractorFromFile(const std::vector<uint8_t>& stub, const std::string& language,
                                const PayloadSettings& s, const std::string& archivePath,
                                const std::string& outPath, std::string* error);

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out);
