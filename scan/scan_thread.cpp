#include "scan/scan_thread.h"

#include <windows.h>

#include "app/locks.h"
#include "app/memory.h"
#include "app/messages.h"
#include "app/shared_state.h"
#include "app/test_hooks.h"
#include "index/ascii_fold.h"
#include "index/directory_walker.h"
#include "index/index_store.h"
#include "index/walker_pool.h"
#include "scan/scan_rows.h"

namespace {

// Windows paths are case-insensitive, and either slash separates; like the rest of the
// program this folds the ASCII letters only. The index spells every separator "\".
wchar_t foldPathUnit(wchar_t unit) {
  return unit == L'/' ? L'\\' : foldAsciiUnit(unit);
}

// The caller holds indexLock.
bool storeHasDrive(const IndexStore* store, wchar_t firstUnit) {
  if (!store || store->entryCount == 0) return false;
  uint64_t probed = store->entryCount;
  if (probed > DRIVE_PROBE_ENTRIES) probed = DRIVE_PROBE_ENTRIES;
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

uint64_t counterNow() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return (uint64_t)now.QuadPart;
}

// One stretch of the index answer under indexLock.
struct Hold {
  uint64_t budget;    // performance-counter ticks a stretch may last
  uint64_t handoff;   // ticks the lock stays free at a pause
  uint64_t since;     // when it began
  uint64_t examined;  // entries examined in it
};

void beginHold(Hold* hold) {
  hold->since = counterNow();
  hold->examined = 0;
}

// Accepted entries cost many times what refused ones do, so the clock ends a stretch as
// well as the count.
bool holdIsOver(Hold* hold) {
  hold->examined++;
  if (hold->examined == SCAN_INDEX_SLICE_ENTRIES) return true;
  return hold->examined % SCAN_CLOCK_CHECK_ENTRIES == 0 && counterNow() - hold->since >= hold->budget;
}

void notePause(ScanPause moment) {
#ifdef TAMLO_TEST_HOOKS
  if (void (*hook)(ScanPause) = testHooks.scanPaused) hook(moment);
#else
  (void)moment;
#endif
}

// Gives indexLock back for a moment, in which scanRows grows when grow is set, and takes
// it again; false when the rows could not grow, or a stop came or another index became
// the active one meanwhile. A store pointer would not tell: two rebuilds in one pause make
// the same store active again with other files in it. The caller holds indexLock.
bool pauseAnswer(LONG generation, bool grow, Hold* hold) {
  unlockIndex();
  notePause(ScanPause::Released);
  const bool grown = !grow || growScanRows();
  // A thread woken by the release needs a moment to run and take the lock; taken back at
  // once, the lock would go to this thread again and again.
  const uint64_t released = counterNow();
  do {
    Sleep(0);
  } while (counterNow() - released < hold->handoff);
  lockIndex();
  notePause(ScanPause::Retaken);
  beginHold(hold);
  return grown && !scanStop && indexGeneration == generation;
}

// Filters the active store into scanRows. False when the store does not hold the root's
// drive, and the disk must answer; true however the loop ended (stop, failed growth,
// replaced store), with the rows gathered so far.
bool answerFromIndex(const ScanRequest& request) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  const uint64_t ticksPerSecond = (uint64_t)frequency.QuadPart;
  Hold hold{ticksPerSecond * SCAN_HOLD_BUDGET_US / 1000000, ticksPerSecond * SCAN_HANDOFF_US / 1000000, 0, 0};
  lockIndex();
  IndexStore* const store = activeStore;
  const LONG generation = indexGeneration;
  if (!storeHasDrive(store, request.root[0])) {
    unlockIndex();
    return false;
  }
  const uint64_t taken = store->entryCount;
  scanRowCount = 0;
  beginHold(&hold);
  for (uint64_t j = 0; j < taken; j++) {
    if (scanStop) break;
    // Arrays are read afresh for every entry, since a flush may move them while the lock
    // is free, and a store emptied for a new build holds fewer entries than were taken.
    // cppcheck-suppress oppositeInnerCondition ; other threads change the count at a pause.
    if (j >= store->entryCount) break;
    if (entryAnswers(*store, store->entries[j], request)) {
      // Grown with the lock free: moving many rows would keep everybody else waiting.
      if (scanRowCount == scanRowCapacity && !pauseAnswer(generation, /*grow=*/true, &hold)) break;
      FileRow row;
      if (entryToRow(store, j, &row) && !appendScanRow(row)) break;
    }
    if (holdIsOver(&hold) && !pauseAnswer(generation, /*grow=*/false, &hold)) break;
  }
  unlockIndex();
  return true;
}

}  // namespace

bool isDriveRoot(const wchar_t* root, int32_t rootLength) { return rootLength > 1 && root[1] == L':'; }

bool indexHasDrive(const wchar_t* root, int32_t rootLength) {
  if (rootLength < 1) return false;
  lockIndex();
  const bool held = storeHasDrive(activeStore, root[0]);
  unlockIndex();
  return held;
}

unsigned __stdcall scanThreadMain(void* parameter) {
  setLockHolder(LockHolder::ScanThread);
  noteWorkerAtWork(LockHolder::ScanThread, /*atWork=*/true);
  ScanRequest* request = (ScanRequest*)parameter;
  scanBatchCount = 0;
  const bool fromIndex = isDriveRoot(request->root, request->rootLength) && answerFromIndex(*request);
  if (!fromIndex) {
    const wchar_t* root = request->root;
    walkRoots(&root, &request->rootLength, /*rootCount=*/1, request->noRecursion, request->minSize,
              request->maxSize, /*scanKind=*/1, defaultWalkerThreads());
    if (scanBatchCount > 0) flushScanBatch();
  }
  memFree(request);
  noteWorkerAtWork(LockHolder::ScanThread, /*atWork=*/false);
  InterlockedExchange(&scanRunning, 0);
  postToMainWindow(WM_APP_SCAN_DONE, fromIndex ? 1 : 0, nullptr, nullptr);
  return 0;
}
