#include "search/search_slices.h"

#include <windows.h>
#include <string.h>

#include "app/locks.h"
#include "app/memory.h"
#include "app/shared_state.h"
#include "app/test_hooks.h"
#include "app/threads.h"

namespace {

// One slice thread and the slice it matches. The worker writes first, end and quit and
// reads list and ended only while the thread waits on wake; the thread reads and writes
// them between being woken and counting itself done in slicesPending. A cache line each,
// so that no thread's matching writes to a line another thread's slice lives in.
struct alignas(64) SearchSlice {
  HANDLE thread;  // search worker only
  HANDLE wake;    // auto-reset: a slice to match, or quit
  uint64_t first, end;
  MatchList list;  // kept from pass to pass, freed when the thread ends
  SliceEnd ended;
  bool quit;
};

// Slot 0 is the worker's own slice, which goes straight into the pass's list.
SearchSlice searchSlices[MAX_SEARCH_THREADS];
int32_t slicesStarted = 1;  // slots with a thread, slot 0 counted; search worker only
HANDLE slicesDone;          // auto-reset: the last slice thread of a round has ended its slice
volatile LONG slicesPending;  // interlocked: slice threads of the round still matching
// The query of the round, set by the worker before it wakes the slice threads.
const SearchQuery* roundQuery;
const MatchQuery* roundPrepared;

unsigned __stdcall searchSliceThread(void* argument) {
  setLockHolder(LockHolder::SearchWorker);
  SearchSlice& slice = searchSlices[(intptr_t)argument];
  for (;;) {
    if (WaitForSingleObject(slice.wake, INFINITE) != WAIT_OBJECT_0 || slice.quit) return 0;
    uint64_t reached;
    MatchList list = slice.list;
    slice.ended = matchSlice(*roundQuery, *roundPrepared, slice.first, slice.end, &list, &reached);
    slice.list = list;
    if (InterlockedDecrement(&slicesPending) == 0) SetEvent(slicesDone);
  }
}

// Starts slice threads until `wanted` slots have one, or one cannot start; the slots that
// have one.
int32_t startSlices(int32_t wanted) {
  if (wanted > MAX_SEARCH_THREADS) wanted = MAX_SEARCH_THREADS;
  if (slicesStarted >= wanted) return wanted;
  if (!slicesDone) slicesDone = CreateEventW(nullptr, /*manualReset=*/FALSE, /*initialState=*/FALSE, nullptr);
  if (!slicesDone) return 1;
  while (slicesStarted < wanted) {
    SearchSlice& slice = searchSlices[slicesStarted];
    if (!slice.wake) slice.wake = CreateEventW(nullptr, /*manualReset=*/FALSE, /*initialState=*/FALSE, nullptr);
    if (!slice.wake) break;
    slice.quit = false;
    slice.thread = startThread(ThreadKind::SearchSlice, searchSliceThread, (void*)(intptr_t)slicesStarted,
                               /*stackBytes=*/0);
    if (!slice.thread) break;
    slicesStarted++;
  }
  return slicesStarted;
}

// Makes room in the slice's list for a match of each of its keys, up to MAX_SEARCH_RESULTS;
// false when it cannot grow.
bool roomForSlice(SearchSlice* slice) {
  const uint64_t keys = slice->end - slice->first;
  MatchList& list = slice->list;
  const uint64_t wanted = grownCapacity(list.capacity, keys < MAX_SEARCH_RESULTS ? keys : MAX_SEARCH_RESULTS,
                                        FIRST_MATCH_CAPACITY, MAX_SEARCH_RESULTS);
  if (wanted <= list.capacity) return true;
  uint32_t* moved = (uint32_t*)memRealloc(list.entries, (size_t)(wanted * sizeof(uint32_t)));
  if (!moved) return false;
  list.entries = moved;
  list.capacity = wanted;
  return true;
}

// Appends the slice's matches to list, growing it by doubling as a pass does, up to
// MAX_SEARCH_RESULTS; false when they did not all fit.
bool joinSlice(const MatchList& slice, MatchList* list) {
  for (uint64_t taken = 0; taken < slice.count;) {
    if (list->count >= MAX_SEARCH_RESULTS) return false;
    if (list->count == list->capacity && !growMatchList(list)) return false;
    uint64_t room = list->capacity - list->count;
    if (room > slice.count - taken) room = slice.count - taken;
    memcpy(list->entries + list->count, slice.entries + taken, (size_t)(room * sizeof(uint32_t)));
    list->count += room;
    taken += room;
  }
  return true;
}

}  // namespace

