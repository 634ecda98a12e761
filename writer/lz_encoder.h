// LZ compressor: turns an entry's bytes into the packed stream that LzDecoder reads.
//
// The stream is a sequence of blocks (Huffman-coded LZ77 blocks and range-coded multimedia
// blocks), optionally preceded by a filter header that switches on the E8 filter for x86 code or
// the entry-wide delta filter for sampled data. The compressor decides per entry which of these
// pay, and reports what the file header must carry: the dictionary code for FHF_DICT_MASK, the
// FilterHeaderPresent byte, and whether the entry continues a solid stream (FHF_SOLID).
//
// Solid mode: pass the same LzEncoderState to consecutive entries. The first entry after a reset
// starts a fresh stream; every later one continues the window, the recent distances and the last
// repeat-match exactly as the decoder keeps them when FHF_SOLID is set. All entries of one solid
// stream must use the same dictionary size.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>

#include <memory>
#include <stdexcept>
#include <vector>

// Compression levels: 0 stored (the caller writes method 0), 1 fastest .. 5 best.
constexpr int kLzMinLevel = 0;
constexpr int kLzMaxLevel = 5;
constexpr int kLzDefaultLevel = 3;

constexpr uint32_t kLzMinDictionary = 32u << 10;  // dictionary code 0
constexpr uint32_t kLzMaxDictionary = 4u << 20;   // dictionary code 7

enum class MatchFinderKind { kHashChain, kBinaryTree };
enum class ParseKind { kGreedy, kLazy, kOptimal };

struct LzOptions {
  int level = kLzDefaultLevel;
  uint32_t dictionarySize = kLzMaxDictionary;  // power of two, 32 KiB .. 4 MiB
  MatchFinderKind finder = MatchFinderKind::kHashChain;
  ParseKind parse = ParseKind::kLazy;
  uint32_t searchDepth = 48;    // hash-chain steps or tree nodes visited per position
  uint32_t niceLength = 128;    // a match this long is taken at once
  uint32_t lazySteps = 2;       // lazy parse: how many following positions may beat a match
  // Optimal parse: extra passes over each window, priced by what the previous pass chose there.
  uint32_t optimalPasses = 0;
  // The parser's running symbol counts are halved once they pass this many symbols: the lower,
  // the faster the prices follow the data.
  uint32_t priceDecayAbove = 1u << 16;
  // Hash chains: link table and head table sizes as powers of two (0: from the window), and the
  // match length after which a chain walk stops early (0: never).
  uint32_t chainBits = 0;
  uint32_t hashBits = 0;
  uint32_t goodLength = 32;
  // Stand-alone entries shorter than smallEntryBytes search smallEntryDepth steps deep and stop
  // early only at 258 bytes (0: no such rule). A small entry's time goes mostly into setting
  // up, so a deep search costs it little, and it has no long history to make up for a shallow
  // one.
  uint32_t smallEntryBytes = 0;
  uint32_t smallEntryDepth = 0;
  bool pairTable = true;        // the finder's table of 2-byte prefixes (length-2 matches)
  bool sparseLiterals = false;  // long literal runs: search ever more sparsely, skip indexing
  bool tryTwoTables = true;     // consider two main tables with a threshold
  bool thoroughBlocks = false;  // finer block splitting and more table-mode candidates
  // Optimal parse: bits a match must save beyond its literals' price (0: any saving). 16-bit
  // sampled data always gets 8 (the decoder pays for every break in a literal run).
  uint32_t matchPenaltyBits = 0;
  // Filters and multimedia blocks, each chosen by analysis of the data. Multimedia blocks are
  // only used on request: on 16-bit audio they come out about a tenth smaller than the
  // entry-wide delta filter, but range decoding runs at a few tens of MB/s, several times slower
  // than the rest of the format, and extraction speed is what every user of the archive pays.
  bool allowE8 = true;
  bool allowMultimedia = false;
  bool allowFileDelta = true;
  // Try the whole entry with and without the chosen filter and keep the smaller stream.
  bool compareFilterChoices = false;
  // Called as the entry is coded with the bytes of it done so far (each variant tried counts
  // from 0 again); for a progress display. Empty: not called.
  std::function<void(uint64_t done)> progress;
  // Stream positions are 32-bit. Before a stream passes this many bytes its positions are
  // moved down by whole windows (what lies farther back than one window is forgotten anyway),
  // and an entry that would pass it on its own is coded in pieces, without filters, each piece
  // moved down as it comes. Tests set it low to run that path on a few megabytes.
  uint64_t rebaseAbove = 0xF0000000ull;

