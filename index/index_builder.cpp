#include "index/index_builder.h"

#include <windows.h>
#include <commctrl.h>
#include <process.h>
#include <string.h>

#include "about/update_check.h"
#include "app/controls.h"
#include "app/ids.h"
#include "app/memory.h"
#include "app/shared_state.h"
#include "app/status_line.h"
#include "drives/drive_area.h"
#include "index/directory_walker.h"
#include "index/index_store.h"
#include "lists/format.h"
#include "search/search.h"

namespace {

constexpr int INDEX_LABEL_UNITS = 160;
constexpr int INDEX_DONE_UNITS = 200;
// The progress only needs to know whether the search box is empty.
constexpr int SEARCH_PEEK_UNITS = 8;

IndexStore* otherStore(const IndexStore* store) {
  return store == &indexStores[0] ? &indexStores[1] : &indexStores[0];
}

// Files indexed so far by the running build. The caller holds indexLock.
uint64_t indexedSoFar() {
  if (buildingStore) return buildingStore->entryCount;
  return activeStore ? activeStore->entryCount : 0;
}

void setIndexLabel(const wchar_t* text) {
  if (HWND label = pageControls[SLOT_INDEX_STATUS]) SetWindowTextW(label, text);
}

void formatProgressLabel(wchar_t* text, uint64_t indexed) {
  formatWide(text, INDEX_LABEL_UNITS, L"索引状态：正在建立索引... 已索引 %llu 条",
             (unsigned long long)indexed);
}

// No thread runs for this request: back to idle.
void giveUpStart() {
  buildingStore = nullptr;
  InterlockedExchange(&indexBusy, 0);
}

}  // namespace

void requestIndexBuild(int rebuild) {
  if (InterlockedCompareExchange(&indexBusy, 1, 0) == 0) {
    startIndexBuild(rebuild);
    return;
  }
  if (!rebuild) return;
  InterlockedExchange(&rebuildPending, 1);
  InterlockedExchange(&indexStop, 1);
  setStatus(L"正在重新建立索引...");
}