int32_t searchThreadCount() {
#ifdef TAMLO_TEST_HOOKS
  if (const int32_t threads = testHooks.searchThreads) return threads > MAX_SEARCH_THREADS ? MAX_SEARCH_THREADS : threads;
#endif
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  const int32_t processors = (int32_t)system.dwNumberOfProcessors;
  if (processors < 1) return 1;
  return processors > MAX_SEARCH_THREADS ? MAX_SEARCH_THREADS : processors;
}

uint64_t searchChunkKeys() {
#ifdef TAMLO_TEST_HOOKS
  if (const uint64_t keys = testHooks.searchChunkKeys) return keys;
#endif
  return SEARCH_CHUNK_KEYS;
}

SliceEnd matchSlice(const SearchQuery& query, const MatchQuery& prepared, uint64_t first, uint64_t end,
                    MatchList* list, uint64_t* reached) {
  const uint64_t chunk = searchChunkKeys();
  *reached = first;
  while (*reached < end) {
    const uint64_t next = *reached;
    if (query.queryGeneration != searchGeneration) return SliceEnd::Superseded;
    if (list->count >= MAX_SEARCH_RESULTS) return SliceEnd::Cut;
    // A chunk adds at most `chunk` matches, and no more than the keys left. Once the list
    // is half full, room for them is made before the lock is taken, so that no chunk holds
    // it through a large reallocation; a growth that fails here is tried again by the
    // chunk when it fills up.
    const uint64_t most = end - next < chunk ? end - next : chunk;
    if (list->count >= list->capacity / 2 && list->capacity - list->count < most) growMatchList(list);
    lockIndexShared();
    if (query.queryIndexGeneration != indexGeneration) {
      unlockIndexShared();
      return SliceEnd::IndexReplaced;
    }
    // A flush may have grown the store and moved its arrays since the last chunk. While
    // the index generation stands, the store only grows, so the range stays in it.
    const IndexStore* store = activeStore;
    const uint64_t keyCount = store ? store->keyCount : 0;
    const uint64_t stop = next + most < keyCount ? next + most : keyCount;
    const bool takesMore = next >= stop || matchKeys(store, prepared, next, stop, list);
    unlockIndexShared();
    if (next >= stop) return SliceEnd::Whole;
    *reached = stop;
#ifdef TAMLO_TEST_HOOKS
    if (void (*hook)(uint64_t) = testHooks.searchChunkDone) hook(stop);
#endif
    if (!takesMore) return SliceEnd::Cut;
  }
  return SliceEnd::Whole;
}

