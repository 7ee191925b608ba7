#include "search/search_match.h"

#include <emmintrin.h>
#include <stdlib.h>
#include <string.h>
#ifdef _MSC_VER
#include <intrin.h>
#else
#include <cpuid.h>
#endif

#include "app/memory.h"
#include "app/test_hooks.h"
#include "index/ascii_fold.h"
#include "search/search_scan.h"

namespace {

// Whether the processor has AVX2, BMI1, BMI2 and POPCNT, and the system saves the AVX
// registers.
bool detectWideKernels() {
  unsigned basic[4] = {}, extended[4] = {};
#ifdef _MSC_VER
  int registers[4];
  __cpuid(registers, 0);
  if (registers[0] < 7) return false;
  __cpuid(registers, 1);
  memcpy(basic, registers, sizeof basic);
  __cpuidex(registers, 7, 0);
  memcpy(extended, registers, sizeof extended);
#else
  if (__get_cpuid_max(0, nullptr) < 7) return false;
  __get_cpuid(1, &basic[0], &basic[1], &basic[2], &basic[3]);
  __get_cpuid_count(7, 0, &extended[0], &extended[1], &extended[2], &extended[3]);
#endif
  const bool osSaves = basic[2] >> 27 & 1, avx = basic[2] >> 28 & 1, popcnt = basic[2] >> 23 & 1;
  const bool avx2 = extended[1] >> 5 & 1, bmi1 = extended[1] >> 3 & 1, bmi2 = extended[1] >> 8 & 1;
  if (!(osSaves && avx && popcnt && avx2 && bmi1 && bmi2)) return false;
#ifdef _MSC_VER
  const unsigned long long saved = _xgetbv(0);
#else
  unsigned low, high;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  const unsigned long long saved = (unsigned long long)high << 32 | low;
#endif
  return (saved & 6) == 6;  // the SSE and AVX register states
}

}  // namespace

// The processor's answer is taken once.
bool wideKernels() {
  static const bool available = detectWideKernels();
#ifdef TAMLO_TEST_HOOKS
  return available && !testHooks.wideKernelsRefused;
#else
  return available;
#endif
}

