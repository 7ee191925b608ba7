// The AVX2 kernels of a chunk's scan: this file alone is compiled for AVX2, BMI and
// POPCNT, and only runs where wideKernels() found them. It defines nothing but its
// kernels and what an unnamed namespace holds, so no code compiled here can stand in for
// code the rest of the program compiles for SSE2.
#include "search/search_scan.h"

#include <immintrin.h>
#include <string.h>

namespace {

// The loops below are the whole of the work; what they call is to be part of them.
#ifdef _MSC_VER
#define LOOP_BODY __forceinline
#else
#define LOOP_BODY inline __attribute__((always_inline))
#endif

// For each set of eight records, the numbers (0 to 7) of those that hold the query,
// packed one per byte.
struct LaneLists {
  uint64_t lanes[256];
  constexpr LaneLists() : lanes() {
    for (int mask = 0; mask < 256; mask++) {
      int packed = 0;
      for (int lane = 0; lane < 8; lane++)
        if (mask >> lane & 1) lanes[mask] |= (uint64_t)lane << (8 * packed++);
    }
  }
};
constexpr LaneLists LANE_LISTS;

template <bool FOLD>
LOOP_BODY __m256i unitIs(const wchar_t* start, const __m256i& want, const __m256i& fold) {
  __m256i units = _mm256_loadu_si256((const __m256i*)start);
  if constexpr (FOLD) units = _mm256_or_si256(units, fold);
  return _mm256_cmpeq_epi16(units, want);
}

// The anchor's units, each in every 16-bit lane.
template <int UNITS>
struct WideAnchor {
  __m256i want[UNITS];
  __m256i fold[UNITS];
  explicit WideAnchor(const ChunkAnchor& anchor) {
    for (int i = 0; i < UNITS; i++) {
      want[i] = _mm256_set1_epi16((short)anchor.unit[i]);
      fold[i] = _mm256_set1_epi16((short)anchor.foldBit[i]);
    }
  }
};

// The bits of the round of 32 starts at `round` where the anchor's units stand.
template <bool FOLD, int UNITS>
LOOP_BODY uint32_t roundStarts(const wchar_t* round, const ChunkAnchor& anchor, const WideAnchor<UNITS>& wide) {
  __m256i low = unitIs<FOLD>(round + anchor.at[0], wide.want[0], wide.fold[0]);
  __m256i high = unitIs<FOLD>(round + 16 + anchor.at[0], wide.want[0], wide.fold[0]);
  for (int i = 1; i < UNITS; i++) {
    low = _mm256_and_si256(low, unitIs<FOLD>(round + anchor.at[i], wide.want[i], wide.fold[i]));
    high = _mm256_and_si256(high, unitIs<FOLD>(round + 16 + anchor.at[i], wide.want[i], wide.fold[i]));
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
    const uint32_t bits = roundStarts<FOLD, UNITS>(text + at, anchor, wide);
    rounds->at[count] = (uint32_t)at;
    rounds->bits[count] = bits;
    count += bits != 0;
  }
  rounds->count = count;
  return at;
}

template <int UNITS>
uint64_t markRounds(const wchar_t* text, uint64_t at, uint64_t limit, uint64_t length, const ChunkAnchor& anchor,
                    uint32_t* words, NameRounds* rounds) {
  const uint64_t reach = (uint64_t)anchor.at[UNITS - 1];
  const WideAnchor<UNITS> wide(anchor);
  uint32_t count = rounds->count;
  for (; at + 32 <= limit && at + 32 + reach <= length; at += 32) {
    const uint32_t bits = roundStarts<false, UNITS>(text + at, anchor, wide);
    if (words) words[at >> 5] = bits;
    rounds->at[count] = (uint32_t)at;
    rounds->bits[count] = bits;
    count += bits != 0;
  }
  rounds->count = count;
  return at;
}

}  // namespace

