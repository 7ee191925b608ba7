#include "app/memory.h"

#include <windows.h>

namespace {
volatile LONG liveBlocks = 0;  // interlocked

#ifdef TAMLO_TEST_HOOKS
volatile LONG callCount = 0;       // interlocked
volatile LONG failAtCall = 0;      // interlocked; 0 = disarmed
volatile LONG64 failSize = 0;      // interlocked; 0 = disarmed

bool shouldFail(size_t bytes) {
  LONG call = InterlockedIncrement(&callCount);
  LONG target = failAtCall;
  if (target != 0 && call == target) {
    InterlockedCompareExchange(&failAtCall, 0, target);
    return true;
  }
  LONG64 size = failSize;
  return size != 0 && (size_t)size == bytes;
}
#else
bool shouldFail(size_t) { return false; }
#endif

void* counted(void* block) {
  if (block) InterlockedIncrement(&liveBlocks);
  return block;
}

HANDLE handleOf(MemHeap* heap) { return (HANDLE)heap; }
}  // namespace

MemHeap* memHeapCreate() {
  if (shouldFail(0)) return nullptr;
  // Growable, and serialised: several threads allocate from it at once.
  return (MemHeap*)HeapCreate(0, /*initialSize=*/0, /*maximumSize=*/0);
}

void memHeapDestroy(MemHeap* heap) {
  if (heap) HeapDestroy(handleOf(heap));
}

void* memHeapAlloc(MemHeap* heap, size_t bytes) {
  if (shouldFail(bytes)) return nullptr;
  return counted(HeapAlloc(handleOf(heap), 0, bytes));
}

void* memHeapAllocZeroed(MemHeap* heap, size_t bytes) {
  if (shouldFail(bytes)) return nullptr;
  return counted(HeapAlloc(handleOf(heap), HEAP_ZERO_MEMORY, bytes));
}

void* memHeapRealloc(MemHeap* heap, void* block, size_t bytes) {
  if (!block) return memHeapAlloc(heap, bytes);
  if (shouldFail(bytes)) return nullptr;
  // The live count is unchanged: one block in, one block out.
  return HeapReAlloc(handleOf(heap), 0, block, bytes);
}

void memHeapFree(MemHeap* heap, void* block) {
  if (!block) return;
  HeapFree(handleOf(heap), 0, block);
  InterlockedDecrement(&liveBlocks);
}

void* memAlloc(size_t bytes) { return memHeapAlloc((MemHeap*)GetProcessHeap(), bytes); }
void* memAllocZeroed(size_t bytes) { return memHeapAllocZeroed((MemHeap*)GetProcessHeap(), bytes); }
void* memRealloc(void* block, size_t bytes) { return memHeapRealloc((MemHeap*)GetProcessHeap(), block, bytes); }
void memFree(void* block) { memHeapFree((MemHeap*)GetProcessHeap(), block); }

long memLiveBlocks() { return liveBlocks; }

uint64_t grownCapacity(uint64_t capacity, uint64_t needed, uint64_t first, uint64_t limit) {
  if (needed <= capacity) return capacity;
  if (needed > limit) return 0;
  uint64_t grown = capacity ? capacity : first;
  if (grown == 0) grown = 1;
  while (grown < needed) grown = grown > limit / 2 ? limit : 2 * grown;
  return grown < limit ? grown : limit;
}

#ifdef TAMLO_TEST_HOOKS
void memFailNth(long n) { InterlockedExchange(&failAtCall, n > 0 ? callCount + n : 0); }
void memFailSize(size_t bytes) { InterlockedExchange64(&failSize, (LONG64)bytes); }
void memClearFailures() {
  InterlockedExchange(&failAtCall, 0);
  InterlockedExchange64(&failSize, 0);
}
long memCallCount() { return callCount; }
#endif
