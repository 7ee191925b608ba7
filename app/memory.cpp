/*
 * Wraps the Windows heap and virtual memory calls and keeps one count of live blocks over both.
 * The plain functions pass the process heap to the heap functions, so a block meets the same
 * counting either way. A reservation is committed and decommitted in place, and the caller keeps
 * its committed size and hands it back. In test builds a call that would take memory first asks
 * shouldFail, and the bytes held and their peak follow each change.
 */
#include "app/memory.h"

#include <windows.h>
#include <wchar.h>

#include "app/test_hooks.h"

namespace {
volatile LONG liveBlocks = 0;  // interlocked

#ifdef TAMLO_TEST_HOOKS
// Never reset: tests count the calls a step makes across resets of the process state.
volatile LONG callCount = 0;  // interlocked
volatile LONG64 heldBytes = 0;      // interlocked
volatile LONG64 mostHeldBytes = 0;  // interlocked

void noteHeld(LONG64 change) {
  const LONG64 held = InterlockedAdd64(&heldBytes, change);
  // A failed exchange means the peak moved, so it is read again: with held 150 and a peak raised
  // meanwhile from 100 to 180, the loop ends without writing.
  for (LONG64 most = mostHeldBytes; held > most; most = mostHeldBytes)
    if (InterlockedCompareExchange64(&mostHeldBytes, held, most) == most) break;
}

LONG64 blockBytes(HANDLE heap, void* block) { return block ? (LONG64)HeapSize(heap, 0, block) : 0; }

// Raised by each arming of memFailInStream: a stream whose count began under an older
// value counts from 0 again at its next call.
volatile LONG countEpoch = 0;         // interlocked
volatile LONG mainStreamCount = 0;    // interlocked; main-stream calls since the arming
volatile LONG streamFailureMade = 0;  // interlocked; the armed call has failed
// The stream of testHooks.failingStreamOrdinal, empty for the main stream; written by
// memFailInStream while the ordinal is 0.
wchar_t failingStreamName[MEM_STREAM_NAME_UNITS];

struct StreamFrame {
  // Kept as a pointer, so the string must stay valid until the matching memStreamLeave.
  const wchar_t* name;
  LONG epoch;
  LONG count;
};
// The streams the thread is in, innermost last; only the thread itself touches it.
struct ThreadStreams {
  StreamFrame frames[MEM_STREAM_DEPTH];
  // Counts entries past MEM_STREAM_DEPTH too, though those get no frame; their calls count towards
  // the last stored one.
  int depth;
};
thread_local ThreadStreams threadStreams;

StreamFrame* innermostFrame() {
  ThreadStreams& streams = threadStreams;
  if (streams.depth == 0) return nullptr;
  return &streams.frames[(streams.depth < MEM_STREAM_DEPTH ? streams.depth : MEM_STREAM_DEPTH) - 1];
}

// Whether this call is the one memFailInStream armed.
bool streamCallFails() {
  const wchar_t* stream = nullptr;
  LONG ordinal;
  if (StreamFrame* frame = innermostFrame()) {
    // Read once, so an arming between the test and the store is still noticed at the next call.
    const LONG epoch = countEpoch;
    if (frame->epoch != epoch) {
      frame->epoch = epoch;
      frame->count = 0;
    }
    ordinal = ++frame->count;
    stream = frame->name;
  } else {
    // Shared by every thread that is in no stream, hence interlocked, while a frame's count
    // belongs to one thread.
    ordinal = InterlockedIncrement(&mainStreamCount);
  }
  if (auto hook = testHooks.allocationCounted) hook(stream, ordinal);
  // Ordinals start at 1, so a failing ordinal of 0 matches no call.
  if (ordinal != testHooks.failingStreamOrdinal) return false;
  const wchar_t* armed = failingStreamName;
  const bool named = stream ? wcsncmp(stream, armed, MEM_STREAM_NAME_UNITS) == 0 : armed[0] == 0;
  // Threads in streams of the same name each reach the armed ordinal; the exchange lets only the
  // first of them fail.
  return named && InterlockedCompareExchange(&streamFailureMade, 1, 0) == 0;
}

bool shouldFail(size_t bytes) {
  LONG call = InterlockedIncrement(&callCount);
  // Counted first, so that every call has its key whichever rule fails it.
  const bool inStream = streamCallFails();
  LONG target = testHooks.failingAllocationCall;
  if (target != 0 && call == target) {
    // Disarms itself after one failure, but only if the target is unchanged, so a newer arming
    // survives.
    InterlockedCompareExchange(&testHooks.failingAllocationCall, 0, target);
    return true;
  }
  if (inStream) return true;
  LONG64 size = testHooks.failingAllocationSize;
  // Unlike the other two rules this one stays armed, failing each call of that size until it is
  // cleared.
  return size != 0 && (size_t)size == bytes;
}
#else
bool shouldFail(size_t) { return false; }
void noteHeld(LONG64) {}
LONG64 blockBytes(HANDLE, void*) { return 0; }
#endif

void* counted(void* block) {
  if (block) InterlockedIncrement(&liveBlocks);
  return block;
}

HANDLE handleOf(MemHeap* heap) { return (HANDLE)heap; }
}  // namespace

