#pragma once
// What the scan of one chunk's text notes, and the AVX2 kernels of that scan
// (search_scan_wide.cpp), which run only where wideKernels() says the processor and the
// system have AVX2. Types, constants and plain helpers of internal linkage only besides:
// the kernels' file is compiled for AVX2, so nothing that the rest of the program also
// compiles may be defined there with a name the linker could take for the other's.
#include <emmintrin.h>
#include <immintrin.h>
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

// The same for the end bits of the names, `word` being the word of the units read.
LOOP_BODY void prefetchEndsAhead(const uint64_t* word) {
  _mm_prefetch((const char*)((uintptr_t)word + PREFETCH_UNITS / 64 * sizeof(uint64_t)), _MM_HINT_T0);
}

}  // namespace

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
// scanned whole (scanEndedNames in search_match.cpp) from the first unit of the word of
// end bits that holds its own first unit, so that the bit of a start and the end bit of
// its unit lie at the same place of their words: it notes every round of 64 starts, a
// word of end bits, where the anchor stands. Its rounds are those of its own units and
// of the up to 63 before them in their first word.
constexpr uint64_t DENSE_UNITS = 131072;
constexpr uint64_t DENSE_ROUNDS = DENSE_UNITS / 64 + 2;
struct NameRounds {
  uint32_t count;
  uint32_t at[DENSE_ROUNDS];
  uint64_t bits[DENSE_ROUNDS];
};

// How many of a chunk's names end before each of its words of end bits (from the word
// that holds its first unit), counted from its first name: the names before it that end
// in its first word count below zero.
struct NameCounts {
  int32_t before[DENSE_ROUNDS];
};

// How many first starts of names a word of 64 starts notes with no branch on how many it
// holds (the kernel's Bits::notedFirsts): enough for most words where the anchor stands
// in most rounds; a word with more notes the rest one by one.
constexpr int MOST_NOTED_FIRSTS = 4;

// The records of one chunk whose text holds the query, numbered from its first, in order.
// A start writes at the count whether it counts or not, and a word of 64 starts at the
// count and the places after it that it notes with no branch; the records found so far
// all come before their own, so the count stays below the number of the next record to
// count, and a write lands at most MOST_NOTED_FIRSTS - 1 places past the last record.
struct ChunkMatches {
  uint32_t count;
  uint32_t at[SEARCH_CHUNK_KEYS + MOST_NOTED_FIRSTS];
};

