#include "search/search_worker.h"

#include <windows.h>

#include "app/locks.h"
#include "app/memory.h"
#include "app/messages.h"
#include "app/shared_state.h"
#include "search/pass_time.h"
#include "search/search_match.h"
#include "search/search_slices.h"

SearchQuery searchQuery;
SearchResultBatch* volatile spareMatches;
uint32_t* resultEntries;
uint64_t resultCount;
uint64_t resultCapacity;
uint8_t* searchMarks;
uint64_t searchMarksSize;

namespace {

// The generation of the last query the worker began. Search worker thread only.
int32_t lastSearchGeneration;

void releaseBatch(void* batch) { freeSearchResultBatch((SearchResultBatch*)batch); }

// Whole milliseconds since start, rounded. The tick count steps in 10 to 16 ms on Windows,
// as coarse as a whole pass, so the pass is timed by the performance counter.
uint32_t millisecondsSince(const LARGE_INTEGER& start) {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return millisecondsOfTicks((uint64_t)(now.QuadPart - start.QuadPart), (uint64_t)frequency.QuadPart);
}

}  // namespace

void freeSearchResultBatch(SearchResultBatch* batch) {
  if (!batch) return;
  memFree(batch->matchEntries);
  memFree(batch);
}

void keepSpareMatches(SearchResultBatch* batch) {
  if (!batch) return;
  SearchResultBatch* other = (SearchResultBatch*)InterlockedExchangePointer((void* volatile*)&spareMatches, batch);
  if (!other) return;
  if (other->matchCapacity <= batch->matchCapacity) {
    freeSearchResultBatch(other);
    return;
  }
  // The one kept before has the larger array: it goes back, unless a pass took the slot
  // in between, and then the smaller one is the pass's to drop.
  SearchResultBatch* smaller = (SearchResultBatch*)InterlockedCompareExchangePointer(
      (void* volatile*)&spareMatches, other, batch);
  freeSearchResultBatch(smaller == batch ? batch : other);
}

void releaseSpareMatches() {
  freeSearchResultBatch((SearchResultBatch*)InterlockedExchangePointer((void* volatile*)&spareMatches, nullptr));
}

void resetSearchState() {
  resetSearchSlices();
  searchQuery = SearchQuery{};
  spareMatches = nullptr;
  resultEntries = nullptr;
  resultCount = resultCapacity = 0;
  searchMarks = nullptr;
  searchMarksSize = 0;
}

void releaseSearchResults() {
  stopSearchSlices();
  releaseSpareMatches();
  memFree(resultEntries);
  memFree(searchMarks);
  resetSearchState();
}

SearchResultBatch* runSearchPass(const SearchQuery& query) {
  LARGE_INTEGER start;
  QueryPerformanceCounter(&start);
  SearchResultBatch* batch = (SearchResultBatch*)InterlockedExchangePointer((void* volatile*)&spareMatches, nullptr);
  MatchList list{nullptr, 0, 0};
  if (batch) {
    list.entries = batch->matchEntries;
    list.capacity = batch->matchCapacity;
  } else {
    batch = (SearchResultBatch*)memAllocZeroed(sizeof(SearchResultBatch));
    if (!batch) return nullptr;
    list.entries = (uint32_t*)memAlloc(FIRST_MATCH_CAPACITY * sizeof(uint32_t));
    list.capacity = FIRST_MATCH_CAPACITY;
    if (!list.entries) {
      memFree(batch);
      return nullptr;
    }
  }
  batch->matchGeneration = query.queryGeneration;
  MatchQuery prepared;
  prepareMatchQuery(query, &prepared);

  // The pass runs over the keys the store holds, and again over those flushed meanwhile,
  // until it has caught up with the store.
  const int32_t threads = searchThreadCount();
  bool indexChanged = false;
  uint64_t next = 0;
  for (;;) {
    if (query.queryGeneration != searchGeneration || list.count >= MAX_SEARCH_RESULTS) break;
    lockIndexShared();
    const bool sameIndex = query.queryIndexGeneration == indexGeneration;
    const uint64_t keyCount = sameIndex && activeStore ? activeStore->keyCount : 0;
    unlockIndexShared();
    if (!sameIndex) {
      indexChanged = true;
      break;
    }
    if (next >= keyCount) break;
    const SliceEnd ended = matchShared(query, prepared, next, keyCount, threads, &list, &next);
    if (ended == SliceEnd::IndexReplaced) indexChanged = true;
    if (ended != SliceEnd::Whole) break;
  }

  batch->matchEntries = list.entries;
  batch->matchCount = list.count;
  batch->matchCapacity = list.capacity;
  batch->elapsedMs = millisecondsSince(start);
  if (indexChanged) {
    keepSpareMatches(batch);
    return nullptr;
  }
  return batch;
}

unsigned __stdcall searchWorkerThread(void*) {
  setLockHolder(LockHolder::SearchWorker);
  // A worker of an earlier session in the same process may have left its value behind.
  lastSearchGeneration = 0;
  HANDLE waits[2] = {quitEvent, searchEvent};
  for (;;) {
    DWORD woken = WaitForMultipleObjects(2, waits, /*waitAll=*/FALSE, INFINITE);
    // A failed wait means the events are gone, which happens only at shutdown.
    if (woken == WAIT_OBJECT_0 || woken == WAIT_FAILED) {
      stopSearchSlices();
      return 0;
    }
    if (woken != WAIT_OBJECT_0 + 1) continue;

    lockQuery();
    const SearchQuery query = searchQuery;
    unlockQuery();
    // Several requests before the wake-up collapse into the newest; it runs once.
    if (query.queryGeneration == lastSearchGeneration) continue;
    lastSearchGeneration = query.queryGeneration;

    SearchResultBatch* batch = runSearchPass(query);
    if (!batch) continue;
    if (query.queryGeneration != searchGeneration) {
      keepSpareMatches(batch);
      continue;
    }
    postToMainWindow(WM_APP_SEARCH_RESULTS, 0, batch, releaseBatch);
  }
}