namespace {

// The lowest set bit of bits, which is not 0.
unsigned lowestBit(uint64_t bits) {
#ifdef _MSC_VER
  unsigned long index;
  _BitScanForward64(&index, bits);
  return (unsigned)index;
#else
  return (unsigned)__builtin_ctzll(bits);
#endif
}

bool appendMatch(MatchList* list, uint32_t entry) {
  if (list->count >= MAX_SEARCH_RESULTS) return false;
  if (list->count == list->capacity && !growMatchList(list)) return false;
  list->entries[list->count++] = entry;
  return true;
}

bool pathInPool(const IndexStore* store, const IndexEntry& entry) {
  return (uint64_t)entry.pathOffset + entry.pathLength <= store->pathPoolUsed;
}

bool nameInPool(const IndexStore* store, const IndexKey& key) {
  return (uint64_t)key.keyOffset + key.keyLength <= store->keyPoolUsed;
}

bool driveSelected(const MatchQuery& query, const wchar_t* path, uint32_t pathLength) {
  if (pathLength == 0) return false;
  const wchar_t drive = foldAsciiUnit(path[0]);
  return drive >= L'a' && drive <= L'z' && (query.driveBits >> (drive - L'a') & 1);
}

// The drive test of a matched entry. The path is read only when drives are filtered,
// and must then lie inside the path pool.
bool onSelectedDrive(const IndexStore* store, const MatchQuery& query, uint32_t entry) {
  if (!query.driveFilter) return true;
  const IndexEntry& found = store->entries[entry];
  return pathInPool(store, found) && driveSelected(query, store->pathPool + found.pathOffset, found.pathLength);
}

template <bool FOLD>
__m128i foldUnits(__m128i units) {
  if constexpr (FOLD) {
    // A capital lies less than 26 above 'A'; SSE2 compares signed, so both sides are
    // moved down by 0x8000 first.
    const __m128i bias = _mm_set1_epi16((short)0x8000);
    const __m128i above = _mm_xor_si128(_mm_sub_epi16(units, _mm_set1_epi16((short)L'A')), bias);
    const __m128i capital = _mm_cmplt_epi16(above, _mm_set1_epi16((short)(0x8000 + 26)));
    return _mm_or_si128(units, _mm_and_si128(capital, _mm_set1_epi16(0x20)));
  } else {
    return units;
  }
}

// Whether text holds the query (its units folded when FOLD is set); `readable` units
// may be read from text, at least the query's length.
template <bool FOLD>
bool matchesAt(const wchar_t* text, uint64_t readable, const MatchQuery& query) {
  int j = 0;
  for (; j < query.length && (uint64_t)j + 8 <= readable; j += 8) {
    const __m128i units = foldUnits<FOLD>(_mm_loadu_si128((const __m128i*)(text + j)));
    const __m128i wanted = _mm_loadu_si128((const __m128i*)(query.units + j));
    const int count = query.length - j < 8 ? query.length - j : 8;
    const unsigned needed = (1u << (2 * count)) - 1;
    const bool equal = ((unsigned)_mm_movemask_epi8(_mm_cmpeq_epi16(units, wanted)) & needed) == needed;
    // A query of up to eight units is decided by one comparison, without a branch on it.
    if (query.length <= 8) return equal;
    if (!equal) return false;
  }
  for (; j < query.length; j++)
    if ((FOLD ? foldAsciiUnit(text[j]) : text[j]) != query.units[j]) return false;
  return true;
}

template <bool FOLD>
bool contains(const wchar_t* text, uint64_t length, const MatchQuery& query) {
  const uint64_t units = (uint64_t)query.length;
  const wchar_t first = query.units[0];
  for (uint64_t start = 0; start + units <= length; start++)
    if ((FOLD ? foldAsciiUnit(text[start]) : text[start]) == first && matchesAt<FOLD>(text + start, length - start, query))
      return true;
  return false;
}

// How often a unit turns up in names and paths, roughly, from 1 to MOST_COMMON: the scan
// looks for the query's least common units, so that few places need a full comparison.
constexpr int MOST_COMMON = 5;
int commonness(wchar_t unit) {
  static const char mostCommon[] = "\\:.e";
  static const char common[] = "aiostrn";
  static const char usual[] = "lcdmpuh012 _-";
  if (unit >= 0x80) return 1;
  const char ascii = (char)foldAsciiUnit(unit);
  if (strchr(mostCommon, ascii)) return MOST_COMMON;
  if (strchr(common, ascii)) return 4;
  if (strchr(usual, ascii)) return 3;
  if (ascii == 'j' || ascii == 'q' || ascii == 'z') return 1;
  return 2;
}

// The rarest unit, then the rarest other one and, of those as rare as each other, the
// one farthest from the first. Units side by side often come together (the up of setup
// and update, the pp of AppData), units apart much less: a unit that is not next to the
// first counts as a step rarer than it is, unless it is one of the most common, which
// stand everywhere (the . of .txt, which .exe has two units before its x as well). (A
// third unit costs the scan more than the comparisons it saves.)
void chooseAnchor(MatchQuery* query) {
  int rarest = 0;
  for (int j = 1; j < query->length; j++)
    if (commonness(query->units[j]) < commonness(query->units[rarest])) rarest = j;
  const auto pairing = [&](int j) {
    const int alone = commonness(query->units[j]);
    return alone - (alone < MOST_COMMON && abs(j - rarest) > 1 ? 1 : 0);
  };
  int other = -1;
  for (int j = 0; j < query->length; j++) {
    if (j == rarest) continue;
    if (other < 0 || pairing(j) < pairing(other) ||
        (pairing(j) == pairing(other) && abs(j - rarest) > abs(other - rarest)))
      other = j;
  }
  query->anchorUnits = other < 0 ? 1 : 2;
  query->anchorAt[0] = other >= 0 && other < rarest ? other : rarest;
  query->anchorAt[1] = other > rarest ? other : rarest;
}

// The query's anchor, made for each chunk from what chooseAnchor chose; with `folded` a
// small letter also accepts its capital.
ChunkAnchor makeAnchor(const MatchQuery& query, bool folded) {
  ChunkAnchor anchor{};
  anchor.units = query.anchorUnits;
  for (int i = 0; i < MAX_ANCHOR_UNITS; i++) {
    anchor.at[i] = query.anchorAt[i];
    const wchar_t unit = query.units[anchor.at[i]];
    const bool letter = folded && unit >= L'a' && unit <= L'z';
    anchor.unit[i] = unit;
    anchor.foldBit[i] = letter ? 0x20 : 0;
    anchor.want[i] = _mm_set1_epi16((short)unit);
    anchor.fold[i] = _mm_set1_epi16((short)anchor.foldBit[i]);
  }
  return anchor;
}

template <bool FOLD>
LOOP_BODY __m128i unitIs(const wchar_t* start, const ChunkAnchor& anchor, int i) {
  __m128i units = _mm_loadu_si128((const __m128i*)(start + anchor.at[i]));
  if constexpr (FOLD) units = _mm_or_si128(units, anchor.fold[i]);
  return _mm_cmpeq_epi16(units, anchor.want[i]);
}

template <bool FOLD, int UNITS>
LOOP_BODY __m128i anchorsAt(const wchar_t* start, const ChunkAnchor& anchor) {
  __m128i found = unitIs<FOLD>(start, anchor, 0);
  for (int i = 1; i < UNITS; i++) found = _mm_and_si128(found, unitIs<FOLD>(start, anchor, i));
  return found;
}

// The bits of the starts from `at` on, fewer than a round, where the anchor's units
// stand and fit before `length`; one by one.
template <bool FOLD, int UNITS>
unsigned lastStarts(const wchar_t* text, uint64_t at, uint64_t length, const ChunkAnchor& anchor) {
  const uint64_t reach = (uint64_t)anchor.at[UNITS - 1];
  unsigned bits = 0;
  for (uint64_t start = at; start + reach < length; start++) {
    bool found = true;
    for (int i = 0; i < UNITS; i++) {
      const wchar_t unit = FOLD ? foldAsciiUnit(text[start + anchor.at[i]]) : text[start + anchor.at[i]];
      found = found && unit == anchor.unit[i];
    }
    bits |= (unsigned)found << (start - at);
  }
  return bits;
}

// The bits of the round of 32 starts at `round` where the anchor's units stand.
template <bool FOLD, int UNITS>
LOOP_BODY unsigned roundStarts(const wchar_t* round, const ChunkAnchor& anchor) {
  const __m128i low = _mm_packs_epi16(anchorsAt<FOLD, UNITS>(round, anchor), anchorsAt<FOLD, UNITS>(round + 8, anchor));
  const __m128i high =
      _mm_packs_epi16(anchorsAt<FOLD, UNITS>(round + 16, anchor), anchorsAt<FOLD, UNITS>(round + 24, anchor));
  return (unsigned)_mm_movemask_epi8(low) | ((unsigned)_mm_movemask_epi8(high) << 16);
}

// Notes in rounds, from `at` on, the rounds where the anchor's units stand and fit before
// `length`, until rounds is full or the text is done; answers where to go on. Each round
// is noted whether it found anything and counted only if it did: a branch on it would
// be mispredicted at about every match, and each misprediction would also drop the reads
// of the rounds after it.
template <bool FOLD, int UNITS>
uint64_t findAnchors(const wchar_t* text, uint64_t at, uint64_t length, const ChunkAnchor& anchor,
                     ChunkRounds* rounds) {
  const uint64_t reach = (uint64_t)anchor.at[UNITS - 1];  // units read past a start
  rounds->count = 0;
  if (wideKernels()) {
    at = findAnchorRoundsWide(text, at, length, anchor, FOLD, rounds);
  } else {
    uint32_t count = 0;
    // Thirty-two starts a round, one bit each: most rounds find nothing.
    for (; at + 32 + reach <= length && count < ROUND_ROOM; at += 32) {
      prefetchAhead(text + at);
      const unsigned bits = roundStarts<FOLD, UNITS>(text + at, anchor);
      rounds->at[count] = (uint32_t)at;
      rounds->bits[count] = bits;
      count += bits != 0;
    }
    rounds->count = count;
  }
  // The last starts, fewer than a round, once the rounds have reached them.
  if (rounds->count < ROUND_ROOM && at + 32 + reach > length) {
    const unsigned bits = lastStarts<FOLD, UNITS>(text, at, length, anchor);
    rounds->at[rounds->count] = (uint32_t)at;
    rounds->bits[rounds->count] = bits;
    rounds->count += bits != 0;
    at = length;
  }
  return at;
}

// Notes in rounds each round of 64 starts whose anchor fits before `length` and where
// the anchor stands, as findAnchors does for 32, for a whole chunk of names, which are
// folded already; each of the two lines of a round's units is asked for ahead, and the
// line of end bits, `ends`, that takes the records of the rounds ahead. Answers where
// the rounds stopped.
template <int UNITS>
uint64_t markAnchors(const wchar_t* text, uint64_t length, const uint64_t* ends, const ChunkAnchor& anchor,
                     NameRounds* rounds) {
  if (wideKernels()) return markAnchorRoundsWide(text, length, ends, anchor, rounds);
  // A copy of its own, which the stores below cannot change, stays in registers.
  const ChunkAnchor local = anchor;
  const uint64_t reach = (uint64_t)local.at[UNITS - 1];
  uint32_t count = 0;
  uint64_t at = 0;
  for (; at + 64 + reach <= length; at += 64) {
    prefetchAhead(text + at);
    prefetchAhead(text + at + 32);
    prefetchEndsAhead(ends + at / 64);
    const uint64_t bits = roundStarts<false, UNITS>(text + at, local) |
                          (uint64_t)roundStarts<false, UNITS>(text + at + 32, local) << 32;
    rounds->at[count] = (uint32_t)at;
    rounds->bits[count] = bits;
    count += bits != 0;
  }
  rounds->count = count;
  return at;
}

// The bits of the last starts of a chunk of names from `at` on, where markAnchors stopped:
// fewer than 64.
template <int UNITS>
uint64_t lastNameStarts(const wchar_t* text, uint64_t at, uint64_t length, const ChunkAnchor& anchor) {
  if (at + 32 + (uint64_t)anchor.at[UNITS - 1] > length) return lastStarts<false, UNITS>(text, at, length, anchor);
  return roundStarts<false, UNITS>(text + at, anchor) | (uint64_t)lastStarts<false, UNITS>(text, at + 32, length, anchor)
                                                            << 32;
}

void padEnds(uint64_t records, ChunkEnds* ends) {
  for (int i = 0; i < END_PADDING; i++) ends->at[records + i] = INT32_MAX;
}

// Fills ends for the paths of entries first to end - 1 and answers true when they lie
// back to back, each starting where the one before ended, and inside the used part of
// the pool.
bool mapPaths(const IndexEntry* entries, uint64_t first, uint64_t end, uint64_t used, ChunkEnds* ends) {
  const auto endOf = [&](uint64_t k) { return (uint64_t)entries[k].pathOffset + entries[k].pathLength; };
  const uint64_t begin = entries[first].pathOffset;
  const uint64_t stop = endOf(end - 1);
  if (stop > used || stop < begin || stop - begin > MAX_CHUNK_UNITS) return false;
  // Tested entry by entry without a running sum, so that the tests do not wait on each other.
  bool joined = true;
  for (uint64_t k = first; k + 1 < end; k++) {
    joined &= endOf(k) == entries[k + 1].pathOffset;
    ends->at[k - first] = (int32_t)(endOf(k) - begin);
  }
  ends->at[end - 1 - first] = (int32_t)(stop - begin);
  padEnds(end - first, ends);
  return joined;
}

// Where the names of keys first to end - 1 lie in the key pool: from *begin, *length
// units. False where they end beyond the used part of the pool, or before they start,
// or take more units than a chunk's records can.
bool nameRange(const IndexKey* keys, uint64_t first, uint64_t end, uint64_t used, uint64_t* begin, uint64_t* length) {
  *begin = keys[first].keyOffset;
  const uint64_t stop = (uint64_t)keys[end - 1].keyOffset + keys[end - 1].keyLength;
  *length = stop - *begin;
  return stop <= used && stop >= *begin && *length <= MAX_CHUNK_UNITS;
}

// Fills ends for the names of `records` keys from keys, which nameRange placed at
// `begin` for `length` units, four keys at a time (eight with the AVX2 kernels), and
// answers true when they lie back to back there, each starting where the one before
// ended. A key is three 32-bit fields, so four are three vectors, from which the offsets
// and the lengths are sorted out. The sums are taken in 32 bits, counted from the
// chunk's first unit: joined texts give ends that rise from 0, and an end that wrapped
// around would lie below its start, so the test is the same as with the full sums.
bool mapNames(const IndexKey* keys, uint64_t records, uint64_t begin, uint64_t length, ChunkEnds* ends) {
  uint64_t k = 0;
  bool joined = true;
  if (wideKernels()) {
    k = records & ~(uint64_t)7;
    joined = mapNamesWide(keys, k, (uint32_t)begin, ends->at);
  }
  const IndexKey* group = keys + k;
  const __m128i base = _mm_set1_epi32((int)(uint32_t)begin);
  // lane 3: the end of the text before the group
  __m128i before = _mm_set1_epi32(k ? ends->at[k - 1] : 0);
  __m128i broken = _mm_setzero_si128();
  for (; k + 4 <= records; k += 4, group += 4) {
    // o0 l0 e0 o1 | l1 e1 o2 l2 | e2 o3 l3 e3
    const __m128 a = _mm_castsi128_ps(_mm_loadu_si128((const __m128i*)group));
    const __m128 b = _mm_castsi128_ps(_mm_loadu_si128((const __m128i*)group + 1));
    const __m128 c = _mm_castsi128_ps(_mm_loadu_si128((const __m128i*)group + 2));
    const __m128i offsets =
        _mm_castps_si128(_mm_shuffle_ps(a, _mm_shuffle_ps(b, c, _MM_SHUFFLE(3, 1, 3, 2)), _MM_SHUFFLE(2, 0, 3, 0)));
    const __m128i lengths = _mm_castps_si128(_mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 1, 1)),
                                                            _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 2, 3, 3)),
                                                            _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i starts = _mm_sub_epi32(offsets, base);
    const __m128i stops = _mm_add_epi32(starts, lengths);
    const __m128i previousEnds = _mm_or_si128(_mm_slli_si128(stops, 4), _mm_srli_si128(before, 12));
    broken = _mm_or_si128(broken, _mm_or_si128(_mm_xor_si128(starts, previousEnds), _mm_cmpgt_epi32(starts, stops)));
    _mm_storeu_si128((__m128i*)(ends->at + k), stops);
    before = stops;
  }
  joined &= _mm_movemask_epi8(_mm_cmpeq_epi32(broken, _mm_setzero_si128())) == 0xFFFF;
  for (; k < records; k++, group++) {
    const uint64_t previousEnd = begin + (uint64_t)(uint32_t)(k ? ends->at[k - 1] : 0);
    joined &= group->keyOffset == previousEnd;
    ends->at[k] = (int32_t)((uint64_t)group->keyOffset + group->keyLength - begin);
  }
  padEnds(records, ends);
  return joined && (uint64_t)(uint32_t)ends->at[records - 1] == length;
}

