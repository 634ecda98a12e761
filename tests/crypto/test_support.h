// Helpers shared by the crypto tests: known-answer files, hex, random bytes, and the OpenSSL
// oracle's entry points used by more than one test file.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <random>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A known-answer file under tests/vectors/: cases separated by blank lines, each a set of
// "name = value" lines; '#' starts a comment line. Values are kept as written (quotes included).
using VectorCase = std::map<std::string, std::string>;
std::vector<VectorCase> LoadVectors(const std::string& fileName);

Bytes FromHex(const std::string& hex);
std::string ToHex(const uint8_t* data, size_t length);
inline std::string ToHex(const Bytes& b) { return ToHex(b.data(), b.size()); }
// The message of a hash case: msg = "ascii" repeated `repeat` times (default once).
Bytes MessageOf(const VectorCase& c);

Bytes RandomBytes(std::mt19937_64& rng, size_t length);

// Reverses the bytes of every 4-byte group in place (big- versus little-endian block halves).
void ReverseWords(uint8_t* data, size_t length);
