#include "search/search_slices.h"

#include <windows.h>
#include <string.h>

#include "app/locks.h"
#include "app/memory.h"
#include "app/shared_state.h"
#include "app/test_hooks.h"
#include "app/threads.h"

namespace {

// A pass shared out is cut into this many slices per thread at most, so that a thread
// the system keeps waiting holds up a small slice and not a share of the whole: the
// threads take the slices in key order, each the next one not yet taken.
constexpr int32_t SLICES_PER_THREAD = 4;
constexpr int32_t MAX_SEARCH_SLICES = MAX_SEARCH_THREADS * SLICES_PER_THREAD;

// One slice of a round: its keys, its list and how its matching ended. The worker sets
// them up before it wakes the slice threads and reads them once every thread has counted
// itself done in threadsPending; in between, only the thread that took the slice touches
// it. A cache line each, so that no thread's matching writes where another's slice lies.
struct alignas(64) SearchSlice {
  const wchar_t* stream;  // the allocation stream its matching counts in (app/memory.h)
  uint64_t first, end;
  MatchList list;  // kept from pass to pass, freed with the threads
  SliceEnd ended;
  bool matched;
};

// One slice thread. Search worker only, but for quit, which the thread reads once woken.
struct SliceThread {
  HANDLE thread;
  HANDLE wake;  // auto-reset: a round to help with, or quit
  bool quit;
};

// Slice 0 goes straight into the pass's own list, matched by the worker; slot 0 of the
// threads is the worker itself.
SearchSlice searchSlices[MAX_SEARCH_SLICES];
SliceThread sliceThreads[MAX_SEARCH_THREADS];
int32_t threadsStarted = 1;   // slots with a thread, the worker's counted; search worker only
HANDLE roundDone;             // auto-reset: the last slice thread of a round has ended its part
volatile LONG threadsPending;  // interlocked: slice threads of the round still at it
volatile LONG nextSlice;       // interlocked: the next slice of the round to take
// Interlocked: the slices of the round still worth taking; lowered to just past a slice
// that ended early, since no slice after it is joined.
volatile LONG slicesWanted;
// The round, set by the worker before it wakes the slice threads.
const SearchQuery* roundQuery;
const MatchQuery* roundPrepared;

// The names of the slices' allocation streams, "search slice n", made on the worker before
// the first round that uses them. Their matching allocates nothing, the lists being made
// beforehand; named all the same, any call it came to make would be one fixed place.
wchar_t sliceStreamNames[MAX_SEARCH_SLICES][24];
static_assert(MAX_SEARCH_SLICES <= 100, "two digits name a slice");

const wchar_t* sliceStream(int32_t n) {
  wchar_t* name = sliceStreamNames[n];
  if (name[0]) return name;
  static const wchar_t prefix[] = L"search slice ";
  int at = 0;
  for (; prefix[at]; at++) name[at] = prefix[at];
  if (n >= 10) name[at++] = (wchar_t)(L'0' + n / 10);
  name[at++] = (wchar_t)(L'0' + n % 10);
  name[at] = 0;
  return name;
}

// Lowers slicesWanted to `wanted`, unless it is lower already.
void wantSlicesBelow(LONG wanted) {
  for (LONG now = slicesWanted; wanted < now; now = slicesWanted)
    if (InterlockedCompareExchange(&slicesWanted, wanted, now) == now) return;
}

// Takes slice after slice of the round and matches each into its list, until none is left.
void matchSlicesOfTheRound() {
  for (;;) {
    const LONG n = InterlockedIncrement(&nextSlice) - 1;
    if (n >= slicesWanted) return;
    SearchSlice& slice = searchSlices[n];
    // Matched into a copy on this thread's stack: the slice's line is written once.
    MatchList list = slice.list;
    list.count = 0;
    uint64_t reached;
    memStreamEnter(slice.stream);
    const SliceEnd ended = matchSlice(*roundQuery, *roundPrepared, slice.first, slice.end, &list, &reached);
    memStreamLeave();
    slice.list = list;
    slice.ended = ended;
    slice.matched = true;
    if (ended != SliceEnd::Whole) wantSlicesBelow(n + 1);
  }
}

unsigned __stdcall searchSliceThread(void* argument) {
  setLockHolder(LockHolder::SearchWorker);
  const SliceThread& self = sliceThreads[(intptr_t)argument];
  for (;;) {
    if (WaitForSingleObject(self.wake, INFINITE) != WAIT_OBJECT_0 || self.quit) return 0;
    matchSlicesOfTheRound();
    if (InterlockedDecrement(&threadsPending) == 0) SetEvent(roundDone);
  }
}

// Starts slice threads until `wanted` slots have one, or one cannot start; the slots that
// have one.
int32_t startSliceThreads(int32_t wanted) {
  if (wanted > MAX_SEARCH_THREADS) wanted = MAX_SEARCH_THREADS;
  if (threadsStarted >= wanted) return wanted;
  if (!roundDone) roundDone = CreateEventW(nullptr, /*manualReset=*/FALSE, /*initialState=*/FALSE, nullptr);
  if (!roundDone) return 1;
  while (threadsStarted < wanted) {
    SliceThread& slot = sliceThreads[threadsStarted];
    if (!slot.wake) slot.wake = CreateEventW(nullptr, /*manualReset=*/FALSE, /*initialState=*/FALSE, nullptr);
    if (!slot.wake) break;
    slot.quit = false;
    slot.thread = startThread(ThreadKind::SearchSlice, searchSliceThread, (void*)(intptr_t)threadsStarted,
                              /*stackBytes=*/0);
    if (!slot.thread) break;
    threadsStarted++;
  }
  return threadsStarted;
}

// Makes room in the slice's list for a match of each of its keys, up to MAX_SEARCH_RESULTS
// and in steps of FIRST_MATCH_CAPACITY, so that the lists together hold about a number
// per key of the store; false when it cannot grow. The list is empty between rounds, so
// its old block is let go rather than copied: pages no match was written to stay unread.
bool roomForSlice(SearchSlice* slice) {
  const uint64_t keys = slice->end - slice->first;
  uint64_t wanted = (keys + FIRST_MATCH_CAPACITY - 1) / FIRST_MATCH_CAPACITY * FIRST_MATCH_CAPACITY;
  if (wanted > MAX_SEARCH_RESULTS) wanted = MAX_SEARCH_RESULTS;
  MatchList& list = slice->list;
  if (wanted <= list.capacity) return true;
  memFree(list.entries);
  list.entries = (uint32_t*)memAlloc((size_t)(wanted * sizeof(uint32_t)));
  list.capacity = list.entries ? wanted : 0;
  return list.entries != nullptr;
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
  return threadsPerProcessor(MAX_SEARCH_THREADS);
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
    // A flush may have grown the store since the last chunk: its count is read again, and
    // its arrays, which grow where they lie. While the index generation stands, the store
    // only grows, so the range stays in it.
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
  if (threads < 1) threads = 1;
  if ((uint64_t)threads > chunks) threads = (int32_t)chunks;
  if (threads > 1) threads = startSliceThreads(threads);
  // One thread alone follows the store to its end, as keys are flushed while it runs.
  if (threads <= 1) return matchSlice(query, prepared, first, UINT64_MAX, list, reached);

  // Whole chunks to each slice, the first ones one more where they do not share out evenly.
  int32_t slices = threads * SLICES_PER_THREAD;
  if ((uint64_t)slices > chunks) slices = (int32_t)chunks;
  const uint64_t each = chunks / (uint64_t)slices, extra = chunks % (uint64_t)slices;
  uint64_t at = first;
  for (int32_t n = 0; n < slices; n++) {
    const uint64_t span = (each + ((uint64_t)n < extra ? 1 : 0)) * chunk;
    SearchSlice& slice = searchSlices[n];
    slice.first = at;
    slice.end = end - at < span ? end : at + span;
    slice.matched = false;
    slice.stream = sliceStream(n);
    at = slice.end;
  }
  // The lists get room for a match of every key of their slice here, on the worker, so
  // that the slice threads allocate nothing: a failure then comes at the same allocation
  // of the pass however the threads run, and cuts the pass before the slice whose list
  // could not grow.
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

  roundQuery = &query;
  roundPrepared = &prepared;
  nextSlice = 1;
  slicesWanted = slices;
  const int32_t helpers = threads - 1 < slices - 1 ? threads - 1 : slices - 1;
  threadsPending = helpers;
  for (int32_t t = 1; t <= helpers; t++) SetEvent(sliceThreads[t].wake);
  // The worker matches the first slice into the pass's own list, then helps with the rest.
  SliceEnd ended = matchSlice(query, prepared, searchSlices[0].first, searchSlices[0].end, list, reached);
  if (ended != SliceEnd::Whole) wantSlicesBelow(1);
  matchSlicesOfTheRound();
  WaitForSingleObject(roundDone, INFINITE);

  // In key order; a slice that ended early is the last one joined: what follows it is not
  // the pass's.
  for (int32_t n = 1; n < slices && ended == SliceEnd::Whole; n++) {
    const SearchSlice& slice = searchSlices[n];
    ended = slice.matched ? slice.ended : SliceEnd::Cut;
    if (ended == SliceEnd::Superseded || ended == SliceEnd::IndexReplaced) break;
    if (!joinSlice(slice.list, list)) ended = SliceEnd::Cut;
    *reached = slice.end;
  }
  // A later slice may have seen what one before it did not.
  for (int32_t n = 1; n < slices; n++)
    if (searchSlices[n].matched && searchSlices[n].ended == SliceEnd::IndexReplaced) ended = SliceEnd::IndexReplaced;
  return ended == SliceEnd::Whole && cutShort ? SliceEnd::Cut : ended;
}

void stopSearchSlices() {
  HANDLE threads[MAX_SEARCH_THREADS];
  DWORD count = 0;
  for (int32_t t = 1; t < threadsStarted; t++) {
    sliceThreads[t].quit = true;
    SetEvent(sliceThreads[t].wake);
    threads[count++] = sliceThreads[t].thread;
  }
  // Idle threads, woken to end: the wait is short, and bounded so that the worker still
  // ends within its own wait at shutdown.
  const bool ended = count == 0 || WaitForMultipleObjects(count, threads, /*waitAll=*/TRUE, 1000) < WAIT_OBJECT_0 + count;
  for (int32_t t = 1; t < threadsStarted; t++) {
    CloseHandle(sliceThreads[t].thread);
    sliceThreads[t].thread = nullptr;
  }
  // A thread still running may still use the lists and its event.
  if (!ended) return;
  for (const SliceThread& slot : sliceThreads)
    if (slot.wake) CloseHandle(slot.wake);
  for (SearchSlice& slice : searchSlices) memFree(slice.list.entries);
  if (roundDone) CloseHandle(roundDone);
  resetSearchSlices();
}

void resetSearchSlices() {
  for (SearchSlice& slice : searchSlices) slice = SearchSlice{};
  for (SliceThread& slot : sliceThreads) slot = SliceThread{};
  threadsStarted = 1;
  roundDone = nullptr;
  threadsPending = 0;
  nextSlice = 0;
  slicesWanted = 0;
  roundQuery = nullptr;
  roundPrepared = nullptr;
}

#ifdef TAMLO_TEST_HOOKS
int32_t searchSliceThreads() { return threadsStarted - 1; }

int32_t keptSliceLists() {
  int32_t kept = 0;
  for (const SearchSlice& slice : searchSlices) kept += slice.list.entries != nullptr;
  return kept;
}
#endif