// The first of eight ends from `ends` that lies beyond position, or 8.
unsigned firstOfEightBeyond(const int32_t* ends, __m128i position) {
  const __m128i low = _mm_cmpgt_epi32(_mm_loadu_si128((const __m128i*)ends), position);
  const __m128i high = _mm_cmpgt_epi32(_mm_loadu_si128((const __m128i*)ends + 1), position);
  return lowestBit((unsigned)_mm_movemask_epi8(_mm_packs_epi32(low, high)) | 0x10000) / 2;
}

// The first of sixteen ends from `ends` that lies beyond position, or 16.
unsigned firstOfSixteenBeyond(const int32_t* ends, __m128i position) {
  const __m128i* at = (const __m128i*)ends;
  const __m128i low = _mm_packs_epi32(_mm_cmpgt_epi32(_mm_loadu_si128(at), position),
                                      _mm_cmpgt_epi32(_mm_loadu_si128(at + 1), position));
  const __m128i high = _mm_packs_epi32(_mm_cmpgt_epi32(_mm_loadu_si128(at + 2), position),
                                       _mm_cmpgt_epi32(_mm_loadu_si128(at + 3), position));
  return lowestBit((unsigned)_mm_movemask_epi8(_mm_packs_epi16(low, high)) | 0x10000);
}

