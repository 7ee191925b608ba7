#include "app/shared_state.h"

#include "app/memory.h"

HANDLE instanceMutex;
HANDLE searchEvent;
HANDLE quitEvent;
HANDLE searchThread;
HANDLE indexThread;
HANDLE scanThread;
HWND volatile mainWindow;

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
  HWND window = mainWindow;
  if (window && IsWindow(window) && PostMessageW(window, message, wParam, (LPARAM)payload))
    return true;
  // Nothing will dispatch it, so the block is still ours.
  if (payload) {
    if (release)
      release(payload);
    else
      memFree(payload);
  }
  return false;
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
