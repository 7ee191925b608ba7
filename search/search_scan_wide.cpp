// The AVX2 kernels of a chunk's scan: this file alone is compiled for AVX2, BMI and
// POPCNT, and only runs where wideKernels() found them. It defines nothing but its
// kernels and what an unnamed namespace holds, so no code compiled here can stand in for
// code the rest of the program compiles for SSE2.
#include "search/search_scan.h"

#include <immintrin.h>
#include <string.h>

namespace {

template <bool FOLD>
LOOP_BODY __m256i unitIs(const wchar_t* start, const __m256i& want, const __m256i& fold) {
  __m256i units = _mm256_loadu_si256((const __m256i*)start);
  if constexpr (FOLD) units = _mm256_or_si256(units, fold);
  return _mm256_cmpeq_epi16(units, want);
}

// The anchor's offsets, and its units each in every 16-bit lane: a copy of its own, which
// the stores of a loop cannot change, so the loop keeps it in registers.
template <int UNITS>
struct WideAnchor {
  int at[UNITS];
  __m256i want[UNITS];
  __m256i fold[UNITS];
  explicit WideAnchor(const ChunkAnchor& anchor) {
    for (int i = 0; i < UNITS; i++) {
      at[i] = anchor.at[i];
      want[i] = _mm256_set1_epi16((short)anchor.unit[i]);
      fold[i] = _mm256_set1_epi16((short)anchor.foldBit[i]);
    }
  }
};

// The bits of the round of 32 starts at `round` where the anchor's units stand.
template <bool FOLD, int UNITS>
LOOP_BODY uint32_t roundStarts(const wchar_t* round, const WideAnchor<UNITS>& wide) {
  __m256i low = unitIs<FOLD>(round + wide.at[0], wide.want[0], wide.fold[0]);
  __m256i high = unitIs<FOLD>(round + 16 + wide.at[0], wide.want[0], wide.fold[0]);
  for (int i = 1; i < UNITS; i++) {
    low = _mm256_and_si256(low, unitIs<FOLD>(round + wide.at[i], wide.want[i], wide.fold[i]));
    high = _mm256_and_si256(high, unitIs<FOLD>(round + 16 + wide.at[i], wide.want[i], wide.fold[i]));
  }
  // Packing works within each 128-bit half; the permutation puts the starts back in order.
  return (uint32_t)_mm256_movemask_epi8(_mm256_permute4x64_epi64(_mm256_packs_epi16(low, high), 0xD8));
}

template <bool FOLD, int UNITS>
uint64_t findRounds(const wchar_t* text, uint64_t at, uint64_t length, const ChunkAnchor& anchor,
                    ChunkRounds* rounds) {
  const uint64_t reach = (uint64_t)anchor.at[UNITS - 1];
  const WideAnchor<UNITS> wide(anchor);
  uint32_t count = rounds->count;
  for (; at + 32 + reach <= length && count < ROUND_ROOM; at += 32) {
    prefetchAhead(text + at);
    const uint32_t bits = roundStarts<FOLD, UNITS>(text + at, wide);
    rounds->at[count] = (uint32_t)at;
    rounds->bits[count] = bits;
    count += bits != 0;
  }
  rounds->count = count;
  return at;
}

// markAnchors (search_match.cpp).
template <int UNITS>
uint64_t markRounds(const wchar_t* text, uint64_t length, const uint64_t* ends, const ChunkAnchor& anchor,
                    NameRounds* rounds) {
  const uint64_t reach = (uint64_t)anchor.at[UNITS - 1];
  const WideAnchor<UNITS> wide(anchor);
  uint32_t count = 0;
  uint64_t at = 0;
  for (; at + 64 + reach <= length; at += 64) {
    prefetchAhead(text + at);
    prefetchAhead(text + at + 32);
    prefetchEndsAhead(ends + at / 64);
    const uint64_t bits = roundStarts<false, UNITS>(text + at, wide) |
                          (uint64_t)roundStarts<false, UNITS>(text + at + 32, wide) << 32;
    rounds->at[count] = (uint32_t)at;
    rounds->bits[count] = bits;
    count += bits != 0;
  }
  rounds->count = count;
  return at;
}

struct WideBits {
  static constexpr int notedFirsts = 4;
  static LOOP_BODY unsigned count(uint64_t bits) { return (unsigned)_mm_popcnt_u64(bits); }
  static LOOP_BODY unsigned countBelow(uint64_t bits, unsigned n) {
    return (unsigned)_mm_popcnt_u64(_bzhi_u64(bits, n));
  }
  static LOOP_BODY unsigned lowest(uint64_t bits) { return (unsigned)_tzcnt_u64(bits); }
};

}  // namespace

