// indexLock held whole and shared: the slices of a search pass read side by side, and a
// whole holder (the builder's flush, the window's row fetch) has the store to itself and
// still gets in while readers keep taking it.
#include "app/locks.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

constexpr int READERS = 4;
constexpr int WHOLE_HOLDS = 300;

volatile LONG stopReading;      // interlocked
volatile LONG readersInside;    // interlocked
volatile LONG wholeInside;      // interlocked
volatile LONG sharedHolds;      // interlocked
volatile LONG readersTogether;  // interlocked: shared holds that began beside another
volatile LONG brokenHolds;      // interlocked: a shared and a whole hold at once

// Stays inside a hold for a while, as a chunk's matching does.
void work() {
  volatile int spin = 0;
  for (int i = 0; i < 2000; i++) spin = spin + i;
}

DWORD WINAPI readAgainAndAgain(void*) {
  while (!stopReading) {
    lockIndexShared();
    if (InterlockedIncrement(&readersInside) > 1) InterlockedIncrement(&readersTogether);
    if (wholeInside) InterlockedIncrement(&brokenHolds);
    work();
    InterlockedDecrement(&readersInside);
    InterlockedIncrement(&sharedHolds);
    unlockIndexShared();
  }
  return 0;
}

DWORD WINAPI holdWholeAgainAndAgain(void*) {
  for (int i = 0; i < WHOLE_HOLDS; i++) {
    lockIndex();
    // Taken again by its holder, as the window's code does.
    lockIndex();
    InterlockedExchange(&wholeInside, 1);
    if (readersInside) InterlockedIncrement(&brokenHolds);
    work();
    InterlockedExchange(&wholeInside, 0);
    unlockIndex();
    unlockIndex();
  }
  return 0;
}

TEST(IndexLock, AWholeHoldGetsInBetweenSharedOnesAndHasTheStoreToItself) {
  InitializeCriticalSection(&indexLock);
  InitializeSRWLock(&indexReaders);
  indexLockWanted = 0;
  stopReading = readersInside = wholeInside = sharedHolds = readersTogether = brokenHolds = 0;
  HANDLE readers[READERS];
  for (HANDLE& reader : readers) {
    reader = CreateThread(nullptr, 0, readAgainAndAgain, nullptr, 0, nullptr);
    ASSERT_NE(reader, nullptr);
  }
  // The readers are at it before the first whole hold is asked for.
  while (sharedHolds < 100) SwitchToThread();
  HANDLE whole = CreateThread(nullptr, 0, holdWholeAgainAndAgain, nullptr, 0, nullptr);
  ASSERT_NE(whole, nullptr);
  // However the readers come and go, each whole hold waits for one of their holds at most.
  EXPECT_EQ(WaitForSingleObject(whole, 60000), WAIT_OBJECT_0)
      << "the whole holds did not get in while " << READERS << " readers kept taking the lock";
  const LONG holdsDuring = sharedHolds;
  InterlockedExchange(&stopReading, 1);
  EXPECT_EQ(WaitForMultipleObjects(READERS, readers, /*waitAll=*/TRUE, 60000), WAIT_OBJECT_0);
  EXPECT_EQ(brokenHolds, 0) << "a shared hold and a whole one at once";
  EXPECT_EQ(indexLockWanted, 0);
  EXPECT_GT(readersTogether, 0) << "the readers never held the lock side by side";
  EXPECT_GT(holdsDuring, 100);
  CloseHandle(whole);
  for (HANDLE reader : readers) CloseHandle(reader);
  DeleteCriticalSection(&indexLock);
}

}  // namespace
