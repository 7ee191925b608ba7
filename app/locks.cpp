/*
 * Wraps the entry and exit of two critical sections, which is all it does unless TAMLO_TEST_HOOKS
 * is defined. With the hooks, per-thread depth counters catch forbidden nesting, and the outermost
 * hold of indexLock is timed. The timing figures are guarded by indexLock itself, while the worker
 * counts use interlocked operations because their callers need hold no lock.
 */
#include "app/locks.h"

#include <stdlib.h>

CRITICAL_SECTION indexLock;
CRITICAL_SECTION queryLock;

namespace {

#ifdef TAMLO_TEST_HOOKS
// Per thread: who it is, and how deep it holds each lock.
thread_local LockHolder threadHolder = LockHolder::Window;
thread_local int indexDepth = 0;
thread_local int queryDepth = 0;
thread_local LARGE_INTEGER indexTakenAt;
// Under indexLock: written only by the thread that holds it, as its hold ends.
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
  // Checked before entering, so a broken rule aborts at once instead of perhaps showing up as a
  // deadlock.
  if (queryDepth > 0) lockRuleBroken();
#endif
  EnterCriticalSection(&indexLock);
#ifdef TAMLO_TEST_HOOKS
  // The clock starts after entry and only at the outermost level, so waiting time and nested
  // entries are not counted.
  if (indexDepth++ == 0) QueryPerformanceCounter(&indexTakenAt);
#endif
}

void unlockIndex() {
#ifdef TAMLO_TEST_HOOKS
  if (--indexDepth < 0) lockRuleBroken();
  // Runs while the lock is still held, which protects stats. Two nested locks and their two
  // unlocks count as one hold.
  if (indexDepth == 0) {
    const int kind = (int)threadHolder;
    const uint64_t held = microsecondsSince(indexTakenAt);
    stats.holds[kind]++;
    if (held > stats.longestHoldUs[kind]) stats.longestHoldUs[kind] = held;
  }
#endif
  LeaveCriticalSection(&indexLock);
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
  // Enters the section directly, so reading the figures does not itself count as a hold.
  EnterCriticalSection(&indexLock);
  const IndexLockStats seen = stats;
  LeaveCriticalSection(&indexLock);
  return seen;
}

void resetIndexLockStats() {
  EnterCriticalSection(&indexLock);
  stats = IndexLockStats{};
  LeaveCriticalSection(&indexLock);
}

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
