// The options of orx a and orx sfx that say how entries are encoded on the way into an archive:
// the number of threads and the size of solid groups.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

struct WriterOptions;

// Solid groups of this many bytes unless --solid-group says otherwise (see the README for the
// measurements behind it).
constexpr uint64_t kDefaultSolidGroupBytes = 16ull << 20;

struct EncodingOptions {
  unsigned threads = 0;  // 0: one per processor
  uint64_t solidGroupBytes = kDefaultSolidGroupBytes;
};

// -j N, -jN, --threads=N, --solid-group=SIZE (0: one stream). Returns false when args[i] is none
// of them; throws UsageError for a bad value.
bool TakeEncodingOption(const std::vector<std::string>& args, size_t& i, EncodingOptions* out);

// Puts the choices into the writer's options.
void ApplyEncodingOptions(const EncodingOptions& choices, WriterOptions* options);

// The help lines of these options, for both commands' help texts; the arguments are the spaces
// after each option name and before each further line, so the text lines up with the rest of
// each command's help.
#define ORX_ENCODING_OPTIONS_HELP(AFTER_J, AFTER_GROUP, INDENT)                             \
  "  -j N, --threads=N" AFTER_J "encode on N threads (default: one per processor); the\n"    \
  INDENT "archive is the same whatever N. Memory: a thread's tables\n"                      \
  INDENT "(about 2 MB at -m1..-m3, 40 MB at -m4 and -m5, 80 MB for\n"                       \
  INDENT "x86 code at -m5) and about three times the size of the\n"                         \
  INDENT "file it encodes; files are read while at most 32 MB a\n"                          \
  INDENT "thread (at least 128 MB) are in flight, a larger one alone\n"                     \
  "  --solid-group=SIZE" AFTER_GROUP "with -s: files share one stream in groups of up to\n"  \
  INDENT "SIZE bytes (default 16M; suffix k, M, G), in the order of\n"                      \
  INDENT "the files; each group decodes on its own, so damage costs\n"                      \
  INDENT "one group. 0: one stream through the whole archive\n"
