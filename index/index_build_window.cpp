#include "index/index_build_window.h"

#include "about/update_check.h"
#include "app/controls.h"
#include "app/ids.h"
#include "app/locks.h"
#include "app/memory.h"
#include "app/shared_state.h"
#include "app/status_line.h"
#include "app/threads.h"
#include "drives/drive_selection.h"
#include "index/index_builder.h"
#include "index/index_store.h"
#include "lists/format.h"
#include "search/search.h"

namespace {

constexpr UINT INDEX_START_DELAY_MS = 350;
constexpr int INDEX_LABEL_UNITS = 160;
constexpr int INDEX_DONE_UNITS = 200;
// The progress only needs to know whether the search box is empty.
constexpr int SEARCH_PEEK_UNITS = 8;

// A builder thread was started since the window was created. UI thread only.
bool buildStarted;

IndexStore* otherStore(const IndexStore* store) {
  return store == &indexStores[0] ? &indexStores[1] : &indexStores[0];
}

// Files indexed so far by the running build. The caller holds indexLock.
uint64_t indexedSoFar() {
  if (buildingStore) return buildingStore->entryCount;
  return activeStore ? activeStore->entryCount : 0;
}

void setIndexLabel(const wchar_t* text) {
  if (HWND label = controlById(ID_INDEX_STATUS)) SetWindowTextW(label, text);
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

void armIndexStart(HWND window) {
  buildStarted = false;
  SetTimer(window, TIMER_INDEX_START, INDEX_START_DELAY_MS, nullptr);
}

void onIndexStartTimer(HWND window) {
  KillTimer(window, TIMER_INDEX_START);
  // A rebuild clicked before the timer fired already built, or is building, the index
  // that the shown rows point into; starting over would empty it under them.
  if (buildStarted) return;
  if (InterlockedCompareExchange(&indexBusy, 1, 0) == 0) startIndexBuild(/*rebuild=*/0);
  updateIndexStatus();
  setStatus(L"正在建立索引...");
}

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
  lockIndex();
  const uint64_t activeCount = activeStore->entryCount;
  unlockIndex();
  // A rebuild keeps the current index answering and fills the other store.
  IndexStore* target = activeCount != 0 && rebuild ? otherStore(activeStore) : activeStore;
  if (target == activeStore) {
    // Readers still reach the active store, even an empty one, so it is emptied under the lock.
    lockIndex();
    releaseStore(target);
    unlockIndex();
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
  HANDLE thread = startThread(ThreadKind::IndexBuilder, indexBuilderThread, list, INDEX_THREAD_STACK_BYTES);
  if (!thread) {
    memFree(list);
    giveUpStart();
    return;
  }
  if (indexThread) CloseHandle(indexThread);
  indexThread = thread;
  buildStarted = true;
}

void updateIndexStatus() {
  wchar_t text[INDEX_LABEL_UNITS];
  if (indexBusy) {
    lockIndex();
    const uint64_t indexed = indexedSoFar();
    unlockIndex();
    formatProgressLabel(text, indexed);
  } else {
    lockIndex();
    const uint64_t keys = activeStore ? activeStore->keyCount : 0;
    unlockIndex();
    if (keys)
      formatWide(text, INDEX_LABEL_UNITS, L"索引状态：已建立，共 %llu 条记录", (unsigned long long)keys);
    else
      formatWide(text, INDEX_LABEL_UNITS, L"索引状态：未建立");
  }
  setIndexLabel(text);
}

void showIndexProgress() {
  lockIndex();
  const uint64_t indexed = indexedSoFar();
  const uint64_t results = resultCount;
  unlockIndex();
  wchar_t text[INDEX_LABEL_UNITS];
  formatProgressLabel(text, indexed);
  setIndexLabel(text);
  wchar_t query[SEARCH_PEEK_UNITS] = L"";
  if (HWND box = controlById(ID_SEARCH_BOX)) GetWindowTextW(box, query, SEARCH_PEEK_UNITS);
  // Search results on show keep the status line.
  if (query[0] || results != 0) return;
  formatWide(text, INDEX_LABEL_UNITS, L"正在建立索引... 已索引 %llu 条", (unsigned long long)indexed);
  setStatus(text);
}

void onRebuildCommand() { requestIndexBuild(/*rebuild=*/1); }

void onIndexDone() {
  updateIndexStatus();
  // The builder clears indexBusy before it posts, so a rebuild clicked in between is
  // already running: this completion is old news. Its index is active, so the list is
  // emptied and searched again, but the status line and the label keep showing the
  // running build, whose own completion (and any restart it was asked for) comes later.
  if (indexBusy) {
    emptySearchResults();
    searchFromBox(EmptyBox::Ignored);
    return;
  }
  if (InterlockedCompareExchange(&rebuildPending, 0, 1) == 1) {
    setStatus(L"正在重新建立索引...");
    requestIndexBuild(/*rebuild=*/1);
    return;
  }
  lockIndex();
  const uint64_t keys = activeStore ? activeStore->keyCount : 0;
  unlockIndex();
  wchar_t text[INDEX_DONE_UNITS];
  formatWide(text, INDEX_DONE_UNITS, L"索引建立完成，共 %llu 条记录", (unsigned long long)keys);
  setStatus(text);

  emptySearchResults();
  armAutoUpdateCheck(mainWindow);
  // The results are rebuilt from the new index.
  searchFromBox(EmptyBox::Ignored);
}
