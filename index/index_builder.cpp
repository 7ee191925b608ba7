#include "index/index_builder.h"

#include <windows.h>

#include "app/locks.h"
#include "app/memory.h"
#include "app/messages.h"
#include "app/shared_state.h"
#include "index/directory_walker.h"
#include "index/index_store.h"
#include "index/walker_pool.h"
#include "search/search_query.h"

unsigned __stdcall indexBuilderThread(void* driveList) {
  setLockHolder(LockHolder::IndexBuilder);
  noteWorkerAtWork(LockHolder::IndexBuilder, /*atWork=*/true);
  DriveList* list = (DriveList*)driveList;
  const int32_t count = list->count < MAX_DRIVES ? list->count : MAX_DRIVES;
  wchar_t roots[MAX_DRIVES][3];
  const wchar_t* rootPaths[MAX_DRIVES];
  int32_t lengths[MAX_DRIVES];
  for (int32_t i = 0; i < count; i++) {
    roots[i][0] = list->letters[i];
    roots[i][1] = L':';
    roots[i][2] = 0;
    rootPaths[i] = roots[i];
    lengths[i] = 2;
  }
  memFree(list);
  walkRoots(rootPaths, lengths, count, /*noRecursion=*/0, /*minSize=*/0, /*maxSize=*/0, /*scanKind=*/0,
            defaultWalkerThreads());
  // What was staged reaches the store also after a stop, so a first build keeps it.
  flushIndexBatch();

  const bool abandoned = indexStop != 0 || rebuildPending != 0;
  // A completed index takes no more batches: the pages committed beyond it go back.
  if (!abandoned) trimStore(buildingStore);
  IndexStore* retired = nullptr;
  lockIndex();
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
  unlockIndex();
  // Nobody can reach it any more: readers find a store only through activeStore.
  releaseStore(retired);

  noteWorkerAtWork(LockHolder::IndexBuilder, /*atWork=*/false);
  InterlockedExchange(&indexBusy, 0);
  postToMainWindow(WM_APP_INDEX_DONE, 0, nullptr, nullptr);
  return 0;
}
