#include "app/locks.h"

#include <stdlib.h>

CRITICAL_SECTION indexLock;
CRITICAL_SECTION queryLock;
SRWLOCK indexReaders = SRWLOCK_INIT;
volatile LONG indexLockWanted;

namespace {

// Per thread: how deep it holds indexLock whole, a test's own holds included; only the
// outermost take and leave touch indexReaders, which a thread cannot take twice.
thread_local int wholeDepth = 0;

void enterWhole() {
  EnterCriticalSection(&indexLock);
  if (wholeDepth++ > 0) return;
  InterlockedIncrement(&indexLockWanted);
  AcquireSRWLockExclusive(&indexReaders);
}

void leaveWhole() {
  if (--wholeDepth == 0) {
    ReleaseSRWLockExclusive(&indexReaders);
    InterlockedDecrement(&indexLockWanted);
  }
  LeaveCriticalSection(&indexLock);
}

#ifdef TAMLO_TEST_HOOKS
// Per thread: who it is, how deep it holds each lock through lockIndex and lockQuery,
// whether it holds indexLock shared, and since when it holds indexLock.
thread_local LockHolder threadHolder = LockHolder::Window;
thread_local int indexDepth = 0;
thread_local int queryDepth = 0;
thread_local bool sharedHeld = false;
thread_local LARGE_INTEGER indexTakenAt;
// Written by a whole holder as its hold ends, plainly, and by shared holders as theirs
// end, interlocked: the two never hold the lock at once.
IndexLockStats stats;

// Multiplies before dividing so that short holds keep their precision: 25 ticks of a 10 MHz
// counter give 2 microseconds, rounded down.
uint64_t microsecondsSince(const LARGE_INTEGER& start) {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return (uint64_t)(now.QuadPart - start.QuadPart) * 1000000u / (uint64_t)frequency.QuadPart;
}

// A broken lock rule ends the process at once, with a backtrace under a debugger.
void lockRuleBroken() { abort(); }

volatile LONG workersInside[(int)LockHolder::Count];  // interlocked
volatile LONG mostAtOnce[(int)LockHolder::Count];     // interlocked
#endif

}  // namespace

void setLockHolder(LockHolder holder) {
#ifdef TAMLO_TEST_HOOKS
  threadHolder = holder;
#else
  (void)holder;
#endif
}

void noteWorkerAtWork(LockHolder holder, bool atWork) {
#ifdef TAMLO_TEST_HOOKS
  const int kind = (int)holder;
  const LONG now = atWork ? InterlockedIncrement(&workersInside[kind]) : InterlockedDecrement(&workersInside[kind]);
  // Raises the peak without a lock. If threads arrive with 2 and 3 and the 3 is stored first, the
  // exchange for 2 fails, rereads 3 and stops, so the peak never drops here.
  for (LONG most = mostAtOnce[kind]; now > most; most = mostAtOnce[kind])
    if (InterlockedCompareExchange(&mostAtOnce[kind], now, most) == most) break;
#else
  (void)holder;
  (void)atWork;
#endif
}

void lockIndex() {
#ifdef TAMLO_TEST_HOOKS
  if (queryDepth > 0 || sharedHeld) lockRuleBroken();
#endif
  enterWhole();
#ifdef TAMLO_TEST_HOOKS
  if (indexDepth++ == 0) QueryPerformanceCounter(&indexTakenAt);
#endif
}

void unlockIndex() {
#ifdef TAMLO_TEST_HOOKS
  if (--indexDepth < 0) lockRuleBroken();
  if (indexDepth == 0) {
    const int kind = (int)threadHolder;
    const uint64_t held = microsecondsSince(indexTakenAt);
    stats.holds[kind]++;
    if (held > stats.longestHoldUs[kind]) stats.longestHoldUs[kind] = held;
  }
#endif
  leaveWhole();
}

void lockIndexShared() {
#ifdef TAMLO_TEST_HOOKS
  if (queryDepth > 0 || wholeDepth > 0 || sharedHeld) lockRuleBroken();
  sharedHeld = true;
#endif
  // A writer that counted itself holds the critical section, or is about to: waiting for
  // it there lets it in before this reader, whom the slim lock might otherwise prefer.
  if (indexLockWanted) {
    EnterCriticalSection(&indexLock);
    LeaveCriticalSection(&indexLock);
  }
  AcquireSRWLockShared(&indexReaders);
#ifdef TAMLO_TEST_HOOKS
  QueryPerformanceCounter(&indexTakenAt);
#endif
}

void unlockIndexShared() {
#ifdef TAMLO_TEST_HOOKS
  if (!sharedHeld) lockRuleBroken();
  sharedHeld = false;
  const int kind = (int)threadHolder;
  const uint64_t held = microsecondsSince(indexTakenAt);
  InterlockedIncrement64((volatile LONG64*)&stats.holds[kind]);
  for (uint64_t longest = stats.longestHoldUs[kind]; held > longest; longest = stats.longestHoldUs[kind])
    if ((uint64_t)InterlockedCompareExchange64((volatile LONG64*)&stats.longestHoldUs[kind], (LONG64)held,
                                               (LONG64)longest) == longest)
      break;
#endif
  ReleaseSRWLockShared(&indexReaders);
}

void lockQuery() {
#ifdef TAMLO_TEST_HOOKS
  // Stricter than for indexLock: entering queryLock again on the same thread also breaks the rule.
  if (indexDepth > 0 || queryDepth > 0) lockRuleBroken();
#endif
  EnterCriticalSection(&queryLock);
#ifdef TAMLO_TEST_HOOKS
  queryDepth++;
#endif
}

void unlockQuery() {
#ifdef TAMLO_TEST_HOOKS
  queryDepth--;
#endif
  LeaveCriticalSection(&queryLock);
}

#ifdef TAMLO_TEST_HOOKS
IndexLockStats indexLockStats() {
  enterWhole();
  const IndexLockStats seen = stats;
  leaveWhole();
  return seen;
}

void resetIndexLockStats() {
  enterWhole();
  stats = IndexLockStats{};
  leaveWhole();
}

void enterIndexLockUncounted() { enterWhole(); }

void leaveIndexLockUncounted() { leaveWhole(); }

long workersAtWork(LockHolder holder) { return workersInside[(int)holder]; }

long mostWorkersAtOnce(LockHolder holder) { return mostAtOnce[(int)holder]; }

void resetWorkerCounts() {
  // The peak restarts from the number of workers inside now, not from zero, so those still running
  // stay counted.
  for (int kind = 0; kind < (int)LockHolder::Count; kind++)
    InterlockedExchange(&mostAtOnce[kind], workersInside[kind]);
}

const char* lockHolderName(LockHolder holder) {
  switch (holder) {
    case LockHolder::Window: return "window";
    case LockHolder::SearchWorker: return "search worker";
    case LockHolder::IndexBuilder: return "index builder";
    case LockHolder::ScanThread: return "scan thread";
    default: return "?";
  }
}
#endif