void startIndexBuild(int rebuild) {
  EnterCriticalSection(&indexLock);
  const uint64_t activeCount = activeStore->entryCount;
  LeaveCriticalSection(&indexLock);
  // A rebuild keeps the current index answering and fills the other store.
  IndexStore* target = activeCount != 0 && rebuild ? otherStore(activeStore) : activeStore;
  if (target == activeStore) {
    // Readers still reach the active store, even an empty one, so it is emptied under the lock.
    EnterCriticalSection(&indexLock);
    releaseStore(target);
    LeaveCriticalSection(&indexLock);
  } else {
    releaseStore(target);
  }
  buildingStore = target;
  InterlockedExchange(&indexStop, 0);
  InterlockedExchange(&rebuildPending, 0);

  DriveList* list = (DriveList*)memAllocZeroed(sizeof(DriveList));
  if (!list) {
    giveUpStart();
    return;
  }
  for (int n = 0; n < driveTable.driveCount && n < MAX_DRIVES; n++)
    if (isDriveChecked(n)) list->letters[list->count++] = driveTable.drives[n].letter;
  if (list->count == 0) {
    memFree(list);
    giveUpStart();
    return;
  }
  // Reserved rather than committed: the stack only grows as deep as the tree.
  HANDLE thread = (HANDLE)_beginthreadex(nullptr, INDEX_THREAD_STACK_BYTES, indexBuilderThread, list,
                                         STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (!thread) {
    memFree(list);
    giveUpStart();
    return;
  }
  if (indexThread) CloseHandle(indexThread);
  indexThread = thread;
}

unsigned __stdcall indexBuilderThread(void* driveList) {
  DriveList* list = (DriveList*)driveList;
  const int32_t count = list->count < MAX_DRIVES ? list->count : MAX_DRIVES;
  for (int32_t i = 0; i < count; i++) {
    if (indexStop) break;
    const wchar_t root[3] = {list->letters[i], L':', 0};
    walkDirectory(root, /*length=*/2, /*noRecursion=*/0, /*minSize=*/0, /*maxSize=*/0, /*scanKind=*/0);
  }
  memFree(list);
  // What was staged reaches the store also after a stop, so a first build keeps it.
  flushIndexBatch();

  const bool abandoned = indexStop != 0 || rebuildPending != 0;
  // A completed index takes no more batches: the room doubling reserved beyond it goes back.
  if (!abandoned) trimStore(buildingStore);
  IndexStore* retired = nullptr;
  EnterCriticalSection(&indexLock);
  if (abandoned) {
    // An interrupted first build stays active with what it holds; a rebuild is dropped.
    if (buildingStore != activeStore) retired = buildingStore;
  } else {
    // Swap, results and generations in one hold: a reader sees either the old store with
    // its results or the new one with none.
    if (buildingStore && buildingStore != activeStore) {
      retired = activeStore;
      activeStore = buildingStore;
    }
    resultCount = 0;
    InterlockedIncrement(&indexGeneration);
    InterlockedIncrement(&searchGeneration);
  }
  buildingStore = nullptr;
  LeaveCriticalSection(&indexLock);
  // Nobody can reach it any more: readers find a store only through activeStore.
  releaseStore(retired);

  InterlockedExchange(&indexBusy, 0);
  postToMainWindow(WM_APP_INDEX_DONE, 0, nullptr, nullptr);
  return 0;
}

void updateIndexStatus() {
  wchar_t text[INDEX_LABEL_UNITS];
  if (indexBusy) {
    EnterCriticalSection(&indexLock);
    const uint64_t indexed = indexedSoFar();
    LeaveCriticalSection(&indexLock);
    formatProgressLabel(text, indexed);
  } else {
    EnterCriticalSection(&indexLock);
    const uint64_t keys = activeStore ? activeStore->keyCount : 0;
    LeaveCriticalSection(&indexLock);
    if (keys)
      formatWide(text, INDEX_LABEL_UNITS, L"索引状态：已建立，共 %llu 条记录", (unsigned long long)keys);
    else
      formatWide(text, INDEX_LABEL_UNITS, L"索引状态：未建立");
  }
  setIndexLabel(text);
}

void showIndexProgress() {
  EnterCriticalSection(&indexLock);
  const uint64_t indexed = indexedSoFar();
  const uint64_t results = resultCount;
  LeaveCriticalSection(&indexLock);
  wchar_t text[INDEX_LABEL_UNITS];
  formatProgressLabel(text, indexed);
  setIndexLabel(text);
  wchar_t query[SEARCH_PEEK_UNITS] = L"";
  if (HWND box = pageControls[SLOT_SEARCH_BOX]) GetWindowTextW(box, query, SEARCH_PEEK_UNITS);
  // Search results on show keep the status line.
  if (query[0] || results != 0) return;
  formatWide(text, INDEX_LABEL_UNITS, L"正在建立索引... 已索引 %llu 条", (unsigned long long)indexed);
  setStatus(text);
}

void onRebuildCommand() { requestIndexBuild(/*rebuild=*/1); }

void onIndexDone() {
  updateIndexStatus();
  if (InterlockedCompareExchange(&rebuildPending, 0, 1) == 1) {
    setStatus(L"正在重新建立索引...");
    requestIndexBuild(/*rebuild=*/1);
    return;
  }
  EnterCriticalSection(&indexLock);
  const uint64_t keys = activeStore ? activeStore->keyCount : 0;
  LeaveCriticalSection(&indexLock);
  wchar_t text[INDEX_DONE_UNITS];
  formatWide(text, INDEX_DONE_UNITS, L"索引建立完成，共 %llu 条记录", (unsigned long long)keys);
  setStatus(text);

  InterlockedIncrement(&searchGeneration);
  EnterCriticalSection(&indexLock);
  resultCount = 0;
  LeaveCriticalSection(&indexLock);
  if (searchMarks && searchMarksSize) memset(searchMarks, 0, (size_t)searchMarksSize);
  if (HWND list = pageControls[SLOT_SEARCH_LIST]) {
    SendMessageW(list, LVM_SETITEMCOUNT, 0, LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
    InvalidateRect(list, nullptr, /*erase=*/TRUE);
  }
  armAutoUpdateCheck(mainWindow);

  wchar_t query[SEARCH_BOX_UNITS] = L"";
  if (HWND box = pageControls[SLOT_SEARCH_BOX]) GetWindowTextW(box, query, SEARCH_BOX_UNITS);
  // The results are rebuilt from the new index.
  if (query[0]) requestSearch(query);
}
