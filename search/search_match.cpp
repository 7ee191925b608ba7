#include "search/search_match.h"

#include <emmintrin.h>
#include <stdlib.h>
#include <string.h>
#ifdef _MSC_VER
#include <intrin.h>
#endif

#include "app/memory.h"

namespace {

// Returned by a visit when the list takes no more matches.
constexpr uint64_t STOP_SCAN = ~0ull;

wchar_t foldUnit(wchar_t unit) { return unit >= L'A' && unit <= L'Z' ? (wchar_t)(unit + 32) : unit; }

unsigned lowestBit(unsigned bits) {
#ifdef _MSC_VER
  unsigned long index;
  _BitScanForward(&index, bits);
  return (unsigned)index;
#else
  return (unsigned)__builtin_ctz(bits);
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
  const wchar_t drive = foldUnit(path[0]);
  return drive >= L'a' && drive <= L'z' && (query.driveBits >> (drive - L'a') & 1);
}

// The drive test of a key whose name matched. The path is read only when drives are
// filtered, and must then lie inside the path pool.
bool nameMatchCounts(const IndexStore* store, const MatchQuery& query, uint32_t entry) {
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
    if (((unsigned)_mm_movemask_epi8(_mm_cmpeq_epi16(units, wanted)) & needed) != needed) return false;
  }
  for (; j < query.length; j++)
    if ((FOLD ? foldUnit(text[j]) : text[j]) != query.units[j]) return false;
  return true;
}

template <bool FOLD>
bool contains(const wchar_t* text, uint64_t length, const MatchQuery& query) {
  const uint64_t units = (uint64_t)query.length;
  const wchar_t first = query.units[0];
  for (uint64_t start = 0; start + units <= length; start++)
    if ((FOLD ? foldUnit(text[start]) : text[start]) == first && matchesAt<FOLD>(text + start, length - start, query))
      return true;
  return false;
}

// How often a unit turns up in names and paths, roughly: the scan looks for the query's
// least common units, so that few places need a full comparison.
int commonness(wchar_t unit) {
  static const char mostCommon[] = "\\:.e";
  static const char common[] = "aiostrn";
  static const char usual[] = "lcdmpuh012 _-";
  if (unit >= 0x80) return 1;
  const char ascii = (char)foldUnit(unit);
  if (strchr(mostCommon, ascii)) return 5;
  if (strchr(common, ascii)) return 4;
  if (strchr(usual, ascii)) return 3;
  if (ascii == 'j' || ascii == 'q' || ascii == 'z') return 1;
  return 2;
}

constexpr int MAX_ANCHOR_UNITS = 2;

// One or two units of the query, at their offsets in it, looked for at every start
// position sixteen bytes at a time. A unit matches where (unit | fold) equals want: a
// folded small letter also accepts its capital, whose code differs only in 0x20.
struct Anchor {
  int units;
  int at[MAX_ANCHOR_UNITS];  // offsets in the query, rising; both the same for one unit
  wchar_t unit[MAX_ANCHOR_UNITS];
  __m128i want[MAX_ANCHOR_UNITS];
  __m128i fold[MAX_ANCHOR_UNITS];
};

// The rarest unit, then the rarest other one and, of those as rare as each other, the
// one farthest from the first: units side by side often come together (the pp of
// AppData), units apart much less. (A third unit costs the scan more than the
// comparisons it saves.)
Anchor makeAnchor(const MatchQuery& query, bool folded) {
  int rarest = 0;
  for (int j = 1; j < query.length; j++)
    if (commonness(query.units[j]) < commonness(query.units[rarest])) rarest = j;
  int other = -1;
  for (int j = 0; j < query.length; j++) {
    if (j == rarest) continue;
    if (other < 0 || commonness(query.units[j]) < commonness(query.units[other]) ||
        (commonness(query.units[j]) == commonness(query.units[other]) && abs(j - rarest) > abs(other - rarest)))
      other = j;
  }
  Anchor anchor{};
  anchor.units = other < 0 ? 1 : 2;
  anchor.at[0] = other >= 0 && other < rarest ? other : rarest;
  anchor.at[1] = other > rarest ? other : rarest;
  for (int i = 0; i < anchor.units; i++) {
    const wchar_t unit = query.units[anchor.at[i]];
    const bool letter = folded && unit >= L'a' && unit <= L'z';
    anchor.unit[i] = unit;
    anchor.want[i] = _mm_set1_epi16((short)unit);
    anchor.fold[i] = _mm_set1_epi16(letter ? 0x20 : 0);
  }
  return anchor;
}