MemHeap* memHeapCreate() {
  // A heap has no size to match, and 0 turns the size rule off, so only the call and stream rules
  // can fail this.
  if (shouldFail(0)) return nullptr;
  // Growable, and serialised: several threads allocate from it at once.
  return (MemHeap*)HeapCreate(0, /*initialSize=*/0, /*maximumSize=*/0);
}

void memHeapDestroy(MemHeap* heap) {
  if (heap) HeapDestroy(handleOf(heap));
}

void* memHeapAlloc(MemHeap* heap, size_t bytes) {
  if (shouldFail(bytes)) return nullptr;
  void* block = counted(HeapAlloc(handleOf(heap), 0, bytes));
  noteHeld(blockBytes(handleOf(heap), block));
  return block;
}

void* memHeapAllocZeroed(MemHeap* heap, size_t bytes) {
  if (shouldFail(bytes)) return nullptr;
  void* block = counted(HeapAlloc(handleOf(heap), HEAP_ZERO_MEMORY, bytes));
  noteHeld(blockBytes(handleOf(heap), block));
  return block;
}

// On failure the old block stays valid, counted and owned by the caller.
void* memHeapRealloc(MemHeap* heap, void* block, size_t bytes) {
  if (!block) return memHeapAlloc(heap, bytes);
  if (shouldFail(bytes)) return nullptr;
  // Measured first, because the old block may be gone after HeapReAlloc.
  const LONG64 before = blockBytes(handleOf(heap), block);
  // The live count is unchanged: one block in, one block out.
  void* grown = HeapReAlloc(handleOf(heap), 0, block, bytes);
  if (grown) noteHeld(blockBytes(handleOf(heap), grown) - before);
  return grown;
}

void memHeapFree(MemHeap* heap, void* block) {
  if (!block) return;
  noteHeld(-blockBytes(handleOf(heap), block));
  HeapFree(handleOf(heap), 0, block);
  InterlockedDecrement(&liveBlocks);
}

void* memAlloc(size_t bytes) { return memHeapAlloc((MemHeap*)GetProcessHeap(), bytes); }
void* memAllocZeroed(size_t bytes) { return memHeapAllocZeroed((MemHeap*)GetProcessHeap(), bytes); }
void* memRealloc(void* block, size_t bytes) { return memHeapRealloc((MemHeap*)GetProcessHeap(), block, bytes); }
void memFree(void* block) { memHeapFree((MemHeap*)GetProcessHeap(), block); }

// A reservation counts as a live block at once, but adds to the held bytes only as memCommit backs
// it.
void* memReserve(size_t bytes) {
  if (shouldFail(bytes)) return nullptr;
  return counted(VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_READWRITE));
}

// Both sizes are totals from the start of the reservation: going from 1 MiB to 3 MiB commits the 2
// MiB after the first. On failure the earlier pages stay committed.
bool memCommit(void* reservation, size_t committed, size_t bytes) {
  if (bytes <= committed) return true;
  if (shouldFail(bytes - committed)) return false;
  // cppcheck-suppress leakReturnValNotUsed ; the pages are the reservation's, freed with it.
  if (!VirtualAlloc((char*)reservation + committed, bytes - committed, MEM_COMMIT, PAGE_READWRITE)) return false;
  noteHeld((LONG64)(bytes - committed));
  return true;
}

// Keeps the first bytes of the reservation. That size must be a page multiple, since decommitting
// takes every page the range touches, the one holding the last kept bytes included.
void memDecommit(void* reservation, size_t bytes, size_t committed) {
  if (committed <= bytes) return;
  VirtualFree((char*)reservation + bytes, committed - bytes, MEM_DECOMMIT);
  noteHeld(-(LONG64)(committed - bytes));
}

void memRelease(void* reservation, size_t committed) {
  if (!reservation) return;
  // MEM_RELEASE needs size 0 and the address memReserve returned; committed serves only the held
  // total.
  VirtualFree(reservation, 0, MEM_RELEASE);
  noteHeld(-(LONG64)committed);
  InterlockedDecrement(&liveBlocks);
}