bool mapNamesWide(const IndexKey* keys, uint64_t records, uint32_t begin, int32_t* ends) {
  // Eight keys are three vectors of 32-bit fields (offset, length, entry, offset, ...);
  // each field is gathered from the three by a permutation and two blends.
  const __m256i offsetsA = _mm256_setr_epi32(0, 3, 6, 0, 0, 0, 0, 0);
  const __m256i offsetsB = _mm256_setr_epi32(0, 0, 0, 1, 4, 7, 0, 0);
  const __m256i offsetsC = _mm256_setr_epi32(0, 0, 0, 0, 0, 0, 2, 5);
  const __m256i lengthsA = _mm256_setr_epi32(1, 4, 7, 0, 0, 0, 0, 0);
  const __m256i lengthsB = _mm256_setr_epi32(0, 0, 0, 2, 5, 0, 0, 0);
  const __m256i lengthsC = _mm256_setr_epi32(0, 0, 0, 0, 0, 0, 3, 6);
  const __m256i lastFirst = _mm256_setr_epi32(7, 0, 1, 2, 3, 4, 5, 6);
  const __m256i base = _mm256_set1_epi32((int)begin);
  __m256i before = _mm256_setzero_si256();  // lane 0: the end of the text before the group
  __m256i broken = _mm256_setzero_si256();
  const uint32_t* fields = (const uint32_t*)keys;
  for (uint64_t k = 0; k < records; k += 8, fields += 24) {
    const __m256i a = _mm256_loadu_si256((const __m256i*)fields);
    const __m256i b = _mm256_loadu_si256((const __m256i*)(fields + 8));
    const __m256i c = _mm256_loadu_si256((const __m256i*)(fields + 16));
    const __m256i offsets = _mm256_blend_epi32(
        _mm256_blend_epi32(_mm256_permutevar8x32_epi32(a, offsetsA), _mm256_permutevar8x32_epi32(b, offsetsB), 0x38),
        _mm256_permutevar8x32_epi32(c, offsetsC), 0xC0);
    const __m256i lengths = _mm256_blend_epi32(
        _mm256_blend_epi32(_mm256_permutevar8x32_epi32(a, lengthsA), _mm256_permutevar8x32_epi32(b, lengthsB), 0x18),
        _mm256_permutevar8x32_epi32(c, lengthsC), 0xE0);
    const __m256i starts = _mm256_sub_epi32(offsets, base);
    const __m256i stops = _mm256_add_epi32(starts, lengths);
    const __m256i rotated = _mm256_permutevar8x32_epi32(stops, lastFirst);
    const __m256i previousEnds = _mm256_blend_epi32(rotated, before, 0x01);
    broken = _mm256_or_si256(broken,
                             _mm256_or_si256(_mm256_xor_si256(starts, previousEnds), _mm256_cmpgt_epi32(starts, stops)));
    _mm256_storeu_si256((__m256i*)(ends + k), stops);
    before = _mm256_permutevar8x32_epi32(stops, _mm256_set1_epi32(7));
  }
  return _mm256_testz_si256(broken, broken) != 0;
}