// Where in a chunk the record holding a start is found: the records come in groups of
// sixteen, with the end of each group, and each stretch of 1024 units of the text names
// the group of the record that holds its first unit. A start's record is then two steps
// away, neither of which waits for the start before: found one after the other, most of
// the time would go to waiting for the last.
constexpr int STRETCH_SHIFT = 10;
struct TextIndex {
  int32_t groupEnds[SEARCH_CHUNK_KEYS / 16 + 8];
  uint16_t stretchGroups[(MAX_CHUNK_UNITS >> STRETCH_SHIFT) + 1];
};

void indexTexts(const ChunkEnds& ends, uint64_t records, uint64_t length, TextIndex* index) {
  const uint64_t groups = (records + 15) / 16;
  for (uint64_t g = 0; g + 1 < groups; g++) index->groupEnds[g] = ends.at[16 * g + 15];
  // Past the last group nothing is looked for: every start lies before the last end.
  for (uint64_t g = groups - 1; g < groups + 8; g++) index->groupEnds[g] = INT32_MAX;
  uint64_t group = 0;
  for (uint64_t stretch = 0; stretch <= length >> STRETCH_SHIFT; stretch++) {
    const __m128i first = _mm_set1_epi32((int32_t)(stretch << STRETCH_SHIFT));
    unsigned step;
    while ((step = firstOfEightBeyond(index->groupEnds + group, first)) == 8) group += 8;
    group += step;
    index->stretchGroups[stretch] = (uint16_t)group;
  }
}

