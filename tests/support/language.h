// The shipped English language section, and variants of it for tests.
#pragma once

#include <string>

#include "tests/support/temp_dir.h"

inline std::string EnglishLanguage() {
  return ReadText(std::string(ORX_SOURCE_DIR) + "/resources/lang/english.ini");
}

// The language section with the line of data key `key` removed.
inline std::string LanguageWithout(int key) {
  std::string s = EnglishLanguage();
  std::string needle = "\r\n" + std::to_string(key) + " = ";
  size_t data = s.find("[data]");
  size_t at = s.find(needle, data);
  if (at == std::string::npos) return s;
  size_t end = s.find("\r\n", at + 2);
  s.erase(at, end - at);
  return s;
}
