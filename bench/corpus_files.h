// The benchmark files of the corpus (shared/bench/make-corpus.sh) and reading them whole: what
// codec_bench and level_bench measure, so that both speak of the same files.
#pragma once

#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

// The whole file, or nothing when it cannot be read (or is not a regular file).
inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> v;
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return v;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return v;
  v.resize((size_t)st.st_size);
  if (!v.empty() && fread(v.data(), 1, v.size(), f) != v.size()) v.clear();
  fclose(f);
  return v;
}

// The corpus's single/ files and the largest regular file under each tree/ category
// (recursively); full adds corpus.tar, everything in one file.
inline std::vector<std::string> DefaultFiles(const std::string& corpus, bool full) {
  std::vector<std::string> files = {corpus + "/single/text.tar", corpus + "/single/binary.elf",
                                    corpus + "/single/audio.wav"};
  const char* dirs[] = {"src", "doc", "bin/elf-x86_64", "bin/elf-i386", "bin/pe-i386",
                        "bin/pe-x86_64", "audio/pcm16", "audio/pcm8", "img", "compressed"};
  for (const char* d : dirs) {
    std::string best;
    off_t bestSize = -1;
    std::function<void(const std::string&)> walk = [&](const std::string& p) {
      DIR* dir = opendir(p.c_str());
      if (!dir) return;
      while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        std::string q = p + "/" + e->d_name;
        struct stat st;
        if (lstat(q.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) walk(q);
        else if (S_ISREG(st.st_mode) && st.st_size > bestSize) {
          bestSize = st.st_size;
          best = q;
        }
      }
      closedir(dir);
    };
    walk(corpus + "/tree/" + d);
    if (!best.empty()) files.push_back(best);
  }
  if (full) files.push_back(corpus + "/corpus.tar");
  return files;
}
