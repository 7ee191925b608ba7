#include "scan/scan_thread.h"

#include <windows.h>

#include "app/ids.h"
#include "app/memory.h"
#include "app/shared_state.h"
#include "index/directory_walker.h"
#include "index/index_store.h"
#include "scan/scan_rows.h"

namespace {

#ifdef TAMLO_TEST_HOOKS
void (*volatile pauseHook)();  // set by tests while no scan runs
#endif

// Windows paths compare without regard to ASCII case, and either slash separates; the
// index spells every separator as a backslash.
wchar_t foldPathUnit(wchar_t unit) {
  if (unit >= L'A' && unit <= L'Z') return (wchar_t)(unit + (L'a' - L'A'));
  return unit == L'/' ? L'\\' : unit;
}

// The caller holds indexLock.
bool storeHasDrive(const IndexStore* store, wchar_t firstUnit) {
  if (!store || store->entryCount == 0) return false;
  const uint64_t probed = store->entryCount < DRIVE_PROBE_ENTRIES ? store->entryCount : DRIVE_PROBE_ENTRIES;
  const wchar_t drive = foldPathUnit(firstUnit);
  for (uint64_t i = 0; i < probed; i++) {
    const IndexEntry& entry = store->entries[i];
    if (entry.pathLength == 0 || entry.pathOffset >= store->pathPoolUsed) continue;
    if (foldPathUnit(store->pathPool[entry.pathOffset]) == drive) return true;
  }
  return false;
}

// Whether the entry is a file under the root (in quick mode: directly in it), or the root
// itself, within the size bounds. The caller holds indexLock.
bool entryAnswers(const IndexStore& store, const IndexEntry& entry, const ScanRequest& request) {
  const uint32_t length = entry.pathLength;
  const uint32_t rootLength = (uint32_t)request.rootLength;
  if (length < rootLength || (uint64_t)entry.pathOffset + length > store.pathPoolUsed) return false;
  const wchar_t* path = store.pathPool + entry.pathOffset;
  for (uint32_t i = 0; i < rootLength; i++)
    if (foldPathUnit(path[i]) != foldPathUnit(request.root[i])) return false;
  if (length > rootLength) {
    if (path[rootLength] != L'\\') return false;
    // Directly in the root: the folder part, before the separator, is the root.
    if (request.noRecursion && length - entry.nameLength - 1 != rootLength) return false;
  }
  return entry.size >= request.minSize && (request.maxSize == 0 || entry.size <= request.maxSize);
}

// Lets the other threads at indexLock and takes it back; false when the active store was
// replaced meanwhile. The caller holds indexLock.
bool pauseAnswer(const IndexStore* store) {
  LeaveCriticalSection(&indexLock);
#ifdef TAMLO_TEST_HOOKS
  if (void (*hook)() = pauseHook) hook();
#endif
  Sleep(0);
  EnterCriticalSection(&indexLock);
  return activeStore == store;
}

// Filters the active store into scanRows. False when the store does not hold the root's
// drive, and the disk must answer; true however the loop ended (stop, failed growth,
// replaced store), with the rows gathered so far.
bool answerFromIndex(const ScanRequest& request) {
  EnterCriticalSection(&indexLock);
  IndexStore* const store = activeStore;
  if (!storeHasDrive(store, request.root[0])) {
    LeaveCriticalSection(&indexLock);
    return false;
  }
  const uint64_t taken = store->entryCount;
  scanRowCount = 0;
  for (uint64_t j = 0; j < taken; j++) {
    if (scanStop) break;
    // Arrays are read afresh for every entry, since a flush may move them during a pause,
    // and a store emptied for a new build holds fewer entries than were taken.
    if (j >= store->entryCount) break;
    if (entryAnswers(*store, store->entries[j], request)) {
      FileRow row;
      if (entryToRow(store, j, &row) && !appendScanRow(row)) break;
    }
    if ((j + 1) % SCAN_INDEX_SLICE_ENTRIES == 0 && !pauseAnswer(store)) break;
  }
  LeaveCriticalSection(&indexLock);
  return true;
}

}  // namespace

bool isDriveRoot(const wchar_t* root, int32_t rootLength) { return rootLength > 1 && root[1] == L':'; }

bool indexHasDrive(const wchar_t* root, int32_t rootLength) {
  if (rootLength < 1) return false;
  EnterCriticalSection(&indexLock);
  const bool held = storeHasDrive(activeStore, root[0]);
  LeaveCriticalSection(&indexLock);
  return held;
}

unsigned __stdcall scanThreadMain(void* parameter) {
  ScanRequest* request = (ScanRequest*)parameter;
  scanBatchCount = 0;
  const bool fromIndex = isDriveRoot(request->root, request->rootLength) && answerFromIndex(*request);
  if (!fromIndex) {
    walkDirectory(request->root, request->rootLength, request->noRecursion, request->minSize,
                  request->maxSize, /*scanKind=*/1);
    if (scanBatchCount > 0) flushScanBatch();
  }
  memFree(request);
  InterlockedExchange(&scanRunning, 0);
  postToMainWindow(WM_APP_SCAN_DONE, fromIndex ? 1 : 0, nullptr, nullptr);
  return 0;
}

#ifdef TAMLO_TEST_HOOKS
void setScanPauseHook(void (*hook)()) { pauseHook = hook; }
#endif