// The record that holds a start: the first whose text ends beyond it.
uint64_t recordAt(const ChunkEnds& ends, const TextIndex& index, uint32_t start) {
  const __m128i position = _mm_set1_epi32((int32_t)start);
  uint64_t group = index.stretchGroups[start >> STRETCH_SHIFT];
  // A stretch holds more than 128 records only where names are shorter than 8 units.
  unsigned step;
  while ((step = firstOfEightBeyond(index.groupEnds + group, position)) == 8) group += 8;
  group += step;
  return 16 * group + firstOfSixteenBeyond(ends.at + 16 * group, position);
}

// Notes in found each record that holds the query at a start of rounds, in order, and
// once: the starts before the end of the last record found (`resume`) are passed over.
// A start's record is found without the start before it, and the test of one start
// leaves nothing for the next but whether to pass it over: a choice foreseen both where
// matches are far apart and where a unit stands all over a text (the \ of a path
// query), so that no start waits for the one before.
template <bool FOLD, typename Rounds>
void takeRounds(const wchar_t* text, uint64_t length, const ChunkEnds& ends, const TextIndex& index,
                const Rounds& rounds, const MatchQuery& query, bool anchored, uint64_t* resume, ChunkMatches* found) {
  const uint64_t units = (uint64_t)query.length;
  // Kept in registers: a count read back from found after each write to found->at, which
  // might be the same memory for all the compiler knows, would make every start wait for
  // the test of the one before.
  uint32_t count = found->count;
  uint64_t after = *resume;
  for (uint32_t r = 0; r < rounds.count; r++) {
    for (unsigned bits = rounds.bits[r]; bits; bits &= bits - 1) {
      const uint64_t start = rounds.at[r] + lowestBit(bits);
      if (start < after) continue;
      const uint64_t i = recordAt(ends, index, (uint32_t)start);
      const uint64_t textEnd = (uint64_t)ends.at[i];
      bool holds = start + units <= textEnd;
      // Compared whether it fits its record or not, which is anyone's guess; only where the
      // query would run past the chunk, which hardly ever happens, it is not compared.
      if (!anchored && start + units <= length) holds &= matchesAt<FOLD>(text + start, length - start, query);
      found->at[count] = (uint32_t)i;
      count += holds;
      after = holds ? textEnd : after;
    }
  }
  found->count = count;
  *resume = after;
}

// Scans pool over the texts of a chunk's records, which lie back to back there as ends
// says, and notes in found each record whose text holds the query.
template <bool FOLD>
void scanTexts(const wchar_t* pool, uint64_t begin, const ChunkEnds& ends, uint64_t records, const MatchQuery& query,
               ChunkMatches* found) {
  const ChunkAnchor anchor = makeAnchor(query, FOLD);
  // Where the anchor is the whole query, the units it found are the match.
  const bool anchored = anchor.units == query.length;
  const wchar_t* text = pool + begin;
  const uint64_t length = (uint64_t)ends.at[records - 1];
  ChunkRounds rounds;
  TextIndex index;
  bool indexed = false;
  uint64_t resume = 0;
  found->count = 0;
  for (uint64_t at = 0; at < length;) {
    at = anchor.units == 1 ? findAnchors<FOLD, 1>(text, at, length, anchor, &rounds)
                           : findAnchors<FOLD, 2>(text, at, length, anchor, &rounds);
    if (!rounds.count) continue;
    // Only a chunk where the anchor stands needs the index: most chunks of a rare query do not.
    if (!indexed) indexTexts(ends, records, length, &index);
    indexed = true;
    takeRounds<FOLD>(text, length, ends, index, rounds, query, anchored, &resume, found);
  }
}

unsigned bitCount(uint64_t bits) {
  bits -= bits >> 1 & 0x5555555555555555ull;
  bits = (bits & 0x3333333333333333ull) + (bits >> 2 & 0x3333333333333333ull);
  bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return (unsigned)((bits * 0x0101010101010101ull) >> 56);
}

// The bit operations of the record-taking loops (search_scan.h) with SSE2 alone, which
// has no instruction to count bits.
struct SoftBits {
  static constexpr int notedFirsts = 3;
  static LOOP_BODY unsigned count(uint64_t bits) { return bitCount(bits); }
  static LOOP_BODY unsigned countBelow(uint64_t bits, unsigned n) { return bitCount(bits & ((1ull << n) - 1)); }
  static LOOP_BODY unsigned lowest(uint64_t bits) { return lowestBit(bits); }
};

