#pragma once
// Every heap block of the program comes from here, so tests can make allocations fail
// on demand and can check that nothing leaks.
#include <stddef.h>
#include <stdint.h>

void* memAlloc(size_t bytes);
void* memAllocZeroed(size_t bytes);
// Like realloc: a null block allocates; on failure the old block stays valid and
// null is returned.
void* memRealloc(void* block, size_t bytes);
// A null block is ignored.
void memFree(void* block);

// A heap of its own for the blocks of one piece of work: destroying it gives every page it
// took back to the system, where blocks freed into the process heap stay committed to the
// process. Its blocks follow the same failure rules and count in the same live blocks as
// the others; creating it is an allocation call too, and null when it fails.
struct MemHeap;
MemHeap* memHeapCreate();
// Every block of the heap must have been freed (memHeapFree) before; a null heap is ignored.
void memHeapDestroy(MemHeap* heap);
void* memHeapAlloc(MemHeap* heap, size_t bytes);
void* memHeapAllocZeroed(MemHeap* heap, size_t bytes);
void* memHeapRealloc(MemHeap* heap, void* block, size_t bytes);
void memHeapFree(MemHeap* heap, void* block);

// The capacity a growing array moves to so that it holds `needed` elements: the current
// capacity when it already does, else doubled from `capacity` (from `first` when that is 0)
// until it holds them, never past `limit`. 0 when `needed` exceeds `limit`. Doubling never
// overflows: a step that would pass `limit` stops at `limit`.
uint64_t grownCapacity(uint64_t capacity, uint64_t needed, uint64_t first, uint64_t limit);

// Address space for an array that must never move: reserved once for the most it can ever
// hold, its pages committed as it grows and given back as it shrinks. Reserving and
// committing are allocation calls like the others (the same failure rules); a reservation
// counts as one live block until it is released.
constexpr uint64_t MEM_PAGE_BYTES = 4096;
// Null when the address space cannot be had.
void* memReserve(size_t bytes);
// Commits the reservation's bytes from `committed` up to `bytes`, both page multiples;
// false, with nothing more committed, when the system has no memory for them.
bool memCommit(void* reservation, size_t committed, size_t bytes);
// Gives the pages from `bytes` up to `committed` back to the system; they stay reserved.
void memDecommit(void* reservation, size_t bytes, size_t committed);
// Frees the reservation, of which `committed` bytes were committed; a null one is ignored.
void memRelease(void* reservation, size_t committed);

// The bytes a reservation of `reserved` bytes commits so that `needed` bytes are committed:
// `committed` when it holds them already; else it grows in steps of 1 MiB or an eighth of
// what it holds, whichever is more, until it does, in whole pages and never past
// `reserved` (itself rounded up to a page). 0 when `needed` passes `reserved`.
uint64_t committedBytesFor(uint64_t committed, uint64_t needed, uint64_t reserved);

// Blocks handed out and not yet freed.
long memLiveBlocks();

// Streams of allocation calls, by which a test names the one call it makes fail: its stream
// and its ordinal there. Every call counts in one stream: the innermost one its thread has
// entered, or the main stream when it has entered none. The main stream is for the threads
// whose calls come in a fixed order among themselves (the window's thread with the one
// worker it waits for). Work that runs beside other threads, so that its calls interleave
// with theirs as the scheduler pleases, names a stream of its own while it runs; its n-th
// call is then the same place in the code in every run, whatever the other threads do.
//
// - memStreamEnter(name): until the matching memStreamLeave, the calling thread's calls
//   count in the stream `name` (non-empty; it must stay valid and unchanged until the
//   leave). Each entry counts the stream from 0 again: work that is started over (a
//   listing given back and made again) makes the same calls in the same order, so its n-th
//   call names one place whichever pass makes it.
// - At most one thread at a time is in a stream of a given name, else the order of its
//   calls is the scheduler's. Names of work that may run at the same time differ (a
//   folder's path, a slice's number).
// - Streams nest up to MEM_STREAM_DEPTH deep on a thread, and memStreamLeave goes back to
//   the stream the thread was in before; entries deeper than that count in the deepest.
// - Outside test builds both do nothing.
constexpr int MEM_STREAM_DEPTH = 4;
// Units of a stream's name that tell streams apart, its NUL included: room for a 518-unit path.
constexpr int MEM_STREAM_NAME_UNITS = 520;
#ifdef TAMLO_TEST_HOOKS
void memStreamEnter(const wchar_t* name);
void memStreamLeave();
#else
inline void memStreamEnter(const wchar_t*) {}
inline void memStreamLeave() {}
#endif

#ifdef TAMLO_TEST_HOOKS
// Arming the allocation seams of app/test_hooks.h, which resetProcessState disarms.
// The n-th allocation call from now on fails (1 = the next one); 0 disarms. It counts the
// calls of every thread in one sequence, so it names a fixed place only where they come
// from one stream; where several threads allocate at once, memFailInStream does.
void memFailNth(long n);
// The ordinal-th call (1 for the first) of the stream named `stream` (null: the main
// stream) fails, once. Every stream counts from now on, also those entered before: a call
// is counted from the later of the arming and its stream's entry. Ordinal 0 fails nothing
// but starts the counts afresh all the same, for a run that records the calls' keys (see
// TestHooks::allocationCounted). Armed while no other thread allocates.
void memFailInStream(const wchar_t* stream, long ordinal);
// Whether the call that memFailInStream armed has been made, and failed.
bool memStreamFailureMade();
// Every allocation call asking for exactly this many bytes fails; 0 disarms.
void memFailSize(size_t bytes);
// Disarms every failure rule.
void memClearFailures();
// Allocation calls made so far, failed ones included.
long memCallCount();
// The bytes the program holds: the sizes of its live heap blocks and the pages committed
// in its reservations; and the most it has held since the last reset. What the heaps and
// the system keep beside them (free blocks, thread stacks) is not counted.
uint64_t memHeldBytes();
uint64_t memMostHeldBytes();
void memResetMostHeldBytes();
#endif
