// A block header as it goes to disk: as built, or, with a header password
// (MHF_HEADERS_ENCRYPTED), enciphered on its own behind its length (writer/crypt_blocks.h).
#pragma once

#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

std::vector<uint8_t> StoredHeader(std::vector<uint8_t> header,
                                  const std::optional<std::string>& headerPassword);
// The size on disk of a header of plainSize bytes.
uint64_t StoredHeaderSize(uint64_t plainSize, const std::optional<std::string>& headerPassword);