SliceEnd matchShared(const SearchQuery& query, const MatchQuery& prepared, uint64_t first, uint64_t end,
                     int32_t threads, MatchList* list, uint64_t* reached) {
  *reached = first;
  if (first >= end) return SliceEnd::Whole;
  const uint64_t chunk = searchChunkKeys();
  const uint64_t chunks = (end - first + chunk - 1) / chunk;
  int32_t slices = threads < 1 ? 1 : threads;
  if ((uint64_t)slices > chunks) slices = (int32_t)chunks;
  if (slices > 1) slices = startSlices(slices);
  // One thread alone follows the store to its end, as keys are flushed while it runs.
  if (slices <= 1) return matchSlice(query, prepared, first, UINT64_MAX, list, reached);

  // Whole chunks to each slice, the first ones one more where they do not share out evenly.
  roundQuery = &query;
  roundPrepared = &prepared;
  const uint64_t each = chunks / (uint64_t)slices, extra = chunks % (uint64_t)slices;
  uint64_t at = first;
  for (int32_t n = 0; n < slices; n++) {
    const uint64_t span = (each + ((uint64_t)n < extra ? 1 : 0)) * chunk;
    searchSlices[n].first = at;
    searchSlices[n].end = end - at < span ? end : at + span;
    at = searchSlices[n].end;
  }
  // Each slice thread's list gets room for a match of every key of its slice here, on the
  // worker, so that the slice threads allocate nothing: a failure then comes at the same
  // allocation of the pass however the threads run, and cuts the pass before the slice
  // whose list could not grow.
  bool cutShort = false;
  for (int32_t n = 1; n < slices && !cutShort; n++) {
    if (!roomForSlice(&searchSlices[n])) {
      slices = n;
      cutShort = true;
    }
  }
  if (slices == 1) {
    const SliceEnd ended = matchSlice(query, prepared, searchSlices[0].first, searchSlices[0].end, list, reached);
    return ended == SliceEnd::Whole ? SliceEnd::Cut : ended;
  }
  slicesPending = slices - 1;
  for (int32_t n = 1; n < slices; n++) {
    searchSlices[n].list.count = 0;
    SetEvent(searchSlices[n].wake);
  }
  SliceEnd ended = matchSlice(query, prepared, searchSlices[0].first, searchSlices[0].end, list, reached);
  WaitForSingleObject(slicesDone, INFINITE);

  // A slice that ended early ends the pass there: what follows it is not the pass's.
  for (int32_t n = 1; n < slices && ended == SliceEnd::Whole; n++) {
    const SearchSlice& slice = searchSlices[n];
    ended = slice.ended;
    if (ended == SliceEnd::Superseded || ended == SliceEnd::IndexReplaced) break;
    if (!joinSlice(slice.list, list)) ended = SliceEnd::Cut;
    *reached = slice.end;
  }
  // A later slice may have seen what one before it did not.
  for (int32_t n = 1; n < slices; n++)
    if (searchSlices[n].ended == SliceEnd::IndexReplaced) ended = SliceEnd::IndexReplaced;
  return ended == SliceEnd::Whole && cutShort ? SliceEnd::Cut : ended;
}

void stopSearchSlices() {
  HANDLE threads[MAX_SEARCH_THREADS];
  DWORD count = 0;
  for (int32_t n = 1; n < slicesStarted; n++) {
    searchSlices[n].quit = true;
    SetEvent(searchSlices[n].wake);
    threads[count++] = searchSlices[n].thread;
  }
  // Idle threads, woken to end: the wait is short, and bounded so that the worker still
  // ends within its own wait at shutdown.
  const bool ended = count == 0 || WaitForMultipleObjects(count, threads, /*waitAll=*/TRUE, 1000) < WAIT_OBJECT_0 + count;
  for (int32_t n = 1; n < slicesStarted; n++) {
    CloseHandle(searchSlices[n].thread);
    searchSlices[n].thread = nullptr;
  }
  // A thread still running may still use its list and its event.
  if (!ended) return;
  for (SearchSlice& slice : searchSlices) {
    if (slice.wake) CloseHandle(slice.wake);
    memFree(slice.list.entries);
  }
  if (slicesDone) CloseHandle(slicesDone);
  resetSearchSlices();
}

void resetSearchSlices() {
  for (SearchSlice& slice : searchSlices) slice = SearchSlice{};
  slicesStarted = 1;
  slicesDone = nullptr;
  slicesPending = 0;
  roundQuery = nullptr;
  roundPrepared = nullptr;
}

#ifdef TAMLO_TEST_HOOKS
int32_t searchSliceThreads() { return slicesStarted - 1; }

int32_t keptSliceLists() {
  int32_t kept = 0;
  for (const SearchSlice& slice : searchSlices) kept += slice.list.entries != nullptr;
  return kept;
}
#endif
