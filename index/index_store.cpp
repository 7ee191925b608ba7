#include "index/index_store.h"

#include <string.h>

#include "app/locks.h"
#include "app/memory.h"
#include "app/test_hooks.h"
#include "index/store_arrays.h"
#include "search/store_summary.h"

IndexStore* activeStore = &indexStores[1];
IndexStore* buildingStore;
IndexBatch indexBatch;

namespace {

constexpr uint64_t TICKS_PER_SECOND = 10000000;             // FILETIME counts 100 ns
constexpr uint64_t UNIX_EPOCH_TICKS = 116444736000000000;   // 1970-01-01 as a FILETIME
constexpr uint64_t UNIX_EPOCH_SECONDS = UNIX_EPOCH_TICKS / TICKS_PER_SECOND;

#ifdef TAMLO_TEST_HOOKS
uint64_t poolUnitLimit() { return testHooks.indexPoolUnitLimit ? testHooks.indexPoolUnitLimit : INDEX_POOL_UNIT_LIMIT; }
uint64_t entryLimit() { return testHooks.indexEntryLimit ? testHooks.indexEntryLimit : INDEX_ENTRY_LIMIT; }
#else
constexpr uint64_t poolUnitLimit() { return INDEX_POOL_UNIT_LIMIT; }
constexpr uint64_t entryLimit() { return INDEX_ENTRY_LIMIT; }
#endif

// Makes room in the store for the staged batch: false, with the counts unchanged, when a
// growth fails or a limit would be passed (arrays already enlarged keep their size).
bool reserveBatch(IndexStore* store, const IndexBatch& batch) {
  const uint64_t count = (uint64_t)batch.count;
  // Checked before any growth: past these limits 32-bit offsets and entry numbers would
  // wrap and point at other files' text.
  const bool fits = store->entryCount + count <= entryLimit() &&
                    store->keyPoolUsed + batch.keyTextUsed <= poolUnitLimit() &&
                    store->pathPoolUsed + batch.pathTextUsed <= poolUnitLimit();
  return fits &&
         growStoreArray(store->entries, store->entryCapacity, store->entryCount + count, INDEX_ENTRY_LIMIT) &&
         growStoreArray(store->keys, store->keyCapacity, store->keyCount + count, INDEX_ENTRY_LIMIT) &&
         growStoreArray(store->keyPool, store->keyPoolCapacity, store->keyPoolUsed + batch.keyTextUsed,
                        INDEX_POOL_UNIT_LIMIT) &&
         growStoreArray(store->pathPool, store->pathPoolCapacity, store->pathPoolUsed + batch.pathTextUsed,
                        INDEX_POOL_UNIT_LIMIT);
}

// Copies the batch into the room reserveBatch made and publishes it: the new counts and
// the next version, in one hold of indexLock.
void publishBatch(IndexStore* store, const IndexBatch& batch) {
  const uint64_t count = (uint64_t)batch.count;
  // Only this thread changes the store, so it reads it without the lock, and writes past
  // the counts, which no reader passes, without it too.
  memcpy(store->pathPool + store->pathPoolUsed, batch.pathText, batch.pathTextUsed * sizeof(wchar_t));
  memcpy(store->keyPool + store->keyPoolUsed, batch.keyText, batch.keyTextUsed * sizeof(wchar_t));
  const uint32_t pathBase = (uint32_t)store->pathPoolUsed;
  const uint32_t keyBase = (uint32_t)store->keyPoolUsed;
  for (uint64_t i = 0; i < count; i++) {
    IndexEntry entry = batch.entries[i];
    entry.pathOffset += pathBase;
    store->entries[store->entryCount + i] = entry;
    IndexKey key = batch.keys[i];
    key.keyOffset += keyBase;
    key.entry = (uint32_t)(store->entryCount + i);
    store->keys[store->keyCount + i] = key;
  }
  lockIndex();
  store->pathPoolUsed += batch.pathTextUsed;
  store->entryCount += count;
  store->keyCount += count;
  store->keyPoolUsed += batch.keyTextUsed;
  store->version++;
  unlockIndex();
}

}  // namespace

