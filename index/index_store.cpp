#include "index/index_store.h"

#include <string.h>

#include "app/locks.h"
#include "app/memory.h"
#include "index/ascii_fold.h"

IndexStore indexStores[2];
IndexStore* activeStore = &indexStores[1];
IndexStore* buildingStore;
StoreDrives storeDrives[2];
StoreNames storeNames[2];
IndexBatch indexBatch;

namespace {

constexpr uint64_t TICKS_PER_SECOND = 10000000;             // FILETIME counts 100 ns
constexpr uint64_t UNIX_EPOCH_TICKS = 116444736000000000;   // 1970-01-01 as a FILETIME
constexpr uint64_t UNIX_EPOCH_SECONDS = UNIX_EPOCH_TICKS / TICKS_PER_SECOND;

#ifdef TAMLO_TEST_HOOKS
uint64_t poolUnitLimit = INDEX_POOL_UNIT_LIMIT;
uint64_t entryLimit = INDEX_ENTRY_LIMIT;
void (*volatile flushHook)();
#else
constexpr uint64_t poolUnitLimit = INDEX_POOL_UNIT_LIMIT;
constexpr uint64_t entryLimit = INDEX_ENTRY_LIMIT;
#endif

// Moves the used elements of an array into a fresh block of `capacity` elements. Only the
// store's builder writes to it, so the copy is made with indexLock free and readers go on
// with the old block meanwhile; the new one replaces it in one short hold, in which a
// summary that recorded the old block (`noted`) records the new one. On a failed
// allocation the array and its capacity stay as they were.
template <typename T>
bool moveArray(T*& array, uint64_t& capacity, uint64_t used, uint64_t newCapacity, const T** noted) {
  T* moved = (T*)memAlloc((size_t)(newCapacity * sizeof(T)));
  if (!moved) return false;
  if (used) memcpy(moved, array, (size_t)(used * sizeof(T)));
  lockIndex();
  T* old = array;
  array = moved;
  capacity = newCapacity;
  if (noted && *noted == old) *noted = moved;
  unlockIndex();
  memFree(old);
  return true;
}

// Makes room for needed elements: a capacity of 0 starts at first, then doubles.
template <typename T>
bool reserve(T*& array, uint64_t& capacity, uint64_t used, uint64_t needed, uint64_t first,
             const T** noted = nullptr) {
  if (capacity >= needed) return true;
  const uint64_t grown = grownCapacity(capacity, needed, first, SIZE_MAX / sizeof(T));
  return grown && moveArray(array, capacity, used, grown, noted);
}

// Moves an array into a block of exactly used elements. A fresh block and a copy rather
// than a shrinking reallocation: a heap may keep a shrunk block's pages committed (Wine
// does). An array whose copy cannot be allocated keeps its size.
template <typename T>
void fitArray(T*& array, uint64_t& capacity, uint64_t used, const T** noted = nullptr) {
  if (!array || capacity <= used || used == 0) return;
  moveArray(array, capacity, used, used, noted);
}

StoreDrives* drivesOf(const IndexStore* store) {
  if (store == &indexStores[0]) return &storeDrives[0];
  if (store == &indexStores[1]) return &storeDrives[1];
  return nullptr;
}

bool describes(const StoreDrives& drives, const IndexStore& store) {
  return drives.entryCount == store.entryCount && drives.pathPoolUsed == store.pathPoolUsed &&
         drives.entries == store.entries && drives.pathPool == store.pathPool;
}

void recordStore(StoreDrives* drives, const IndexStore& store) {
  drives->entryCount = store.entryCount;
  drives->pathPoolUsed = store.pathPoolUsed;
  drives->entries = store.entries;
  drives->pathPool = store.pathPool;
}

StoreNames* namesOf(const IndexStore* store) {
  if (store == &indexStores[0]) return &storeNames[0];
  if (store == &indexStores[1]) return &storeNames[1];
  return nullptr;
}

bool describes(const StoreNames& names, const IndexStore& store) {
  return names.keyCount == store.keyCount && names.keyPoolUsed == store.keyPoolUsed && names.keys == store.keys &&
         names.keyPool == store.keyPool;
}

uint64_t wordsOfUnits(uint64_t units) { return (units + 63) / 64; }

void recordStore(StoreNames* names, const IndexStore& store) {
  names->keyCount = store.keyCount;
  names->keyPoolUsed = store.keyPoolUsed;
  names->keys = store.keys;
  names->keyPool = store.keyPool;
}

// Whether the batch's names have a unit each and lie back to back from the start of its
// key text to its end, as the walker stages them.
bool namesJoined(const IndexBatch& batch) {
  uint64_t at = 0;
  for (int32_t i = 0; i < batch.count; i++) {
    if (batch.keys[i].keyOffset != at || batch.keys[i].keyLength == 0) return false;
    at += batch.keys[i].keyLength;
  }
  return at == batch.keyTextUsed;
}

// Sets the end bits of the batch's names, which go to the pool from `base` on, in words
// cleared first; the caller holds indexLock, since readers use the word they share with
// the names before.
void noteNameEnds(StoreNames* names, uint64_t base, const IndexBatch& batch) {
  const uint64_t from = wordsOfUnits(base), to = wordsOfUnits(base + batch.keyTextUsed);
  if (to > from) memset(names->endBits + from, 0, (size_t)((to - from) * sizeof(uint64_t)));
  for (int32_t i = 0; i < batch.count; i++) {
    const uint64_t last = base + batch.keys[i].keyOffset + batch.keys[i].keyLength - 1;
    names->endBits[last / 64] |= 1ull << (last % 64);
  }
}

// Stops a summary of names from describing anything, once it cannot follow its store.
void dropNames(StoreNames* names) {
  lockIndex();
  uint64_t* const bits = names->endBits;
  *names = StoreNames{};
  unlockIndex();
  memFree(bits);
}

// Notes that entry, the next of the store, begins with the StoreDrives bit unit.
void noteFirstUnit(StoreDrives* drives, uint64_t entry, uint32_t unit) {
  drives->firstUnits |= unit;
  const uint32_t runs = drives->runCount;
  if (runs > MAX_DRIVE_RUNS || (runs > 0 && drives->runUnits[runs - 1] == unit)) return;
  if (runs == MAX_DRIVE_RUNS) {
    drives->runCount = MAX_DRIVE_RUNS + 1;
    return;
  }
  drives->runStarts[runs] = entry;
  drives->runUnits[runs] = unit;
  drives->runCount = runs + 1;
}

// The StoreDrives bit of a staged entry's path in the batch's path text.
uint32_t firstUnitBit(const IndexBatch& batch, const IndexEntry& entry) {
  if (entry.pathLength == 0 || (uint64_t)entry.pathOffset + entry.pathLength > batch.pathTextUsed)
    return OTHER_FIRST_UNIT;
  const wchar_t unit = foldAsciiUnit(batch.pathText[entry.pathOffset]);
  return unit >= L'a' && unit <= L'z' ? 1u << (unit - L'a') : OTHER_FIRST_UNIT;
}

void appendBatch(IndexStore* store) {
  const IndexBatch& batch = indexBatch;
  const uint64_t count = (uint64_t)batch.count;
  // Only this thread changes the store and its summary, so it reads both without the
  // lock, and writes past the counts, which no reader passes, without it too: the lock
  // is held to move a grown array in and to publish the new counts.
  // The summary goes on describing the store only if it described it before this batch.
  StoreDrives* drives = drivesOf(store);
  if (drives && !describes(*drives, *store)) drives = nullptr;
  StoreNames* names = namesOf(store);
  if (names && !describes(*names, *store)) names = nullptr;
  // Checked before any growth: past these limits 32-bit offsets and entry numbers would
  // wrap and point at other files' text.
  const bool fits = store->entryCount + count <= entryLimit &&
                    store->keyPoolUsed + batch.keyTextUsed <= poolUnitLimit &&
                    store->pathPoolUsed + batch.pathTextUsed <= poolUnitLimit;
  if (!fits ||
      !reserve(store->entries, store->entryCapacity, store->entryCount, store->entryCount + count,
               FIRST_ENTRY_CAPACITY, drives ? &drives->entries : nullptr) ||
      !reserve(store->keys, store->keyCapacity, store->keyCount, store->keyCount + count, FIRST_ENTRY_CAPACITY,
               names ? &names->keys : nullptr) ||
      !reserve(store->keyPool, store->keyPoolCapacity, store->keyPoolUsed, store->keyPoolUsed + batch.keyTextUsed,
               FIRST_POOL_CAPACITY, names ? &names->keyPool : nullptr) ||
      !reserve(store->pathPool, store->pathPoolCapacity, store->pathPoolUsed,
               store->pathPoolUsed + batch.pathTextUsed, FIRST_POOL_CAPACITY, drives ? &drives->pathPool : nullptr))
    return;
  // The store takes the batch whatever becomes of the summary of its names.
  if (names && (!namesJoined(batch) ||
                !reserve(names->endBits, names->wordCapacity, wordsOfUnits(store->keyPoolUsed),
                         wordsOfUnits(store->keyPoolUsed + batch.keyTextUsed), FIRST_POOL_CAPACITY / 64))) {
    dropNames(names);
    names = nullptr;
  }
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
  if (drives)
    for (uint64_t i = 0; i < count; i++) noteFirstUnit(drives, store->entryCount + i, firstUnitBit(batch, batch.entries[i]));
  if (names) noteNameEnds(names, store->keyPoolUsed, batch);
  store->pathPoolUsed += batch.pathTextUsed;
  store->entryCount += count;
  store->keyCount += count;
  store->keyPoolUsed += batch.keyTextUsed;
  if (drives) recordStore(drives, *store);
  if (names) recordStore(names, *store);
  unlockIndex();
}

}  // namespace

