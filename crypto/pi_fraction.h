// The fractional part of pi in binary, which Blowfish takes as its initial P-array and S-boxes.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Blowfish's 18 + 4 * 256 words. The scratch numbers live on the stack (12.5 KB).
constexpr size_t kPiFractionMaxWords = 1042;

// Writes the first 32 * count bits of pi's fraction (count at most kPiFractionMaxWords), most
// significant word first: words[0] = 0x243F6A88 (pi = 3.243F6A88 85A308D3 ...). Time grows with
// the square of count (all 1042 words: about 25 ms).
void PiFractionWords(uint32_t* words, size_t count);