// Fills counts for the first `words` words of ends, whose names count from the one that
// holds `from`. Two words are counted at a time, each byte's bits summed in place and the
// bytes of each word then by one instruction, and the running count kept in both halves
// of a register.
void countNameEnds(const uint64_t* ends, uint64_t words, uint64_t from, NameCounts* counts) {
  if (wideKernels()) {
    countNameEndsWide(ends, words, from, counts);
    return;
  }
  const __m128i pairs = _mm_set1_epi8(0x55), nibbles = _mm_set1_epi8(0x33), bytes = _mm_set1_epi8(0x0F);
  __m128i total = _mm_set1_epi64x(-(int64_t)SoftBits::countBelow(ends[0], (unsigned)from));
  uint64_t k = 0;
  for (; k + 2 <= words; k += 2) {
    __m128i bits = _mm_loadu_si128((const __m128i*)(ends + k));
    bits = _mm_sub_epi8(bits, _mm_and_si128(_mm_srli_epi64(bits, 1), pairs));
    bits = _mm_add_epi8(_mm_and_si128(bits, nibbles), _mm_and_si128(_mm_srli_epi64(bits, 2), nibbles));
    bits = _mm_and_si128(_mm_add_epi8(bits, _mm_srli_epi64(bits, 4)), bytes);
    const __m128i sums = _mm_sad_epu8(bits, _mm_setzero_si128());
    // (total, total + the first word's count), low halves to the two counts
    const __m128i before = _mm_add_epi64(total, _mm_slli_si128(sums, 8));
    _mm_storel_epi64((__m128i*)(counts->before + k), _mm_shuffle_epi32(before, _MM_SHUFFLE(3, 1, 2, 0)));
    total = _mm_add_epi64(total, _mm_add_epi64(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(1, 0, 3, 2))));
  }
  if (k < words) counts->before[k] = _mm_cvtsi128_si32(total);
}

// The record-taking loops of search_scan.h, with the kernels that run here.
uint32_t takeAnchorRecords(const NameRounds& rounds, const uint64_t* ends, const NameCounts& counts, uint64_t from,
                           int32_t units, ChunkMatches* found) {
  if (wideKernels()) return takeAnchorRecordsWide(rounds, ends, counts, from, units, found);
  return units == 1 ? takeAnchorRecordsWith<SoftBits, 1>(rounds, ends, counts, from, found)
                    : takeAnchorRecordsWith<SoftBits, 2>(rounds, ends, counts, from, found);
}

uint32_t takeEndedRecords(const uint64_t* words, const uint64_t* ends, uint64_t wordCount, uint64_t from,
                          int32_t units, ChunkMatches* found) {
  if (wideKernels()) return takeEndedRecordsWide(words, ends, wordCount, from, units, found);
  return units == 1 ? takeEndedRecordsWith<SoftBits, 1>(words, ends, wordCount, from, found)
                    : takeEndedRecordsWith<SoftBits, 2>(words, ends, wordCount, from, found);
}

void recordStarts(const NameCounts& counts, const uint64_t* ends, ChunkMatches* found) {
  if (wideKernels()) {
    recordStartsWide(counts, ends, found);
    return;
  }
  recordStartsWith<SoftBits>(counts, ends, found);
}

// Notes in found the start of each name of a chunk that holds the query at a start of
// rounds, in order, and once, as takeRounds does; a start's name ends at the first end
// bit from it on, and the starts before `from` are not the chunk's. The chunk's text,
// `text`, is `length` units long and its names end as `ends` says.
void takeQueryStarts(const wchar_t* text, uint64_t length, const uint64_t* ends, const NameRounds& rounds,
                     const MatchQuery& query, uint64_t from, ChunkMatches* found) {
  const uint64_t units = (uint64_t)query.length;
  uint32_t count = 0;
  uint64_t after = from;
  for (uint32_t r = 0; r < rounds.count; r++) {
    for (uint64_t bits = rounds.bits[r]; bits; bits &= bits - 1) {
      const uint64_t start = rounds.at[r] + lowestBit(bits);
      if (start < after) continue;
      // Its name ends in the word of the start or, most often where not, in the next one:
      // that word is chosen without a branch, and a longer name is followed further. The
      // chunk's last name ends at its last unit, so the search stops there at the latest.
      uint64_t word = start / 64;
      const uint64_t own = ends[word] >> (start % 64);
      word += own == 0;
      uint64_t rest = own ? own : ends[word];
      uint64_t at = own ? start : word * 64;
      while (!rest) {
        at = ++word * 64;
        rest = ends[word];
      }
      const uint64_t textEnd = at + lowestBit(rest) + 1;
      bool holds = start + units <= textEnd;
      if (start + units <= length) holds &= matchesAt<false>(text + start, length - start, query);
      found->at[count] = (uint32_t)start;
      count += holds;
      after = holds ? textEnd : after;
    }
  }
  found->count = count;
}

