#include "search/search_match.h"

#include <emmintrin.h>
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
  if (list->count == list->capacity) {
    uint64_t grown = list->capacity * 2;
    if (grown > MAX_SEARCH_RESULTS) grown = MAX_SEARCH_RESULTS;
    uint32_t* moved = (uint32_t*)memRealloc(list->entries, (size_t)(grown * sizeof(uint32_t)));
    if (!moved) return false;
    list->entries = moved;
    list->capacity = grown;
  }
  list->entries[list->count++] = entry;
  return true;
}

bool driveSelected(const MatchQuery& query, const wchar_t* path, uint32_t pathLength) {
  if (!query.driveFilter) return true;
  if (pathLength == 0) return false;
  const wchar_t drive = foldUnit(path[0]);
  return drive >= L'a' && drive <= L'z' && query.driveMask[drive - L'a'];
}

// The entry of a key whose name and path both lie inside their pools, or null.
const IndexEntry* usableEntry(const IndexStore* store, const IndexKey& key) {
  if (key.entry >= store->entryCount) return nullptr;
  if ((uint64_t)key.keyOffset + key.keyLength > store->keyPoolUsed) return nullptr;
  const IndexEntry* entry = &store->entries[key.entry];
  if ((uint64_t)entry->pathOffset + entry->pathLength > store->pathPoolUsed) return nullptr;
  return entry;
}

// Whether text holds the query's units from unit `from` on at start + from, the path
// units folded when fold is set.
template <bool FOLD>
bool restMatches(const wchar_t* text, const MatchQuery& query, int from) {
  for (int j = from; j < query.length; j++) {
    const wchar_t unit = FOLD ? foldUnit(text[j]) : text[j];
    if (unit != query.units[j]) return false;
  }
  return true;
}

template <bool FOLD>
bool contains(const wchar_t* text, uint64_t length, const MatchQuery& query) {
  const uint64_t units = (uint64_t)query.length;
  if (length < units) return false;
  const wchar_t first = query.units[0];
  for (uint64_t start = 0; start + units <= length; start++) {
    const wchar_t unit = FOLD ? foldUnit(text[start]) : text[start];
    if (unit == first && restMatches<FOLD>(text + start, query, 1)) return true;
  }
  return false;
}

// The first one or two query units, looked for sixteen bytes at a time. A folded anchor
// also accepts the capital of a lower-case letter.
struct Anchor {
  int units;  // 1 or 2
  __m128i lower[2];
  __m128i upper[2];
};

Anchor makeAnchor(const MatchQuery& query) {
  Anchor anchor;
  anchor.units = query.length >= 2 ? 2 : 1;
  for (int j = 0; j < 2; j++) {
    const wchar_t unit = j < anchor.units ? query.units[j] : 0;
    const wchar_t capital = unit >= L'a' && unit <= L'z' ? (wchar_t)(unit - 32) : unit;
    anchor.lower[j] = _mm_set1_epi16((short)unit);
    anchor.upper[j] = _mm_set1_epi16((short)capital);
  }
  return anchor;
}

template <bool FOLD>
__m128i unitsEqual(const wchar_t* at, const Anchor& anchor, int j) {
  const __m128i units = _mm_loadu_si128((const __m128i*)at);
  __m128i equal = _mm_cmpeq_epi16(units, anchor.lower[j]);
  if (FOLD) equal = _mm_or_si128(equal, _mm_cmpeq_epi16(units, anchor.upper[j]));
  return equal;
}

template <bool FOLD>
bool anchorAt(const wchar_t* at, const MatchQuery& query, int units) {
  for (int j = 0; j < units; j++)
    if ((FOLD ? foldUnit(at[j]) : at[j]) != query.units[j]) return false;
  return true;
}

// Calls visit(position) for each position from begin on where the anchor starts and
// fits before stop, in increasing order. visit answers the next position worth looking
// at (past the key or entry it accepted), or STOP_SCAN.
template <bool FOLD, typename Visit>
bool findAnchors(const wchar_t* pool, uint64_t begin, uint64_t stop, const MatchQuery& query,
                 Visit visit) {
  const Anchor anchor = makeAnchor(query);
  const uint64_t span = (uint64_t)anchor.units;
  uint64_t resume = begin;
  uint64_t at = begin;
  // Eight starts at a time; the second anchor unit is read one unit further on.
  while (at + 8 + (span - 1) <= stop) {
    __m128i found = unitsEqual<FOLD>(pool + at, anchor, 0);
    if (span == 2) found = _mm_and_si128(found, unitsEqual<FOLD>(pool + at + 1, anchor, 1));
    unsigned bits = (unsigned)_mm_movemask_epi8(found) & 0x5555u;
    while (bits) {
      const uint64_t hit = at + (lowestBit(bits) >> 1);
      bits &= bits - 1;
      if (hit < resume) continue;
      resume = visit(hit);
      if (resume == STOP_SCAN) return false;
    }
    at = resume > at + 8 ? resume : at + 8;
  }
  for (; at + span <= stop; at++) {
    if (at < resume || !anchorAt<FOLD>(pool + at, query, anchor.units)) continue;
    resume = visit(at);
    if (resume == STOP_SCAN) return false;
  }
  return true;
}

