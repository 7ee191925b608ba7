#include "search/store_summary.h"

#include <string.h>

#include "app/locks.h"
#include "app/memory.h"
#include "index/ascii_fold.h"
#include "index/store_arrays.h"

StoreDrives storeDrives[2];
StoreNames storeNames[2];

namespace {

int slotOf(const IndexStore* store) {
  if (store == &indexStores[0]) return 0;
  if (store == &indexStores[1]) return 1;
  return -1;
}

uint64_t wordsOfUnits(uint64_t units) { return (units + 63) / 64; }

// Whether the keys the store appended past those described have a unit each, lie back to
// back from the end of the described pool to the end of the store's, and name the
// entries of their own numbers.
bool namesJoined(const StoreNames& names, const IndexStore& store) {
  uint64_t at = names.keyPoolUsed;
  for (uint64_t k = names.keyCount; k < store.keyCount; k++) {
    const IndexKey& key = store.keys[k];
    if (key.keyOffset != at || key.keyLength == 0 || key.entry != k) return false;
    at += key.keyLength;
  }
  return at == store.keyPoolUsed;
}

// Sets the end bits of the appended names, in words cleared first. No reader uses the
// bits meanwhile: the store's version has moved past the one they record.
void noteNameEnds(StoreNames* names, const IndexStore& store) {
  const uint64_t from = wordsOfUnits(names->keyPoolUsed), to = wordsOfUnits(store.keyPoolUsed);
  if (to > from) memset(names->endBits + from, 0, (size_t)((to - from) * sizeof(uint64_t)));
  for (uint64_t k = names->keyCount; k < store.keyCount; k++) {
    const uint64_t last = (uint64_t)store.keys[k].keyOffset + store.keys[k].keyLength - 1;
    names->endBits[last / 64] |= 1ull << (last % 64);
  }
}

// Drops the end bits for good: the version they record stays behind the store's.
void dropNames(StoreNames* names) { freeStoreArray(names->endBits, names->wordCapacity); }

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

// The StoreDrives bit of an entry's path.
uint32_t firstUnitBit(const IndexStore& store, const IndexEntry& entry) {
  if (entry.pathLength == 0 || (uint64_t)entry.pathOffset + entry.pathLength > store.pathPoolUsed)
    return OTHER_FIRST_UNIT;
  const wchar_t unit = foldAsciiUnit(store.pathPool[entry.pathOffset]);
  return unit >= L'a' && unit <= L'z' ? 1u << (unit - L'a') : OTHER_FIRST_UNIT;
}

}  // namespace

void resetStoreSummaries() {
  storeDrives[0] = storeDrives[1] = StoreDrives{};
  storeNames[0] = storeNames[1] = StoreNames{};
}

void summariseAppendedBatch(const IndexStore* store) {
  const int n = slotOf(store);
  if (n < 0) return;
  // Only this thread writes the store and its summaries, so it reads both without the
  // lock; a summary that described the store before this batch recorded the version
  // before it.
  StoreDrives* const drives = &storeDrives[n];
  const bool drivesFollow = drives->version + 1 == store->version;
  if (drivesFollow) {
    for (uint64_t e = drives->entryCount; e < store->entryCount; e++)
      noteFirstUnit(drives, e, firstUnitBit(*store, store->entries[e]));
    drives->entryCount = store->entryCount;
  }
  StoreNames* const names = &storeNames[n];
  bool namesFollow = names->version + 1 == store->version && namesJoined(*names, *store);
  if (namesFollow)
    namesFollow = growStoreArray(names->endBits, names->wordCapacity, wordsOfUnits(store->keyPoolUsed),
                                 wordsOfUnits(INDEX_POOL_UNIT_LIMIT));
  if (namesFollow) {
    noteNameEnds(names, *store);
    names->keyCount = store->keyCount;
    names->keyPoolUsed = store->keyPoolUsed;
  } else if (names->version + 1 == store->version) {
    dropNames(names);
  }
  lockIndex();
  if (drivesFollow) drives->version = store->version;
  if (namesFollow) names->version = store->version;
  unlockIndex();
}

void summariseTrimmedStore(const IndexStore* store) {
  const int n = slotOf(store);
  if (n < 0) return;
  StoreNames* const names = &storeNames[n];
  if (names->version == store->version)
    trimStoreArray(names->endBits, names->wordCapacity, wordsOfUnits(names->keyPoolUsed));
}

void summariseReleasedStore(const IndexStore* store) {
  const int n = slotOf(store);
  if (n < 0) return;
  freeStoreArray(storeNames[n].endBits, storeNames[n].wordCapacity);
  storeNames[n] = StoreNames{};
  storeNames[n].version = store->version;
  storeDrives[n] = StoreDrives{};
  storeDrives[n].version = store->version;
}

uint32_t storeFirstUnits(const IndexStore* store) {
  const int n = slotOf(store);
  return n >= 0 && storeDrives[n].version == store->version ? storeDrives[n].firstUnits : ANY_FIRST_UNIT;
}

uint32_t storeRangeFirstUnits(const IndexStore* store, uint64_t first, uint64_t last) {
  const int n = slotOf(store);
  if (n < 0 || storeDrives[n].version != store->version) return ANY_FIRST_UNIT;
  const StoreDrives& drives = storeDrives[n];
  if (drives.runCount > MAX_DRIVE_RUNS) return drives.firstUnits;
  uint32_t units = 0;
  for (uint32_t r = 0; r < drives.runCount; r++) {
    const uint64_t runEnd = r + 1 < drives.runCount ? drives.runStarts[r + 1] : UINT64_MAX;
    if (drives.runStarts[r] <= last && runEnd > first) units |= drives.runUnits[r];
  }
  return units;
}

const uint64_t* storeNameEnds(const IndexStore* store) {
  const int n = slotOf(store);
  return n >= 0 && storeNames[n].version == store->version ? storeNames[n].endBits : nullptr;
}
