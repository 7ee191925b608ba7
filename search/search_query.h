#pragma once
// The prepared query shared with the search worker, and the results it delivers.
#include <stdint.h>

#include "app/messages.h"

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

extern SearchQuery searchQuery;  // under queryLock

// The batch of an earlier pass, kept for the next one: taken and put back whole with
// InterlockedExchangePointer, by the search worker and the UI thread.
extern SearchResultBatch* volatile spareMatches;

// Current search results: entry numbers of activeStore. Under indexLock.
extern uint32_t* resultEntries;
extern uint64_t resultCount;
extern uint64_t resultCapacity;
// A mark byte per result row. UI thread only.
extern uint8_t* searchMarks;
extern uint64_t searchMarksSize;

// Room the result array is made with, the most a pass delivers.
constexpr uint64_t RESULT_CAPACITY_AT_START = 500000;

// Puts the query, the kept batch, the results and their marks back to their state before
// start-up, freeing nothing.
void resetSearchState();

// Frees a batch and its array; a null batch is ignored.
void freeSearchResultBatch(SearchResultBatch* batch);

// A batch done with becomes spareMatches, for the next pass to fill: its array's pages
// are then not mapped afresh for every pass, which costs more than the matching itself
// where a query matches many names. Of two kept batches the one with the larger array
// stays, and the other is freed. A null batch is ignored.
void keepSpareMatches(SearchResultBatch* batch);
// Frees the kept batch, if any.
void releaseSpareMatches();
// Frees the search results: the installed entry numbers, their marks, the kept batch and
// the slice threads' lists, ending those threads where a test's pass started them. No
// thread may use them any more.
void releaseSearchResults();