// Name mode over keys whose names lie back to back in the key pool: the pool range is
// scanned once and each anchor mapped to the key that holds it.
bool matchNamesInPool(const IndexStore* store, const MatchQuery& query, uint64_t first,
                      uint64_t end, MatchList* list) {
  const IndexKey* keys = store->keys;
  const uint64_t begin = keys[first].keyOffset;
  uint64_t stop = begin;
  for (uint64_t k = first; k < end; k++) {
    if (keys[k].keyOffset != stop) return matchKeysOneByOne(store, query, first, end, list);
    stop += keys[k].keyLength;
  }
  if (stop > store->keyPoolUsed) return matchKeysOneByOne(store, query, first, end, list);

  const wchar_t* pool = store->keyPool;
  uint64_t k = first;
  uint64_t keyEnd = (uint64_t)keys[k].keyOffset + keys[k].keyLength;
  return findAnchors<false>(pool, begin, stop, query, [&](uint64_t hit) -> uint64_t {
    while (keyEnd <= hit) {
      k++;
      keyEnd = (uint64_t)keys[k].keyOffset + keys[k].keyLength;
    }
    if (hit + (uint64_t)query.length > keyEnd || !restMatches<false>(pool + hit, query, 1))
      return hit + 1;
    const IndexEntry* entry = usableEntry(store, keys[k]);
    if (entry && driveSelected(query, store->pathPool + entry->pathOffset, entry->pathLength) &&
        !appendMatch(list, keys[k].entry))
      return STOP_SCAN;
    return keyEnd;
  });
}

// Path mode over keys k that name entry k, whose paths lie back to back in the path pool.
bool matchPathsInPool(const IndexStore* store, const MatchQuery& query, uint64_t first,
                      uint64_t end, MatchList* list) {
  if (end > store->entryCount) return matchKeysOneByOne(store, query, first, end, list);
  const IndexKey* keys = store->keys;
  const IndexEntry* entries = store->entries;
  const uint64_t begin = entries[first].pathOffset;
  uint64_t stop = begin;
  for (uint64_t k = first; k < end; k++) {
    const bool inOrder = keys[k].entry == k && entries[k].pathOffset == stop &&
                         (uint64_t)keys[k].keyOffset + keys[k].keyLength <= store->keyPoolUsed;
    if (!inOrder) return matchKeysOneByOne(store, query, first, end, list);
    stop += entries[k].pathLength;
  }
  if (stop > store->pathPoolUsed) return matchKeysOneByOne(store, query, first, end, list);

  const wchar_t* pool = store->pathPool;
  uint64_t k = first;
  uint64_t pathEnd = (uint64_t)entries[k].pathOffset + entries[k].pathLength;
  return findAnchors<true>(pool, begin, stop, query, [&](uint64_t hit) -> uint64_t {
    while (pathEnd <= hit) {
      k++;
      pathEnd = (uint64_t)entries[k].pathOffset + entries[k].pathLength;
    }
    if (hit + (uint64_t)query.length > pathEnd || !restMatches<true>(pool + hit, query, 1))
      return hit + 1;
    if (driveSelected(query, pool + entries[k].pathOffset, entries[k].pathLength) &&
        !appendMatch(list, (uint32_t)k))
      return STOP_SCAN;
    return pathEnd;
  });
}

}  // namespace

void prepareMatchQuery(const SearchQuery& query, MatchQuery* prepared) {
  int32_t length = query.queryLength;
  if (length < 0) length = 0;
  if (length > QUERY_UNITS - 1) length = QUERY_UNITS - 1;
  prepared->length = length;
  prepared->pathMode = query.pathMode;
  prepared->driveFilter = query.driveFilter;
  memcpy(prepared->driveMask, query.driveMask, sizeof prepared->driveMask);
  for (int32_t j = 0; j < length; j++) {
    const wchar_t unit = query.queryText[j];
    // Users type either separator; stored paths only ever use '\'.
    prepared->units[j] = query.pathMode && unit == L'/' ? L'\\' : unit;
  }
  prepared->units[length] = 0;
}

bool matchKeysOneByOne(const IndexStore* store, const MatchQuery& query, uint64_t first,
                       uint64_t end, MatchList* list) {
  if (query.length == 0) return true;
  for (uint64_t k = first; k < end; k++) {
    if (list->count >= MAX_SEARCH_RESULTS) return false;
    const IndexKey key = store->keys[k];
    const IndexEntry* entry = usableEntry(store, key);
    if (!entry) continue;
    const wchar_t* path = store->pathPool + entry->pathOffset;
    if (!driveSelected(query, path, entry->pathLength)) continue;
    const bool found = query.pathMode
                           ? contains<true>(path, entry->pathLength, query)
                           : contains<false>(store->keyPool + key.keyOffset, key.keyLength, query);
    if (found && !appendMatch(list, key.entry)) return false;
  }
  return true;
}

bool matchKeys(const IndexStore* store, const MatchQuery& query, uint64_t first, uint64_t end,
               MatchList* list) {
  if (query.length == 0 || first >= end) return true;
  if (list->count >= MAX_SEARCH_RESULTS) return false;
  return query.pathMode ? matchPathsInPool(store, query, first, end, list)
                        : matchNamesInPool(store, query, first, end, list);
}