void releaseStore(IndexStore* store) {
  if (!store) return;
  freeStoreArray(store->entries, store->entryCapacity);
  freeStoreArray(store->keys, store->keyCapacity);
  freeStoreArray(store->keyPool, store->keyPoolCapacity);
  freeStoreArray(store->pathPool, store->pathPoolCapacity);
  *store = IndexStore{};
  summariseReleasedStore(store);
}

void resetIndexState() {
  indexStores[0] = indexStores[1] = IndexStore{};
  resetStoreSummaries();
  activeStore = &indexStores[1];
  buildingStore = nullptr;
  indexBatch = IndexBatch{};
}

void releaseIndex() {
  releaseStore(&indexStores[0]);
  releaseStore(&indexStores[1]);
  memFree(indexBatch.entries);
  memFree(indexBatch.keys);
  memFree(indexBatch.keyText);
  memFree(indexBatch.pathText);
  indexBatch = IndexBatch{};
}

void flushIndexBatch() {
  if (indexBatch.count <= 0) return;
  // Only the builder thread changes buildingStore while it runs, so it reads it plainly.
  IndexStore* const store = buildingStore;
  if (store && reserveBatch(store, indexBatch)) {
    publishBatch(store, indexBatch);
    summariseAppendedBatch(store);
  }
  indexBatch.count = 0;
  indexBatch.keyTextUsed = 0;
  indexBatch.pathTextUsed = 0;
#ifdef TAMLO_TEST_HOOKS
  if (void (*hook)() = testHooks.indexFlushed) hook();
#endif
}

void trimStore(IndexStore* store) {
  if (!store) return;
  trimStoreArray(store->entries, store->entryCapacity, store->entryCount);
  trimStoreArray(store->keys, store->keyCapacity, store->keyCount);
  trimStoreArray(store->keyPool, store->keyPoolCapacity, store->keyPoolUsed);
  trimStoreArray(store->pathPool, store->pathPoolCapacity, store->pathPoolUsed);
  summariseTrimmedStore(store);
}

bool entryToRow(const IndexStore* store, uint64_t n, FileRow* row) {
  if (!store || n >= store->entryCount) return false;
  const IndexEntry entry = store->entries[n];
  // Every list takes the folder as the first pathLength - nameLength - 1 units, so a name
  // longer than its path would make a negative length there.
  if (entry.pathLength >= ROW_PATH_UNITS || entry.nameLength > entry.pathLength) return false;
  if ((uint64_t)entry.pathOffset + entry.pathLength > store->pathPoolUsed) return false;
  memcpy(row->path, store->pathPool + entry.pathOffset, entry.pathLength * sizeof(wchar_t));
  row->path[entry.pathLength] = 0;
  row->pathLength = entry.pathLength;
  row->nameLength = entry.nameLength;
  row->size = entry.size;
  row->attributes = entry.attributes;
  row->lastWriteTime = unixSecondsToFileTime(entry.lastWriteSeconds);
  row->creationTime = unixSecondsToFileTime(entry.creationSeconds);
  return true;
}

uint32_t fileTimeToUnixSeconds(FILETIME time) {
  const uint64_t ticks = ((uint64_t)time.dwHighDateTime << 32) | time.dwLowDateTime;
  // Anything before the first whole second after the epoch counts as the epoch itself.
  if (ticks < UNIX_EPOCH_TICKS + TICKS_PER_SECOND) return 0;
  const uint64_t seconds = ticks / TICKS_PER_SECOND - UNIX_EPOCH_SECONDS;
  return seconds > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)seconds;
}

FILETIME unixSecondsToFileTime(uint32_t seconds) {
  const uint64_t ticks = (uint64_t)seconds * TICKS_PER_SECOND + UNIX_EPOCH_TICKS;
  FILETIME time;
  time.dwLowDateTime = (DWORD)ticks;
  time.dwHighDateTime = (DWORD)(ticks >> 32);
  return time;
}