template <bool FOLD>
__m128i unitIs(const wchar_t* start, const Anchor& anchor, int i) {
  __m128i units = _mm_loadu_si128((const __m128i*)(start + anchor.at[i]));
  if constexpr (FOLD) units = _mm_or_si128(units, anchor.fold[i]);
  return _mm_cmpeq_epi16(units, anchor.want[i]);
}

template <bool FOLD, int UNITS>
__m128i anchorsAt(const wchar_t* start, const Anchor& anchor) {
  __m128i found = unitIs<FOLD>(start, anchor, 0);
  for (int i = 1; i < UNITS; i++) found = _mm_and_si128(found, unitIs<FOLD>(start, anchor, i));
  return found;
}

// Calls visit(start) for each start position from begin on where the anchor's units
// stand and fit before stop, in increasing order. visit answers the next start worth
// looking at (past the text it accepted), or STOP_SCAN.
template <bool FOLD, int UNITS, typename Visit>
bool findAnchors(const wchar_t* pool, uint64_t begin, uint64_t stop, const Anchor& anchor, Visit visit) {
  const uint64_t reach = (uint64_t)anchor.at[anchor.units - 1];  // units read past a start
  uint64_t resume = begin;
  uint64_t at = begin;
  // Visits the starts of a block of `span` positions at `at`, one bit each; false to stop.
  auto visitBits = [&](unsigned bits, uint64_t span) {
    while (bits) {
      resume = visit(at + lowestBit(bits));
      if (resume == STOP_SCAN) return false;
      if (resume >= at + span) return true;
      // Starts inside the text just accepted are not looked at again.
      bits &= (bits - 1) & (~0u << (resume - at));
    }
    return true;
  };
  // Thirty-two starts a round, one bit each: most rounds find nothing.
  while (at + 32 + reach <= stop) {
    const wchar_t* round = pool + at;
    const __m128i low =
        _mm_packs_epi16(anchorsAt<FOLD, UNITS>(round, anchor), anchorsAt<FOLD, UNITS>(round + 8, anchor));
    const __m128i high =
        _mm_packs_epi16(anchorsAt<FOLD, UNITS>(round + 16, anchor), anchorsAt<FOLD, UNITS>(round + 24, anchor));
    const unsigned bits = (unsigned)_mm_movemask_epi8(low) | ((unsigned)_mm_movemask_epi8(high) << 16);
    if (bits && !visitBits(bits, 32)) return false;
    at = resume > at + 32 ? resume : at + 32;
  }
  for (; at + reach < stop; at++) {
    if (at < resume) continue;
    bool found = true;
    for (int i = 0; i < anchor.units; i++) {
      const wchar_t unit = FOLD ? foldUnit(pool[at + anchor.at[i]]) : pool[at + anchor.at[i]];
      found = found && unit == anchor.unit[i];
    }
    if (!found) continue;
    resume = visit(at);
    if (resume == STOP_SCAN) return false;
  }
  return true;
}

// The names of keys and the paths of entries, as ranges of their pools.
struct KeyTexts {
  const IndexKey* keys;
  uint64_t offset(uint64_t k) const { return keys[k].keyOffset; }
  uint64_t end(uint64_t k) const { return (uint64_t)keys[k].keyOffset + keys[k].keyLength; }
};
struct PathTexts {
  const IndexEntry* entries;
  uint64_t offset(uint64_t k) const { return entries[k].pathOffset; }
  uint64_t end(uint64_t k) const { return (uint64_t)entries[k].pathOffset + entries[k].pathLength; }
};

// Where the texts of a chunk's records end, counted from the start of the first, with
// room after them for the padding that stops a search for an end.
struct TextEnds {
  int32_t at[SEARCH_CHUNK_KEYS + 4];
};

// Fills ends for records first to end - 1 and answers true when their texts lie back to
// back, each starting where the one before ended, and inside the used part of the pool.
template <typename TextsOf>
bool mapTexts(const TextsOf& texts, uint64_t first, uint64_t end, uint64_t used, TextEnds* ends) {
  const uint64_t begin = texts.offset(first);
  const uint64_t stop = texts.end(end - 1);
  if (stop > used || stop < begin || stop - begin > INT32_MAX) return false;
  // Tested record by record without a running sum, so that the tests do not wait on each other.
  bool joined = true;
  for (uint64_t k = first; k + 1 < end; k++) {
    joined &= texts.end(k) == texts.offset(k + 1);
    ends->at[k - first] = (int32_t)(texts.end(k) - begin);
  }
  ends->at[end - 1 - first] = (int32_t)(stop - begin);
  for (int i = 1; i <= 4; i++) ends->at[end - first - 1 + i] = INT32_MAX;
  return joined;
}