namespace {

// The records of a chunk's names that hold the query, taken with the bit operations of a
// kernel, Bits: count(x), the set bits of x; countBelow(x, n), those below bit n, which
// is below 64; lowest(x), the lowest set bit of x, which is not 0. The SSE2 kernels count
// in software, the AVX2 kernels with POPCNT and BMI; notedFirsts is their number of
// first starts a word notes without a branch. Starts are counted from the first
// unit of `ends`, the word of end bits that holds the chunk's first unit, `from`.

// The record of a start: how many names of the chunk end before it.
template <typename Bits>
LOOP_BODY int32_t recordOfStart(const NameCounts& counts, const uint64_t* ends, uint64_t start) {
  return counts.before[start / 64] + (int32_t)Bits::countBelow(ends[start / 64], (unsigned)(start % 64));
}

// Notes in found each record of a chunk whose name holds a query of UNITS units, all of
// which the anchor looked for, from the rounds where it stands: once for each name, and
// for two units not where the first stands on a name's last unit, since the second is
// then the next name's. Answers how many it noted. Each start is noted whether it counts
// or not, and its name is the one noted last when it does not: no branch on either.
template <typename Bits, int UNITS>
LOOP_BODY uint32_t takeAnchorRecordsWith(const NameRounds& rounds, const uint64_t* ends, const NameCounts& counts,
                                     uint64_t from, ChunkMatches* found) {
  // Kept in registers: read back from found after each write to found->at, which might
  // be the same memory for all the compiler knows, it would make every start wait for
  // the one before.
  uint32_t count = 0;
  int32_t last = -1;
  for (uint32_t r = 0; r < rounds.count; r++) {
    for (uint64_t bits = rounds.bits[r]; bits; bits &= bits - 1) {
      const uint64_t start = rounds.at[r] + Bits::lowest(bits);
      const int32_t record = recordOfStart<Bits>(counts, ends, start);
      bool holds = start >= from && record != last;
      if (UNITS == 2) holds &= !(ends[start / 64] >> (start % 64) & 1);
      found->at[count] = (uint32_t)record;
      count += holds;
      last = holds ? record : last;
    }
  }
  return count;
}

// The same as takeAnchorRecordsWith for a chunk where the anchor stands in most rounds, from
// the bits of all `wordCount` words of its starts, `words`: sixty-four starts are taken
// at once. A start on a name's last unit does not count for two units.
// The first start of each name that counts is then the lowest bit its name has set: with
// its last unit marked as well, so that every name has one, subtracting the bit of each
// name's first unit clears exactly that, whether the name lies in one word or spans
// several. The starts before `from` are clear, and the names before it count below zero.
template <typename Bits, int UNITS>
LOOP_BODY uint32_t takeEndedRecordsWith(const uint64_t* words, const uint64_t* ends, uint64_t wordCount, uint64_t from,
                                    ChunkMatches* found) {
  static_assert(Bits::notedFirsts <= MOST_NOTED_FIRSTS, "the notes past the last record need room");
  uint32_t count = 0;
  int32_t base = -(int32_t)Bits::countBelow(ends[0], (unsigned)from);
  uint64_t startCarry = 1;
  unsigned char borrow = 0;
  for (uint64_t k = 0; k < wordCount; k++) {
    const uint64_t nameEnds = ends[k];
    uint64_t hits = words[k];
    if (UNITS == 2) hits &= ~nameEnds;
    const uint64_t starts = nameEnds << 1 | startCarry;
    startCarry = nameEnds >> 63;
    const uint64_t marked = hits | nameEnds;
    unsigned long long taken;
    borrow = _subborrow_u64(borrow, marked, starts, &taken);
    uint64_t firsts = marked & ~(uint64_t)taken & hits;
    // The first starts of a word are noted at the count and after it, each written
    // whether it is there or not (the top bit stands in for one that is not, so that the
    // count below it has a bit to stop at), and counted once the word is done: no note
    // waits for the count of the one before.
    uint32_t* const out = found->at + count;
    uint32_t noted = 0;
    for (int i = 0; i < Bits::notedFirsts; i++) {
      out[i] = (uint32_t)(base + (int32_t)Bits::countBelow(nameEnds, Bits::lowest(firsts | 1ull << 63)));
      noted += firsts != 0;
      firsts &= firsts - 1;
    }
    for (; firsts; firsts &= firsts - 1)
      out[noted++] = (uint32_t)(base + (int32_t)Bits::countBelow(nameEnds, Bits::lowest(firsts)));
    count += noted;
    base += (int32_t)Bits::count(nameEnds);
  }
  return count;
}

// Turns the starts noted in found into their records.
template <typename Bits>
LOOP_BODY void recordStartsWith(const NameCounts& counts, const uint64_t* ends, ChunkMatches* found) {
  for (uint32_t f = 0; f < found->count; f++) found->at[f] = (uint32_t)recordOfStart<Bits>(counts, ends, found->at[f]);
}

}  // namespace

// mapNames (search_match.cpp) for the first `records` keys, a multiple of 8, without its
// padding and its test of where the last name ends.
bool mapNamesWide(const IndexKey* keys, uint64_t records, uint32_t begin, int32_t* ends);

// The full rounds of findAnchors (search_match.cpp) from `at` on, with its rules; the
// starts of a last round that does not fit are left to it.
uint64_t findAnchorRoundsWide(const wchar_t* text, uint64_t at, uint64_t length, const ChunkAnchor& anchor, bool fold,
                              ChunkRounds* rounds);

// markAnchors (search_match.cpp).
uint64_t markAnchorRoundsWide(const wchar_t* text, uint64_t length, const uint64_t* ends, const ChunkAnchor& anchor,
                              NameRounds* rounds);

// countNameEnds, takeAnchorRecords, takeEndedRecords and recordStarts (search_match.cpp).
void countNameEndsWide(const uint64_t* ends, uint64_t words, uint64_t from, NameCounts* counts);
uint32_t takeAnchorRecordsWide(const NameRounds& rounds, const uint64_t* ends, const NameCounts& counts, uint64_t from,
                               int32_t units, ChunkMatches* found);
uint32_t takeEndedRecordsWide(const uint64_t* words, const uint64_t* ends, uint64_t wordCount, uint64_t from,
                              int32_t units, ChunkMatches* found);
void recordStartsWide(const NameCounts& counts, const uint64_t* ends, ChunkMatches* found);

// Lowers *low to the smallest and raises *high to the largest entry number of the
// first `records` of keys, a multiple of 8.
void entryRangeWide(const IndexKey* keys, uint64_t records, uint32_t* low, uint32_t* high);