// Notes in found each record of a name chunk whose name holds the query, from the key
// pool and the end bits of the names alone: the chunk's names take `length` units from
// `begin` there, at most DENSE_UNITS. They are scanned from the first unit of the word of
// end bits that holds their first, so that the bits of starts and of ends line up. A
// query of one or two units, all anchor, takes a name's record from the first start where
// the anchor stands in it; a longer one compares the query at each start where the anchor
// stands and takes the records of the starts where it holds.
void scanEndedNames(const wchar_t* pool, const uint64_t* endBits, uint64_t begin, uint64_t length,
                    const MatchQuery& query, ChunkMatches* found) {
  const uint64_t from = begin % 64;
  const wchar_t* text = pool + (begin - from);
  const uint64_t* ends = endBits + begin / 64;
  const uint64_t span = from + length;
  const ChunkAnchor anchor = makeAnchor(query, false);
  NameRounds rounds;
  const uint64_t at = anchor.units == 1 ? markAnchors<1>(text, span, ends, anchor, &rounds)
                                        : markAnchors<2>(text, span, ends, anchor, &rounds);
  const uint64_t last = anchor.units == 1 ? lastNameStarts<1>(text, at, span, anchor)
                                          : lastNameStarts<2>(text, at, span, anchor);
  rounds.at[rounds.count] = (uint32_t)at;
  rounds.bits[rounds.count] = last;
  rounds.count += last != 0;
  found->count = 0;
  // Most chunks of a rare query end here.
  if (!rounds.count) return;
  NameCounts counts;
  if (anchor.units < query.length) {
    takeQueryStarts(text, span, ends, rounds, query, from, found);
    if (!found->count) return;
    countNameEnds(ends, found->at[found->count - 1] / 64 + 1, from, &counts);
    recordStarts(counts, ends, found);
    return;
  }
  const uint64_t wordCount = (span + 63) / 64;
  // Where the anchor stands in more than three rounds of four, the names are taken 64
  // starts at a time; elsewhere start by start.
  if (4 * rounds.count > 3 * wordCount) {
    uint64_t words[DENSE_ROUNDS];
    memset(words, 0, (size_t)(wordCount * sizeof(uint64_t)));
    for (uint32_t r = 0; r < rounds.count; r++) words[rounds.at[r] / 64] = rounds.bits[r];
    words[0] &= ~0ull << from;
    found->count = takeEndedRecords(words, ends, wordCount, from, query.length, found);
    return;
  }
  countNameEnds(ends, rounds.at[rounds.count - 1] / 64 + 1, from, &counts);
  found->count = takeAnchorRecords(rounds, ends, counts, from, query.length, found);
}

// Appends the entries found (entry[i] of found record i) whose drive is selected. The
// drive test, when it is needed, reads each entry and its path: spread over a loop of
// its own, those reads run side by side instead of one after another.
template <typename EntryOf>
bool appendFound(const IndexStore* store, const MatchQuery& query, bool everyDriveTicked, bool everyEntryExists,
                 const ChunkMatches& found, EntryOf entryOf, MatchList* list) {
  const bool roomy = list->capacity - list->count >= found.count && MAX_SEARCH_RESULTS - list->count >= found.count;
  if (everyDriveTicked && everyEntryExists && roomy) {
    // A plain copy, which the compiler makes a vector loop of.
    uint32_t* const out = list->entries + list->count;
    for (uint32_t f = 0; f < found.count; f++) out[f] = entryOf(found.at[f]);
    list->count += found.count;
    return true;
  }
  if (everyDriveTicked && roomy) {
    // Every entry written, and counted if it exists: no branch on each.
    uint32_t* const out = list->entries + list->count;
    uint64_t taken = 0;
    for (uint32_t f = 0; f < found.count; f++) {
      const uint32_t entry = entryOf(found.at[f]);
      out[taken] = entry;
      taken += entry < store->entryCount;
    }
    list->count += taken;
    return true;
  }
  for (uint32_t f = 0; f < found.count; f++) {
    const uint32_t entry = entryOf(found.at[f]);
    if (entry >= store->entryCount) continue;
    if (!everyDriveTicked && !onSelectedDrive(store, query, entry)) continue;
    if (roomy)
      list->entries[list->count++] = entry;
    else if (!appendMatch(list, entry))
      return false;
  }
  return true;
}

// Where the drive filter leaves the entries of a chunk: none of them on a ticked drive,
// all of them, or some, each to be tested.
enum class ChunkDrives { None, All, Some };

ChunkDrives filterOfRange(uint32_t units, const MatchQuery& query) {
  if ((units & query.driveBits) == 0) return ChunkDrives::None;
  return (units & ~query.driveBits) == 0 ? ChunkDrives::All : ChunkDrives::Some;
}

// The filter of the entries that keys first to end - 1 name. The entries are looked at
// only where some drive of the store is not ticked.
ChunkDrives filterOfKeys(const IndexStore* store, const MatchQuery& query, uint64_t first, uint64_t end) {
  if (!query.driveFilter || (storeFirstUnits(store) & ~query.driveBits) == 0) return ChunkDrives::All;
  uint32_t low = UINT32_MAX, high = 0;
  uint64_t k = first;
  if (wideKernels()) {
    const uint64_t wide = (end - first) & ~(uint64_t)7;
    entryRangeWide(store->keys + first, wide, &low, &high);
    k += wide;
  }
  for (; k < end; k++) {
    const uint32_t entry = store->keys[k].entry;
    low = entry < low ? entry : low;
    high = entry > high ? entry : high;
  }
  return filterOfRange(storeRangeFirstUnits(store, low, high), query);
}

// The filter of entries first to last, both included.
ChunkDrives filterOfEntries(const IndexStore* store, const MatchQuery& query, uint64_t first, uint64_t last) {
  return query.driveFilter ? filterOfRange(storeRangeFirstUnits(store, first, last), query) : ChunkDrives::All;
}

