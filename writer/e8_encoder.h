// Forward side of the E8 filter for x86 code: the 32-bit displacement after each 0xE8 (CALL)
// byte becomes an absolute target, which repeats far more often than the relative form.
//
// The decoder works on output pieces (whole windows, the first piece of a solid entry running to
// the window's end, one last piece), passes over pieces shorter than 256 bytes, never looks at the
// last 7 bytes of a piece, and skips the four value bytes after every 0xE8 it examines. The
// encoder scans the same positions in the original data, so both sides see the same 0xE8 bytes.
// At offset p, with file size s: a relative x with 0 < x + p < s is stored as x + p; one with
// s - p < x < s as x - s; anything else must stay as it is. The one value that cannot be
// represented (x = s - p, a call to the very end of the file, which the decoder would change)
// makes the filter unusable for that entry.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

struct OutputPiece {
  size_t offset;
  size_t length;
};

// The pieces in which the decoder outputs an entry of n bytes when its window position starts at
// startPosition (0 for a non-solid entry) in a window of windowSize bytes.
std::vector<OutputPiece> DecoderOutputPieces(uint32_t startPosition, uint32_t windowSize,
                                             size_t n);

// Transforms buffer (the whole entry) in place. Returns false, with the buffer in an unspecified
// state, when some value cannot be represented.
bool E8Encode(uint8_t* buffer, size_t n, const std::vector<OutputPiece>& pieces);
