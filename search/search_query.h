#pragma once
// The prepared query shared with the search worker, and the batch of matches it posts.
#include <stdint.h>

constexpr int QUERY_UNITS = 260;

struct SearchQuery {
  wchar_t queryText[QUERY_UNITS];  // folded, NUL-terminated
  int32_t queryLength;             // 1..259
  int32_t pathMode;                // 1 when the query holds \ or /
  uint8_t driveMask[26];           // byte k: drive 'A' + k is ticked
  int32_t driveFilter;             // 1 when some ticked drive has a letter
  int32_t queryGeneration;         // searchGeneration when the query was made
  int32_t queryIndexGeneration;    // indexGeneration when the query was made
};

// Posted with WM_APP_SEARCH_RESULTS; the receiver keeps it for the next pass
// (keepSpareMatches) or frees matchEntries and then the block.
struct SearchResultBatch {
  uint32_t* matchEntries;  // heap array of entry numbers of activeStore
  uint64_t matchCount;
  uint64_t matchCapacity;  // numbers matchEntries has room for
  uint32_t elapsedMs;
  int32_t matchGeneration;
};

// Frees a batch and its array; a null batch is ignored.
void freeSearchResultBatch(SearchResultBatch* batch);

// A batch done with becomes spareMatches, for the next pass to fill: its array's pages
// are then not mapped afresh for every pass, which costs more than the matching itself
// where a query matches many names. Of two kept batches the one with the larger array
// stays, and the other is freed. A null batch is ignored.
void keepSpareMatches(SearchResultBatch* batch);
// Frees the kept batch, if any.
void releaseSpareMatches();