  // The options of a level 0..5 (its row of writer/lz_levels.h; 0 gives the level-1 settings,
  // method 0 is the caller's copy). dictionarySize 0 keeps the level's default.
  static LzOptions ForLevel(int level, uint32_t dictionarySize = 0);
};

// What the compressor keeps between the entries of a solid stream.
struct LzEncoderState {
  LzEncoderState();
  ~LzEncoderState();
  void Reset();                  // the next entry starts a new (non-solid) stream
  bool Started() const;          // true once an entry has been compressed since Reset
  struct Impl;
  std::unique_ptr<Impl> impl;
};

enum LzFilterFlags : uint32_t {
  kLzFilterE8 = 2,      // E8 filter on the output
  kLzFilterDelta = 4,   // entry-wide delta filter, with a descriptor
};

struct LzEntryResult {
  std::vector<uint8_t> packed;      // the packed stream (a whole number of 32-bit words)
  uint8_t filterHeaderPresent = 0;  // FilterHeaderPresent byte of the file header
  uint32_t dictionaryCode = 7;      // d for FHF_DICT_MASK: dictionary = 1 << (d + 15)
  bool solid = false;               // set FHF_SOLID: the entry continues the previous one
  uint8_t method = 3;               // method number for the file header (1..4)
  // What the analysis chose (for listings and tests).
  uint32_t filterFlags = 0;         // kLzFilterE8 / kLzFilterDelta
  uint32_t multimediaBlocks = 0;    // number of range-coded blocks in the stream
  uint32_t huffmanBlocks = 0;
};

// Method number recorded for a level: 0 stored, 1..4 for the LZ stream (level 5 records 4).
uint8_t LzMethodForLevel(int level);

// Dictionary code d with 1 << (d + 15) == size; size must be a power of two in range.
uint32_t LzDictionaryCode(uint32_t dictionarySize);

// Compresses one entry. solidState may be null (a stand-alone entry); such an entry never gets a
// window larger than it needs: the dictionary is cut to the smallest power of two (at least
// 32 KiB) that holds the whole entry, which decodes to the same bytes with less memory to set
// up (the reported dictionaryCode is the one used). Entries and solid streams of any length are
// taken (see rebaseAbove). Throws std::invalid_argument for bad options (dictionary size not a
// power of two in range, a solid stream whose dictionary size changes).
LzEntryResult CompressEntry(const uint8_t* data, size_t n, const LzOptions& opt,
                            LzEncoderState* solidState);

// Reads the next n bytes of an entry into out; false when they cannot be read.
using LzEntryReader = std::function<bool(uint8_t* out, size_t n)>;
// Thrown by CompressEntryPieces when the reader fails.
struct LzReadError : std::runtime_error {
  LzReadError() : std::runtime_error("the entry could not be read") {}
};

// True when an entry of n bytes (next in solidState's stream, or stand-alone) is one that
// would pass rebaseAbove on its own, and so is coded in pieces without filters: such an entry
// can be read piece by piece (CompressEntryPieces) instead of being held whole.
bool LzCodesInPieces(uint64_t n, const LzOptions& options, const LzEncoderState* solidState);
// Compresses such an entry, reading it through read in pieces of at most 64 MiB; the stream is
// the one CompressEntry makes of the same bytes.
LzEntryResult CompressEntryPieces(uint64_t n, const LzEntryReader& read,
                                  const LzOptions& options, LzEncoderState* solidState);