// Grows by an eighth or 1 MiB, whichever is more, until needed fits; 0 means it exceeds the
// reservation. With 16 MiB committed and 17 MiB needed, the step is 2 MiB and the result 18 MiB,
// if that much is reserved.
uint64_t committedBytesFor(uint64_t committed, uint64_t needed, uint64_t reserved) {
  constexpr uint64_t LEAST_STEP = 1u << 20;
  if (needed <= committed) return committed;
  // Rounding up to a page would wrap near UINT64_MAX, so there the limit is rounded down.
  const uint64_t limit = reserved > UINT64_MAX - (MEM_PAGE_BYTES - 1)
                             ? UINT64_MAX / MEM_PAGE_BYTES * MEM_PAGE_BYTES
                             : (reserved + MEM_PAGE_BYTES - 1) / MEM_PAGE_BYTES * MEM_PAGE_BYTES;
  if (needed > limit) return 0;
  uint64_t grown = committed;
  while (grown < needed) {
    const uint64_t step = grown / 8 > LEAST_STEP ? grown / 8 : LEAST_STEP;
    // Compares the room left instead of the sum, which could overflow; grown is below needed and
    // so below limit here.
    grown = limit - grown <= step ? limit : grown + step;
  }
  // The eighth of a committed size that is not a page multiple is not one either.
  grown = (grown + MEM_PAGE_BYTES - 1) / MEM_PAGE_BYTES * MEM_PAGE_BYTES;
  return grown < limit ? grown : limit;
}

long memLiveBlocks() { return liveBlocks; }

// Doubles until needed fits, and gives 0 if needed is over limit. From 0 with first 64, a need of
// 100 gives 128; from 600 with limit 1000, a need of 700 gives 1000.
uint64_t grownCapacity(uint64_t capacity, uint64_t needed, uint64_t first, uint64_t limit) {
  if (needed <= capacity) return capacity;
  if (needed > limit) return 0;
  uint64_t grown = capacity ? capacity : first;
  // Doubling 0 would loop for ever.
  if (grown == 0) grown = 1;
  while (grown < needed) grown = grown > limit / 2 ? limit : 2 * grown;
  // Matters when first itself is above limit.
  return grown < limit ? grown : limit;
}

#ifdef TAMLO_TEST_HOOKS
// Stores an absolute call number: after 40 calls, n of 3 arms call 43.
void memFailNth(long n) { InterlockedExchange(&testHooks.failingAllocationCall, n > 0 ? callCount + n : 0); }
void memFailSize(size_t bytes) { InterlockedExchange64(&testHooks.failingAllocationSize, (LONG64)bytes); }
void memClearFailures() {
  InterlockedExchange(&testHooks.failingAllocationCall, 0);
  InterlockedExchange64(&testHooks.failingAllocationSize, 0);
  InterlockedExchange(&testHooks.failingStreamOrdinal, 0);
}
long memCallCount() { return callCount; }
uint64_t memHeldBytes() { return (uint64_t)heldBytes; }
uint64_t memMostHeldBytes() { return (uint64_t)mostHeldBytes; }
// The peak restarts from what is held now, not from 0.
void memResetMostHeldBytes() { InterlockedExchange64(&mostHeldBytes, heldBytes); }

void memFailInStream(const wchar_t* stream, long ordinal) {
  // Disarmed while the name and counts change, so no call is matched against a half-written name;
  // the ordinal is set last.
  InterlockedExchange(&testHooks.failingStreamOrdinal, 0);
  wchar_t* const name = failingStreamName;
  int units = 0;
  for (; stream && units < MEM_STREAM_NAME_UNITS - 1 && stream[units]; units++) name[units] = stream[units];
  name[units] = 0;
  InterlockedExchange(&streamFailureMade, 0);
  InterlockedExchange(&mainStreamCount, 0);
  InterlockedIncrement(&countEpoch);
  InterlockedExchange(&testHooks.failingStreamOrdinal, ordinal > 0 ? ordinal : 0);
}

bool memStreamFailureMade() { return streamFailureMade != 0; }

void memStreamEnter(const wchar_t* name) {
  ThreadStreams& streams = threadStreams;
  // Each entry starts a new count, even for a name entered before.
  if (streams.depth < MEM_STREAM_DEPTH) streams.frames[streams.depth] = StreamFrame{name, countEpoch, 0};
  streams.depth++;
}

void memStreamLeave() {
  if (threadStreams.depth > 0) threadStreams.depth--;
}
#endif