void releaseStore(IndexStore* store) {
  if (!store) return;
  memFree(store->entries);
  memFree(store->keys);
  memFree(store->keyPool);
  memFree(store->pathPool);
  *store = IndexStore{};
  if (StoreDrives* drives = drivesOf(store)) *drives = StoreDrives{};
  if (StoreNames* names = namesOf(store)) {
    memFree(names->endBits);
    *names = StoreNames{};
  }
}

void resetIndexState() {
  indexStores[0] = indexStores[1] = IndexStore{};
  storeDrives[0] = storeDrives[1] = StoreDrives{};
  storeNames[0] = storeNames[1] = StoreNames{};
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

uint32_t storeFirstUnits(const IndexStore* store) {
  const StoreDrives* drives = drivesOf(store);
  return drives && describes(*drives, *store) ? drives->firstUnits : ANY_FIRST_UNIT;
}

const uint64_t* storeNameEnds(const IndexStore* store) {
  const StoreNames* names = namesOf(store);
  return names && describes(*names, *store) ? names->endBits : nullptr;
}

uint32_t storeRangeFirstUnits(const IndexStore* store, uint64_t first, uint64_t last) {
  const StoreDrives* drives = drivesOf(store);
  if (!drives || !describes(*drives, *store)) return ANY_FIRST_UNIT;
  if (drives->runCount > MAX_DRIVE_RUNS) return drives->firstUnits;
  uint32_t units = 0;
  for (uint32_t r = 0; r < drives->runCount; r++) {
    const uint64_t runEnd = r + 1 < drives->runCount ? drives->runStarts[r + 1] : UINT64_MAX;
    if (drives->runStarts[r] <= last && runEnd > first) units |= drives->runUnits[r];
  }
  return units;
}

void flushIndexBatch() {
  if (indexBatch.count <= 0) return;
  // Only the builder thread changes buildingStore while it runs, so it reads it plainly.
  if (IndexStore* store = buildingStore) appendBatch(store);
  indexBatch.count = 0;
  indexBatch.keyTextUsed = 0;
  indexBatch.pathTextUsed = 0;
#ifdef TAMLO_TEST_HOOKS
  if (void (*hook)() = flushHook) hook();
#endif
}

void trimStore(IndexStore* store) {
  if (!store) return;
  StoreDrives* drives = drivesOf(store);
  fitArray(store->entries, store->entryCapacity, store->entryCount, drives ? &drives->entries : nullptr);
  StoreNames* names = namesOf(store);
  fitArray(store->keys, store->keyCapacity, store->keyCount, names ? &names->keys : nullptr);
  fitArray(store->keyPool, store->keyPoolCapacity, store->keyPoolUsed, names ? &names->keyPool : nullptr);
  fitArray(store->pathPool, store->pathPoolCapacity, store->pathPoolUsed, drives ? &drives->pathPool : nullptr);
  if (names && describes(*names, *store))
    fitArray(names->endBits, names->wordCapacity, wordsOfUnits(store->keyPoolUsed));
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

#ifdef TAMLO_TEST_HOOKS
void overrideIndexLimits(uint64_t poolUnits, uint64_t entries) {
  poolUnitLimit = poolUnits ? poolUnits : INDEX_POOL_UNIT_LIMIT;
  entryLimit = entries ? entries : INDEX_ENTRY_LIMIT;
}

void setIndexFlushHook(void (*hook)()) { flushHook = hook; }
#endif