bool matchNamesInPool(const IndexStore* store, const MatchQuery& query, uint64_t first, uint64_t end,
                      MatchList* list) {
  // In a store as its flushes made it, key k names entry k, and where the names end is
  // known without the key array, which the pass then reads only for the chunk's range.
  const uint64_t* const endBits = storeNameEnds(store);
  // The keys the next chunk reads first, its first and its last, asked for while this
  // one is scanned: each would otherwise be a wait on memory at its start.
  if (end < store->keyCount) {
    const uint64_t next = end + SEARCH_CHUNK_KEYS < store->keyCount ? end + SEARCH_CHUNK_KEYS : store->keyCount;
    _mm_prefetch((const char*)(store->keys + end), _MM_HINT_T0);
    _mm_prefetch((const char*)(store->keys + next - 1), _MM_HINT_T0);
  }
  const ChunkDrives drives =
      endBits ? filterOfEntries(store, query, first, end - 1) : filterOfKeys(store, query, first, end);
  if (drives == ChunkDrives::None) return true;
  ChunkEnds ends;
  ChunkMatches found;
  uint64_t begin, length;
  if (!nameRange(store->keys, first, end, store->keyPoolUsed, &begin, &length))
    return matchKeysOneByOne(store, query, first, end, list);
  if (endBits && length <= DENSE_UNITS) {
    scanEndedNames(store->keyPool, endBits, begin, length, query, &found);
  } else {
    if (!mapNames(store->keys + first, end - first, begin, length, &ends))
      return matchKeysOneByOne(store, query, first, end, list);
    scanTexts<false>(store->keyPool, begin, ends, end - first, query, &found);
  }
  const bool everyDriveTicked = drives == ChunkDrives::All;
  if (endBits)
    return appendFound(store, query, everyDriveTicked, /*everyEntryExists=*/end <= store->entryCount, found,
                       [&](uint32_t i) { return (uint32_t)(first + i); }, list);
  return appendFound(store, query, everyDriveTicked, /*everyEntryExists=*/false, found,
                     [&](uint32_t i) { return store->keys[first + i].entry; }, list);
}

// Keys k that name entry k, whose paths lie back to back in the path pool.
bool matchPathsInPool(const IndexStore* store, const MatchQuery& query, uint64_t first, uint64_t end,
                      MatchList* list) {
  bool inOrder = end <= store->entryCount;
  for (uint64_t k = first; k < end && inOrder; k++) inOrder = store->keys[k].entry == k;
  ChunkEnds ends;
  if (!inOrder || !mapPaths(store->entries, first, end, store->pathPoolUsed, &ends))
    return matchKeysOneByOne(store, query, first, end, list);
  const ChunkDrives drives = filterOfEntries(store, query, first, end - 1);
  if (drives == ChunkDrives::None) return true;
  ChunkMatches found;
  scanTexts<true>(store->pathPool, store->entries[first].pathOffset, ends, end - first, query, &found);
  return appendFound(store, query, drives == ChunkDrives::All, /*everyEntryExists=*/true, found,
                     [&](uint32_t i) { return (uint32_t)(first + i); }, list);
}

}  // namespace

bool growMatchList(MatchList* list) {
  const uint64_t grown = grownCapacity(list->capacity, list->capacity + 1, FIRST_MATCH_CAPACITY, MAX_SEARCH_RESULTS);
  if (!grown) return false;
  uint32_t* moved = (uint32_t*)memRealloc(list->entries, (size_t)(grown * sizeof(uint32_t)));
  if (!moved) return false;
  list->entries = moved;
  list->capacity = grown;
  return true;
}

void prepareMatchQuery(const SearchQuery& query, MatchQuery* prepared) {
  int32_t length = query.queryLength;
  if (length < 0) length = 0;
  if (length > QUERY_UNITS - 1) length = QUERY_UNITS - 1;
  prepared->length = length;
  prepared->pathMode = query.pathMode;
  prepared->driveFilter = query.driveFilter;
  prepared->driveBits = 0;
  for (int d = 0; d < 26; d++)
    if (query.driveMask[d]) prepared->driveBits |= 1u << d;
  memset(prepared->units, 0, sizeof prepared->units);
  for (int32_t j = 0; j < length; j++) {
    const wchar_t unit = query.queryText[j];
    // Users type either separator; stored paths only ever use '\'.
    prepared->units[j] = query.pathMode && unit == L'/' ? L'\\' : unit;
  }
  chooseAnchor(prepared);
}

bool matchKeysOneByOne(const IndexStore* store, const MatchQuery& query, uint64_t first, uint64_t end,
                       MatchList* list) {
  if (query.length == 0) return true;
  for (uint64_t k = first; k < end; k++) {
    if (list->count >= MAX_SEARCH_RESULTS) return false;
    const IndexKey key = store->keys[k];
    if (key.entry >= store->entryCount) continue;
    bool found;
    if (query.pathMode) {
      const IndexEntry& entry = store->entries[key.entry];
      found = pathInPool(store, entry);
      const wchar_t* path = found ? store->pathPool + entry.pathOffset : nullptr;
      found = found && (!query.driveFilter || driveSelected(query, path, entry.pathLength)) &&
              contains<true>(path, entry.pathLength, query);
    } else {
      found = nameInPool(store, key) && contains<false>(store->keyPool + key.keyOffset, key.keyLength, query) &&
              onSelectedDrive(store, query, key.entry);
    }
    if (found && !appendMatch(list, key.entry)) return false;
  }
  return true;
}

bool matchKeys(const IndexStore* store, const MatchQuery& query, uint64_t first, uint64_t end, MatchList* list) {
  if (query.length == 0) return true;
  // What is noted of a chunk has room for SEARCH_CHUNK_KEYS records: a longer range is
  // taken a chunk at a time.
  for (uint64_t at = first; at < end; at += SEARCH_CHUNK_KEYS) {
    if (list->count >= MAX_SEARCH_RESULTS) return false;
    const uint64_t stop = end - at > SEARCH_CHUNK_KEYS ? at + SEARCH_CHUNK_KEYS : end;
    const bool takesMore = query.pathMode ? matchPathsInPool(store, query, at, stop, list)
                                          : matchNamesInPool(store, query, at, stop, list);
    if (!takesMore) return false;
  }
  return true;
}
