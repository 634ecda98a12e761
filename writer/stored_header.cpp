#include "writer/stored_header.h"

#include "writer/crypt_blocks.h"

std::vector<uint8_t> StoredHeader(std::vector<uint8_t> header,
                                  const std::optional<std::string>& headerPassword) {
  if (!headerPassword) return header;
  return EncipherHeader(header, *headerPassword);
}

uint64_t StoredHeaderSize(uint64_t plainSize, const std::optional<std::string>& headerPassword) {
  if (!headerPassword) return plainSize;
  return 2 + (plainSize + 7) / 8 * 8;  // the length, then whole cipher blocks
}
