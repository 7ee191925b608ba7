#include "app/shared_state.h"

#include "app/memory.h"

HANDLE instanceMutex;
HANDLE searchEvent;
HANDLE quitEvent;
HANDLE searchThread;
HANDLE indexThread;
HANDLE scanThread;
HWND volatile mainWindow;
SRWLOCK postLock = SRWLOCK_INIT;

volatile LONG indexStop;
volatile LONG scanStop;
volatile LONG scanRunning;
volatile LONG rebuildPending;
volatile LONG indexBusy;
volatile LONG indexGeneration;
volatile LONG searchGeneration;
volatile LONG driveInfoRunning;
volatile LONG updateCheckRunning;

bool postToMainWindow(UINT message, WPARAM wParam, void* payload, void (*release)(void*)) {
  // Held shared, so that the window's end waits for a post under way: a block posted after
  // its queue was drained for the last time would be flushed with the window, unread.
  AcquireSRWLockShared(&postLock);
  HWND window = mainWindow;
  const bool posted = window && IsWindow(window) && PostMessageW(window, message, wParam, (LPARAM)payload);
  ReleaseSRWLockShared(&postLock);
  if (posted) return true;
  // Nothing will dispatch it, so the block is still ours.
  if (payload) {
    if (release)
      release(payload);
    else
      memFree(payload);
  }
  return false;
}

void stopPostsToMainWindow() {
  AcquireSRWLockExclusive(&postLock);
  mainWindow = nullptr;
  ReleaseSRWLockExclusive(&postLock);
}

void resetSharedState() {
  instanceMutex = nullptr;
  searchEvent = quitEvent = nullptr;
  searchThread = indexThread = scanThread = nullptr;
  mainWindow = nullptr;
  indexStop = scanStop = scanRunning = rebuildPending = indexBusy = 0;
  indexGeneration = searchGeneration = 0;
  driveInfoRunning = updateCheckRunning = 0;
}
