#include "app/locks.h"

#include <stdlib.h>

#include "app/shared_state.h"

namespace {

// Per thread: who it is, and how deep it holds each lock.
thread_local LockHolder threadHolder = LockHolder::Window;
thread_local int indexDepth = 0;
thread_local int queryDepth = 0;

#ifdef TAMLO_TEST_HOOKS
thread_local LARGE_INTEGER indexTakenAt;
// Under indexLock: written only by the thread that holds it, as its hold ends.
IndexLockStats stats;

uint64_t microsecondsSince(const LARGE_INTEGER& start) {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return (uint64_t)(now.QuadPart - start.QuadPart) * 1000000u / (uint64_t)frequency.QuadPart;
}

// A broken lock rule ends the process at once, with a backtrace under a debugger.
void lockRuleBroken() { abort(); }
#endif

}  // namespace

void setLockHolder(LockHolder holder) { threadHolder = holder; }

void lockIndex() {
#ifdef TAMLO_TEST_HOOKS
  if (queryDepth > 0) lockRuleBroken();
#endif
  EnterCriticalSection(&indexLock);
#ifdef TAMLO_TEST_HOOKS
  if (indexDepth == 0) QueryPerformanceCounter(&indexTakenAt);
#endif
  indexDepth++;
}

void unlockIndex() {
  indexDepth--;
#ifdef TAMLO_TEST_HOOKS
  if (indexDepth < 0) lockRuleBroken();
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
  if (indexDepth > 0 || queryDepth > 0) lockRuleBroken();
#endif
  EnterCriticalSection(&queryLock);
  queryDepth++;
}

void unlockQuery() {
  queryDepth--;
  LeaveCriticalSection(&queryLock);
}

#ifdef TAMLO_TEST_HOOKS
IndexLockStats indexLockStats() {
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