void entryRangeWide(const IndexKey* keys, uint64_t records, uint32_t* low, uint32_t* high) {
  // Eight keys are three vectors of 32-bit fields (offset, length, entry, offset, ...);
  // the other fields are made to count for nothing: all ones for the lowest entry, zero
  // for the highest.
  const __m256i entriesA = _mm256_setr_epi32(0, 0, -1, 0, 0, -1, 0, 0);
  const __m256i entriesB = _mm256_setr_epi32(-1, 0, 0, -1, 0, 0, -1, 0);
  const __m256i entriesC = _mm256_setr_epi32(0, -1, 0, 0, -1, 0, 0, -1);
  const __m256i ones = _mm256_set1_epi32(-1);
  __m256i lowest = ones, highest = _mm256_setzero_si256();
  const uint32_t* fields = (const uint32_t*)keys;
  for (uint64_t k = 0; k < records; k += 8, fields += 24) {
    const __m256i a = _mm256_loadu_si256((const __m256i*)fields);
    const __m256i b = _mm256_loadu_si256((const __m256i*)(fields + 8));
    const __m256i c = _mm256_loadu_si256((const __m256i*)(fields + 16));
    lowest = _mm256_min_epu32(lowest, _mm256_min_epu32(_mm256_or_si256(a, _mm256_andnot_si256(entriesA, ones)),
                                                       _mm256_or_si256(b, _mm256_andnot_si256(entriesB, ones))));
    lowest = _mm256_min_epu32(lowest, _mm256_or_si256(c, _mm256_andnot_si256(entriesC, ones)));
    highest = _mm256_max_epu32(highest, _mm256_max_epu32(_mm256_and_si256(a, entriesA), _mm256_and_si256(b, entriesB)));
    highest = _mm256_max_epu32(highest, _mm256_and_si256(c, entriesC));
  }
  // Unaligned stores: mingw-w64 cannot keep the stack aligned to 32 bytes (see
  // tamlo_wide_kernels).
  uint32_t lows[8], highs[8];
  _mm256_storeu_si256((__m256i*)lows, lowest);
  _mm256_storeu_si256((__m256i*)highs, highest);
  for (int lane = 0; lane < 8; lane++) {
    *low = lows[lane] < *low ? lows[lane] : *low;
    *high = highs[lane] > *high ? highs[lane] : *high;
  }
}

uint64_t findAnchorRoundsWide(const wchar_t* text, uint64_t at, uint64_t length, const ChunkAnchor& anchor, bool fold,
                              ChunkRounds* rounds) {
  if (anchor.units == 1)
    return fold ? findRounds<true, 1>(text, at, length, anchor, rounds)
                : findRounds<false, 1>(text, at, length, anchor, rounds);
  return fold ? findRounds<true, 2>(text, at, length, anchor, rounds)
              : findRounds<false, 2>(text, at, length, anchor, rounds);
}

uint64_t markAnchorRoundsWide(const wchar_t* text, uint64_t length, const uint64_t* ends, const ChunkAnchor& anchor,
                              NameRounds* rounds) {
  return anchor.units == 1 ? markRounds<1>(text, length, ends, anchor, rounds)
                           : markRounds<2>(text, length, ends, anchor, rounds);
}

void countNameEndsWide(const uint64_t* ends, uint64_t words, uint64_t from, NameCounts* counts) {
  int32_t before = -(int32_t)WideBits::countBelow(ends[0], (unsigned)from);
  for (uint64_t k = 0; k < words; k++) {
    counts->before[k] = before;
    before += (int32_t)_mm_popcnt_u64(ends[k]);
  }
}

uint32_t takeAnchorRecordsWide(const NameRounds& rounds, const uint64_t* ends, const NameCounts& counts, uint64_t from,
                               int32_t units, ChunkMatches* found) {
  return units == 1 ? takeAnchorRecordsWith<WideBits, 1>(rounds, ends, counts, from, found)
                    : takeAnchorRecordsWith<WideBits, 2>(rounds, ends, counts, from, found);
}

uint32_t takeEndedRecordsWide(const uint64_t* words, const uint64_t* ends, uint64_t wordCount, uint64_t from,
                              int32_t units, ChunkMatches* found) {
  return units == 1 ? takeEndedRecordsWith<WideBits, 1>(words, ends, wordCount, from, found)
                    : takeEndedRecordsWith<WideBits, 2>(words, ends, wordCount, from, found);
}

void recordStartsWide(const NameCounts& counts, const uint64_t* ends, ChunkMatches* found) {
  recordStartsWith<WideBits>(counts, ends, found);
}
