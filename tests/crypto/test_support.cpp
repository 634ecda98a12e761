/*
 * Decodes the text of known-answer files into bytes for the crypto tests. LoadVectors splits a
 * file into maps that still hold raw text, and FromHex and MessageOf then turn single values into
 * bytes. A file that cannot be opened, a line without a separator, hex of odd length or an
 * unquoted message throws std::runtime_error.
 */
#include "tests/crypto/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

std::vector<VectorCase> LoadVectors(const std::string& fileName) {
  const std::string path = std::string(ORX_SOURCE_DIR) + "/tests/vectors/" + fileName;
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::vector<VectorCase> cases;
  VectorCase current;
  std::string line;
  // An empty case is not stored, so repeated blank lines add nothing. The call after the loop
  // stores a last case that no blank line follows.
  auto flush = [&] {
    if (!current.empty()) cases.push_back(current);
    current.clear();
  };
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) {
      flush();
      continue;
    }
    if (line[0] == '#') continue;
    // Only the first " = " splits, so a value may contain another one.
    const size_t eq = line.find(" = ");
    if (eq == std::string::npos) throw std::runtime_error("bad line in " + path + ": " + line);
    current[line.substr(0, eq)] = line.substr(eq + 3);
  }
  flush();
  return cases;
}

Bytes FromHex(const std::string& hex) {
  if (hex.size() % 2) throw std::runtime_error("odd hex length: " + hex);
  Bytes out(hex.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) out[i] = std::stoi(hex.substr(2 * i, 2), nullptr, 16);
  return out;
}

std::string ToHex(const uint8_t* data, size_t length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < length; ++i) {
    s += kDigits[data[i] >> 4];
    s += kDigits[data[i] & 15];
  }
  return s;
}

Bytes MessageOf(const VectorCase& c) {
  const std::string& m = c.at("msg");
  if (m.size() < 2 || m.front() != '"' || m.back() != '"') throw std::runtime_error("msg: " + m);
  const std::string text = m.substr(1, m.size() - 2);
  size_t repeat = 1;
  auto it = c.find("repeat");
  if (it != c.end()) repeat = std::stoul(it->second);
  Bytes out;
  out.reserve(text.size() * repeat);
  for (size_t i = 0; i < repeat; ++i) out.insert(out.end(), text.begin(), text.end());
  return out;
}

Bytes RandomBytes(std::mt19937_64& rng, size_t length) {
  Bytes b(length);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

void ReverseWords(uint8_t* data, size_t length) {
  // A tail shorter than four bytes stays as it is: with length 10, bytes 8 and 9 are untouched.
  for (size_t i = 0; i + 4 <= length; i += 4) std::reverse(data + i, data + i + 4);
}
