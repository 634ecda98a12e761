// One file entry's data made ready for the archive away from the writer's thread: read,
// encoded and (with an entry password) enciphered, with the CRC of the data, or the error met
// on the way (given to the writer when the entry's turn comes, so that messages keep the
// archive's order).
#pragma once

#include <stdint.h>

#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "writer/entry_encoder.h"
#include "writer/entry_inputs.h"

struct PreparedEntry {
  EncodedEntry encoded;
  uint32_t crc = 0xFFFFFFFFu;
  uint64_t size = 0;
  std::exception_ptr error;
};

// Prepares item with encoder into *out; never throws. coded (may be empty) is told the bytes
// coded as the encoding goes on, and the rest of the entry's bytes at its end.
void PrepareEntry(const FileEntryInput& item, EntryEncoder* encoder,
                  const std::optional<std::string>& password, PreparedEntry* out,
                  const std::function<void(uint64_t bytes)>& coded);
