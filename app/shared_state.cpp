#include "app/shared_state.h"

#include "app/ids.h"
#include "app/memory.h"

HANDLE instanceMutex;
CRITICAL_SECTION indexLock;
CRITICAL_SECTION queryLock;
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

IndexStore indexStores[2];
IndexStore* activeStore = &indexStores[1];
IndexStore* buildingStore;
StoreDrives storeDrives[2];
StoreNames storeNames[2];

SearchQuery searchQuery;
SearchResultBatch* volatile spareMatches;

uint32_t* resultEntries;
uint64_t resultCount;
uint64_t resultCapacity;

FileRow* scanRows;
uint64_t scanRowCount;
uint64_t scanRowCapacity;

uint8_t* searchMarks;
uint64_t searchMarksSize;
uint8_t* scanMarks;
uint64_t scanMarksSize;

FileRow* todoRows;
uint64_t todoCount;
uint64_t todoCapacity;

IndexBatch indexBatch;
FileRow* scanBatch;
int32_t scanBatchCount;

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

void releaseQueuedPayload(const MSG& message) {
  if (!message.lParam) return;
  switch (message.message) {
    case WM_APP_SEARCH_RESULTS: freeSearchResultBatch((SearchResultBatch*)message.lParam); break;
    case WM_APP_UPDATE_RESULT:
    case WM_APP_DRIVE_INFO: memFree((void*)message.lParam); break;
    default: break;
  }
}

void releasePendingPayloads(HWND window) {
  MSG message;
  while (PeekMessageW(&message, window, WM_APP_SCAN_DONE, WM_APP_DRIVE_INFO, PM_REMOVE)) {
    // Wine hands out a pending quit message whatever the filter; it belongs to the loop.
    if (message.message == WM_QUIT) {
      PostQuitMessage((int)message.wParam);
      return;
    }
    releaseQueuedPayload(message);
  }
}

void resetSharedState() {
  instanceMutex = nullptr;
  searchEvent = quitEvent = nullptr;
  searchThread = indexThread = scanThread = nullptr;
  mainWindow = nullptr;
  indexStop = scanStop = scanRunning = rebuildPending = indexBusy = 0;
  indexGeneration = searchGeneration = 0;
  driveInfoRunning = updateCheckRunning = 0;
  indexStores[0] = IndexStore{};
  indexStores[1] = IndexStore{};
  storeDrives[0] = StoreDrives{};
  storeDrives[1] = StoreDrives{};
  storeNames[0] = StoreNames{};
  storeNames[1] = StoreNames{};
  activeStore = &indexStores[1];
  buildingStore = nullptr;
  searchQuery = SearchQuery{};
  spareMatches = nullptr;
  resultEntries = nullptr;
  resultCount = resultCapacity = 0;
  scanRows = nullptr;
  scanRowCount = scanRowCapacity = 0;
  searchMarks = scanMarks = nullptr;
  searchMarksSize = scanMarksSize = 0;
  todoRows = nullptr;
  todoCount = todoCapacity = 0;
  indexBatch = IndexBatch{};
  scanBatch = nullptr;
  scanBatchCount = 0;
}
