/*
 * Finish closes the stream with a partial word; AppendTo copies it unpadded.
 */
#include "writer/bit_writer.h"

#include "common/byte_order.h"

std::vector<uint8_t> BitWriter::Finish() {
  if (fill_ > 0) Write(0, 32 - fill_);
  std::vector<uint8_t> out;
  out.swap(bytes_);
  acc_ = 0;
  fill_ = 0;
  return out;
}

void BitWriter::AppendTo(BitWriter& other) const {
  for (size_t i = 0; i + 4 <= bytes_.size(); i += 4) {
    other.Write(LoadLe32(&bytes_[i]), 32);
  }
  // Write masks off the old bits above fill_.
  if (fill_ > 0) other.Write((uint32_t)acc_, fill_);
}
