// Machin's formula, pi = 16 atan(1/5) - 4 atan(1/239), with atan(1/x) = 1/x - 1/(3 x^3) +
// 1/(5 x^5) - ..., summed in fixed point: word 0 the integer part, then the fraction words and
// two guard words. Every term is truncated, so the sum falls short by less than one unit of the
// last word per term (about 9,300 terms for 1042 words); the two guard words take that error
// and the words returned are exact unless pi's digits there were a run of 64 zero bits (where a
// borrow from the guard words would reach the returned ones), which they are not for the words
// computed here: the tests compare every word with the published table.
#include "crypto/pi_fraction.h"

#include <string.h>

namespace {

// (high * 2^32 + low) / divisor with high < divisor, and the remainder. On x86 one divl: the
// compiler would otherwise divide 64 bits by 64 (x86-64) or call a library routine (i686).
inline uint32_t DivideWord(uint32_t high, uint32_t low, uint32_t divisor, uint32_t* remainder) {
#if defined(__i386__) || defined(__x86_64__)
  uint32_t quotient, rest;
  __asm__("divl %4" : "=a"(quotient), "=d"(rest) : "a"(low), "d"(high), "rm"(divisor));
  *remainder = rest;
  return quotient;
#else
  uint64_t value = (uint64_t)high << 32 | low;
  *remainder = (uint32_t)(value % divisor);
  return (uint32_t)(value / divisor);
#endif
}

// sum += coefficient * atan(1/x) or sum -= it, over length words; term and part are scratch.
void AddArctan(uint32_t* sum, uint32_t* term, uint32_t* part, size_t length, uint32_t coefficient,
               uint32_t x, bool subtract) {
  memset(term, 0, length * sizeof *term);
  uint32_t rest = 0;
  term[0] = DivideWord(0, coefficient, x, &rest);
  for (size_t i = 1; i < length; ++i) term[i] = DivideWord(rest, 0, x, &rest);
  const uint32_t xSquared = x * x;
  size_t first = 0;  // the words of term before it are 0
  for (uint32_t odd = 1;; odd += 2) {
    while (first < length && term[first] == 0) ++first;
    if (first == length) break;
    // part = term / odd, and term /= x^2 for the next one, in one pass: two independent chains
    // of divisions run side by side.
    uint32_t restPart = 0, restTerm = 0;
    for (size_t i = first; i < length; ++i) {
      uint32_t word = term[i];
      part[i] = DivideWord(restPart, word, odd, &restPart);
      term[i] = DivideWord(restTerm, word, xSquared, &restTerm);
    }
    uint32_t carry = 0;
    for (size_t i = length; i-- > 0;) {
      uint32_t add = i >= first ? part[i] : 0;
      if (i < first && carry == 0) break;
      uint64_t s = subtract ? (uint64_t)sum[i] - add - carry : (uint64_t)sum[i] + add + carry;
      sum[i] = (uint32_t)s;
      carry = (uint32_t)(s >> 32) & 1;
    }
    subtract = !subtract;
  }
}

}  // namespace

void PiFractionWords(uint32_t* words, size_t count) {
  if (count > kPiFractionMaxWords) count = kPiFractionMaxWords;
  constexpr size_t kLength = 1 + kPiFractionMaxWords + 2;
  const size_t length = 1 + count + 2;
  uint32_t sum[kLength] = {}, term[kLength], part[kLength];
  AddArctan(sum, term, part, length, 16, 5, false);
  AddArctan(sum, term, part, length, 4, 239, true);
  memcpy(words, sum + 1, count * sizeof *words);
}