// The first of the records from i on whose text ends beyond position, four at a time.
// Ends rise, and the last real one lies beyond every position looked for.
uint64_t firstEndingAfter(const TextEnds& ends, uint64_t i, int32_t position) {
  const __m128i at = _mm_set1_epi32(position);
  for (;; i += 4) {
    const __m128i four = _mm_loadu_si128((const __m128i*)(ends.at + i));
    const unsigned beyond = (unsigned)_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(four, at)));
    if (beyond) return i + lowestBit(beyond);
  }
}

// Scans pool over the texts of records first to end - 1, which lie back to back there as
// ends says, and calls take(k) for each record whose text holds the query; take answers
// false to stop.
template <bool FOLD, typename Take>
bool scanTexts(const wchar_t* pool, uint64_t begin, const TextEnds& ends, uint64_t first, uint64_t end,
               const MatchQuery& query, Take take) {
  const Anchor anchor = makeAnchor(query, FOLD);
  const uint64_t units = (uint64_t)query.length;
  const uint64_t stop = begin + (uint64_t)ends.at[end - 1 - first];
  uint64_t i = 0;
  auto visit = [&](uint64_t start) -> uint64_t {
    // Starts come in rising order, so the search for the text holding one goes on from
    // the last: over a whole scan no end is looked at twice.
    i = firstEndingAfter(ends, i, (int32_t)(start - begin));
    const uint64_t textEnd = begin + (uint64_t)ends.at[i];
    if (start + units > textEnd || !matchesAt<FOLD>(pool + start, stop - start, query)) return start + 1;
    return take(first + i) ? textEnd : STOP_SCAN;
  };
  return anchor.units == 1 ? findAnchors<FOLD, 1>(pool, begin, stop, anchor, visit)
                           : findAnchors<FOLD, 2>(pool, begin, stop, anchor, visit);
}

bool matchNamesInPool(const IndexStore* store, const MatchQuery& query, uint64_t first, uint64_t end,
                      MatchList* list) {
  const KeyTexts names{store->keys};
  TextEnds ends;
  if (!mapTexts(names, first, end, store->keyPoolUsed, &ends)) return matchKeysOneByOne(store, query, first, end, list);
  // Every entry of the store lies on a ticked drive: no match needs its path read.
  const bool everyDriveTicked = !query.driveFilter || (storeFirstUnits(store) & ~query.driveBits) == 0;
  return scanTexts<false>(store->keyPool, names.offset(first), ends, first, end, query, [&](uint64_t k) {
    const uint32_t entry = store->keys[k].entry;
    return entry >= store->entryCount || !(everyDriveTicked || nameMatchCounts(store, query, entry)) ||
           appendMatch(list, entry);
  });
}

// Keys k that name entry k, whose paths lie back to back in the path pool.
bool matchPathsInPool(const IndexStore* store, const MatchQuery& query, uint64_t first, uint64_t end,
                      MatchList* list) {
  const PathTexts paths{store->entries};
  bool inOrder = end <= store->entryCount;
  for (uint64_t k = first; k < end && inOrder; k++) inOrder = store->keys[k].entry == k;
  TextEnds ends;
  if (!inOrder || !mapTexts(paths, first, end, store->pathPoolUsed, &ends))
    return matchKeysOneByOne(store, query, first, end, list);
  return scanTexts<true>(store->pathPool, paths.offset(first), ends, first, end, query, [&](uint64_t k) {
    const IndexEntry& entry = store->entries[k];
    return (query.driveFilter && !driveSelected(query, store->pathPool + entry.pathOffset, entry.pathLength)) ||
           appendMatch(list, (uint32_t)k);
  });
}

}  // namespace

bool growMatchList(MatchList* list) {
  if (list->capacity >= MAX_SEARCH_RESULTS) return false;
  uint64_t grown = list->capacity * 2;
  if (grown > MAX_SEARCH_RESULTS) grown = MAX_SEARCH_RESULTS;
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
              nameMatchCounts(store, query, key.entry);
    }
    if (found && !appendMatch(list, key.entry)) return false;
  }
  return true;
}

bool matchKeys(const IndexStore* store, const MatchQuery& query, uint64_t first, uint64_t end, MatchList* list) {
  if (query.length == 0 || first >= end) return true;
  if (list->count >= MAX_SEARCH_RESULTS) return false;
  return query.pathMode ? matchPathsInPool(store, query, first, end, list)
                        : matchNamesInPool(store, query, first, end, list);
}
