#pragma once
// Taking and leaving the two locks of the process. Every part of the program goes through
// these, so test builds can check the lock rules and measure how long indexLock is held.
//
// Rules: no thread ever holds indexLock and queryLock together. indexLock may be taken
// again by the thread that holds it (a critical section counts its owner's entries).
//
// indexLock is held whole (lockIndex) by every thread but the slices of a search pass,
// which read the store side by side and take it shared (lockIndexShared), a chunk at a
// time. A whole hold excludes every shared one: its outermost take enters the critical
// section, then takes indexReaders exclusive. A writer gets in within one chunk of each
// reader, whatever order the system grants a slim lock in: it first counts itself in
// indexLockWanted, and a reader that sees the count passes through the critical section,
// which the writer holds, before it takes indexReaders again.
#include <windows.h>
#include <stdint.h>
#include <string.h>

#include "app/memory.h"

// The kind of thread that takes a lock; each thread names itself once when it starts.
enum class LockHolder : int { Window, SearchWorker, IndexBuilder, ScanThread, Count };

// Made at start-up, deleted at exit once every worker has stopped.
extern CRITICAL_SECTION indexLock;  // guards the stores, results, scan rows, row fetches
extern CRITICAL_SECTION queryLock;  // guards searchQuery only
extern SRWLOCK indexReaders;        // the shared side of indexLock, see above
extern volatile LONG indexLockWanted;  // interlocked: threads holding or awaiting indexLock whole

// Names the calling thread for the rest of its life, for the figures of test builds; the
// main thread is Window unless it says otherwise. Other builds keep nothing.
void setLockHolder(LockHolder holder);

// A builder or scan thread marks the stretch in which it holds its claim to the work
// (indexBusy, scanRunning): from its start until just before it gives the claim back.
// Test builds count the threads of each kind inside that stretch; other builds do nothing.
void noteWorkerAtWork(LockHolder holder, bool atWork);

void lockIndex();
void unlockIndex();
// The shared hold of indexLock that a slice of a search pass takes for one chunk: it reads
// the stores alongside other shared holders and writes nothing. Not taken again while
// held, and never by a thread that holds indexLock whole.
void lockIndexShared();
void unlockIndexShared();
void lockQuery();
void unlockQuery();

// Moves the used elements of an array guarded by indexLock into a fresh block of
// newCapacity elements. The caller must be the array's one writer: the copy is then made
// with indexLock free while readers go on with the old block, and the new one replaces it
// in one short hold. On a failed allocation the array and its capacity stay as they were.
template <typename T>
bool moveArray(T*& array, uint64_t& capacity, uint64_t used, uint64_t newCapacity) {
  T* moved = (T*)memAlloc((size_t)(newCapacity * sizeof(T)));
  if (!moved) return false;
  if (used) memcpy(moved, array, (size_t)(used * sizeof(T)));
  lockIndex();
  T* old = array;
  array = moved;
  capacity = newCapacity;
  unlockIndex();
  memFree(old);
  return true;
}

#ifdef TAMLO_TEST_HOOKS
// What test builds saw of indexLock since the last reset, by kind of holder.
struct IndexLockStats {
  uint64_t holds[(int)LockHolder::Count];          // outermost holds ended
  uint64_t longestHoldUs[(int)LockHolder::Count];  // longest single outermost hold
};
IndexLockStats indexLockStats();
// A test's own whole hold of indexLock, kept out of the figures above.
void enterIndexLockUncounted();
void leaveIndexLockUncounted();
void resetIndexLockStats();
const char* lockHolderName(LockHolder holder);

// Threads of a kind inside their claimed stretch now, and the most there were at once
// since the last reset.
long workersAtWork(LockHolder holder);
long mostWorkersAtOnce(LockHolder holder);
void resetWorkerCounts();
#endif
