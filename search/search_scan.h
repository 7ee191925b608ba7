#pragma once
// What the scan of one chunk's text notes, and the AVX2 kernels of that scan
// (search_scan_wide.cpp), which run only where wideKernels() says the processor and the
// system have AVX2. Types, constants and plain helpers of internal linkage only besides:
// the kernels' file is compiled for AVX2, so nothing that the rest of the program also
// compiles may be defined there with a name the linker could take for the other's.
#include <emmintrin.h>
#include <stdint.h>

#include "index/index_store.h"
#include "search/search_limits.h"

// The most units the texts of a chunk's records hold when each is at most a full path
// long, as the walker makes them; longer texts are tested key by key.
constexpr uint64_t MAX_CHUNK_UNITS = SEARCH_CHUNK_KEYS * ROW_PATH_UNITS;

// Where the texts of a chunk's records end, counted from the start of the first, with
// room after them for the padding that stops a search for an end.
constexpr int END_PADDING = 16;
struct ChunkEnds {
  int32_t at[SEARCH_CHUNK_KEYS + END_PADDING];
};

// The scan's loops are the whole of the work: what they call is to be part of them, with
// the anchor they were given in registers, not read from memory again at every call.
#ifdef _MSC_VER
#define LOOP_BODY __forceinline
#else
#define LOOP_BODY inline __attribute__((always_inline))
#endif

// A scan asks for the text this far ahead of where it reads: the hardware's own prefetch
// keeps too few lines in flight for a loop that does this much work per line, and the
// scan then waits on the cache where reading alone would not.
constexpr uint64_t PREFETCH_UNITS = 4096;

namespace {

// A hint, which never faults; the address, past the end of a pool near its end, is made
// as a number.
LOOP_BODY void prefetchAhead(const wchar_t* at) {
  _mm_prefetch((const char*)((uintptr_t)at + PREFETCH_UNITS * sizeof(wchar_t)), _MM_HINT_T0);
}

}  // namespace

constexpr int MAX_ANCHOR_UNITS = 2;

// One or two units of the query, at their offsets in it, looked for at every start
// position. A unit matches where (unit | fold) equals it: a folded small letter also
// accepts its capital, whose code differs only in 0x20.
struct ChunkAnchor {
  int units;
  int at[MAX_ANCHOR_UNITS];  // offsets in the query, rising; both the same for one unit
  wchar_t unit[MAX_ANCHOR_UNITS];
  uint16_t foldBit[MAX_ANCHOR_UNITS];  // 0x20 or 0
  __m128i want[MAX_ANCHOR_UNITS];
  __m128i fold[MAX_ANCHOR_UNITS];
};

// The rounds of a part of a chunk's text where the anchor's units stand: each with its
// first start position, counted from the text's first unit, and a bit for each of its
// 32 starts where they do.
constexpr uint32_t ROUND_ROOM = 512;
struct ChunkRounds {
  uint32_t count;
  uint32_t at[ROUND_ROOM + 1];
  uint32_t bits[ROUND_ROOM + 1];
};

// A chunk of names at most this long, in a store whose names' end bits are kept, is
// scanned whole (scanEndedNames in search_match.cpp): it notes every round where the
// anchor stands or, for a query of one or two units, each start as one bit, 32 starts a
// word.
constexpr uint64_t DENSE_UNITS = 131072;
constexpr uint64_t DENSE_WORDS = DENSE_UNITS / 32 + 12;
struct NameRounds {
  uint32_t count;
  uint32_t at[DENSE_WORDS];
  uint32_t bits[DENSE_WORDS];
};

// The end bits of the names of a chunk, 64 of its units to a word, from its first unit
// on, and how many of its names end before each word.
struct ChunkNameEnds {
  uint64_t bits[DENSE_UNITS / 64 + 1];
  uint32_t before[DENSE_UNITS / 64 + 1];
};

namespace {

// The last word of a store's end bits that holds one of a chunk's units, counted from the
// word that holds its first (the chunk's names take `length` units from `begin`): the
// words after it may lie beyond the used pool.
inline uint64_t lastEndWord(uint64_t begin, uint64_t length) { return (begin + length - 1) / 64 - begin / 64; }

// Word k of the end bits of a chunk's names (StoreNames), from its first unit on:
// endBits from bit `begin` on, lastWord as lastEndWord says. The bits past the chunk in
// its last word are those of the names after it.
inline uint64_t chunkEndWord(const uint64_t* endBits, uint64_t begin, uint64_t lastWord, uint64_t k) {
  const uint64_t* ends = endBits + begin / 64;
  const unsigned shift = (unsigned)(begin % 64);
  uint64_t bits = ends[k] >> shift;
  if (shift && k < lastWord) bits |= ends[k + 1] << (64 - shift);
  return bits;
}

}  // namespace

// The records of one chunk whose text holds the query, numbered from its first, in order.
// A start writes at the count whether it counts or not; the records found so far all
// come before its own, so the count stays below its record's number. A word of starts
// with none that counts writes there too, which may be one past the last record.
struct ChunkMatches {
  uint32_t count;
  uint32_t at[SEARCH_CHUNK_KEYS + 1];
};

// mapNames (search_match.cpp) for the first `records` keys, a multiple of 8, without its
// padding and its test of where the last name ends.
bool mapNamesWide(const IndexKey* keys, uint64_t records, uint32_t begin, int32_t* ends);

// The full rounds of findAnchors (search_match.cpp) from `at` on, with its rules; the
// starts of a last round that does not fit are left to it.
uint64_t findAnchorRoundsWide(const wchar_t* text, uint64_t at, uint64_t length, const ChunkAnchor& anchor, bool fold,
                              ChunkRounds* rounds);

// markAnchors (search_match.cpp).
uint64_t markAnchorRoundsWide(const wchar_t* text, uint64_t length, const ChunkAnchor& anchor, uint32_t* words,
                              NameRounds* rounds);

// alignNameEnds (search_match.cpp).
void alignNameEndsWide(const uint64_t* endBits, uint64_t begin, uint64_t length, ChunkNameEnds* names);

// takeEndedRecords (search_match.cpp); answers how many it noted in found->at.
uint32_t takeEndedRecordsWide(const uint32_t* words, const uint64_t* endBits, uint64_t begin, uint64_t length,
                              int32_t units, ChunkMatches* found);

// Lowers *low to the smallest and raises *high to the largest entry number of the
// first `records` of keys, a multiple of 8.
void entryRangeWide(const IndexKey* keys, uint64_t records, uint32_t* low, uint32_t* high);