bool mapNamesWide(const IndexKey* keys, uint64_t records, uint32_t begin, int32_t previous, int32_t* ends) {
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
  __m256i before = _mm256_set1_epi32(previous);  // lane 0: the end of the text before the group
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
  alignas(32) uint32_t lows[8], highs[8];
  _mm256_store_si256((__m256i*)lows, lowest);
  _mm256_store_si256((__m256i*)highs, highest);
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

uint64_t markAnchorRoundsWide(const wchar_t* text, uint64_t at, uint64_t limit, uint64_t length,
                              const ChunkAnchor& anchor, uint32_t* words, NameRounds* rounds) {
  return anchor.units == 1 ? markRounds<1>(text, at, limit, length, anchor, words, rounds)
                           : markRounds<2>(text, at, limit, length, anchor, words, rounds);
}

uint32_t takeRecordsWide(const uint32_t* words, const ChunkEnds& ends, uint64_t records, int32_t units,
                         ChunkMatches* found) {
  const long long* bytes = (const long long*)words;
  const __m256i firstShifted = _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6);
  const __m256i ones = _mm256_set1_epi64x(-1);
  const __m256i beyond = _mm256_set1_epi32(units - 1);
  uint32_t count = 0;
  int32_t start = 0;
  for (uint64_t i = 0; i < records; i += 8) {
    // The records' first starts are the ends before them; their last starts lie units - 1
    // before their ends.
    const __m256i stops = _mm256_loadu_si256((const __m256i*)(ends.at + i));
    const __m256i starts =
        _mm256_blend_epi32(_mm256_permutevar8x32_epi32(stops, firstShifted), _mm256_set1_epi32(start), 0x01);
    const __m256i spans =
        _mm256_max_epi32(_mm256_sub_epi32(_mm256_sub_epi32(stops, beyond), starts), _mm256_setzero_si256());
    // Each record's starts are read as 64 bits from the byte that holds the first; 57 of
    // them follow it. A longer record is tested bit by bit, which names hardly need.
    const unsigned longRecords = (unsigned)_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(spans, _mm256_set1_epi32(56))));
    const __m256i byteOffsets = _mm256_srli_epi32(starts, 3);
    const __m256i shifts = _mm256_and_si256(starts, _mm256_set1_epi32(7));
    unsigned holds = 0;
    for (int half = 0; half < 2; half++) {
      const __m128i offsets = half ? _mm256_extracti128_si256(byteOffsets, 1) : _mm256_castsi256_si128(byteOffsets);
      const __m128i shift = half ? _mm256_extracti128_si256(shifts, 1) : _mm256_castsi256_si128(shifts);
      const __m128i span = half ? _mm256_extracti128_si256(spans, 1) : _mm256_castsi256_si128(spans);
      const __m256i read = _mm256_srlv_epi64(_mm256_i32gather_epi64(bytes, offsets, 1), _mm256_cvtepu32_epi64(shift));
      const __m256i wanted = _mm256_andnot_si256(_mm256_sllv_epi64(ones, _mm256_cvtepu32_epi64(span)), ones);
      const __m256i none = _mm256_cmpeq_epi64(_mm256_and_si256(read, wanted), _mm256_setzero_si256());
      holds |= (~(unsigned)_mm256_movemask_pd(_mm256_castsi256_pd(none)) & 15u) << (4 * half);
    }
    if (longRecords) {
      alignas(32) int32_t first[8], span[8];
      _mm256_store_si256((__m256i*)first, starts);
      _mm256_store_si256((__m256i*)span, spans);
      for (int lane = 0; lane < 8; lane++) {
        if (!(longRecords >> lane & 1)) continue;
        holds &= ~(1u << lane);
        holds |= (unsigned)anyBitFrom(words, (uint32_t)first[lane], (uint32_t)span[lane]) << lane;
      }
    }
    // The numbers of the records that hold it, written eight at once and counted as many
    // as there are.
    const __m256i lanes = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128((long long)LANE_LISTS.lanes[holds]));
    _mm256_storeu_si256((__m256i*)(found->at + count), _mm256_add_epi32(lanes, _mm256_set1_epi32((int)i)));
    count += (uint32_t)_mm_popcnt_u32(holds);
    start = ends.at[i + 7];
  }
  return count;
}
