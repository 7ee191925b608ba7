#pragma once
// An index store filled in memory with files described by a function, consistent as the
// builder leaves one (entries, keys and both pools), for indexes larger than a fixture
// drive is worth making. Its arrays are reserved and committed as the store's own
// (index/store_arrays.h); releaseStore frees them.
#include <windows.h>

#include <functional>
#include <vector>

#include "app/memory.h"
#include "index/index_store.h"
#include "index/store_arrays.h"
#include "tests/support/match_oracle.h"

struct MadeFile {
  wchar_t path[ROW_PATH_UNITS];
  uint32_t pathLength;
  uint32_t nameLength;
  uint64_t size;
};

// Fills an empty store with count files, file i as describe(i, file) gives it, all of
// them last written at writeSeconds; false when memory runs out (the store stays empty).
inline bool makeIndex(IndexStore* store, uint64_t count, uint32_t writeSeconds,
                      const std::function<void(uint64_t, MadeFile*)>& describe) {
  std::vector<IndexEntry> entries(count);
  std::vector<IndexKey> keys(count);
  std::vector<wchar_t> paths, names;
  MadeFile file;
  for (uint64_t i = 0; i < count; i++) {
    describe(i, &file);
    entries[i] = IndexEntry{(uint32_t)paths.size(), file.size, FILE_ATTRIBUTE_ARCHIVE, writeSeconds, writeSeconds,
                            (uint16_t)file.pathLength, (uint16_t)file.nameLength};
    keys[i] = IndexKey{(uint32_t)names.size(), file.nameLength, (uint32_t)i};
    paths.insert(paths.end(), file.path, file.path + file.pathLength);
    for (uint32_t n = file.pathLength - file.nameLength; n < file.pathLength; n++) {
      names.push_back(foldAscii(file.path[n]));
    }
  }
  // The arrays are made as the store's own are, in address space reserved for them, and
  // committed as far as the files need.
  IndexStore made{};
  if (!growStoreArray(made.entries, made.entryCapacity, count, INDEX_ENTRY_LIMIT) ||
      !growStoreArray(made.keys, made.keyCapacity, count, INDEX_ENTRY_LIMIT) ||
      !growStoreArray(made.keyPool, made.keyPoolCapacity, names.size(), INDEX_POOL_UNIT_LIMIT) ||
      !growStoreArray(made.pathPool, made.pathPoolCapacity, paths.size(), INDEX_POOL_UNIT_LIMIT)) {
    releaseStore(&made);
    return false;
  }
  memcpy(made.entries, entries.data(), count * sizeof(IndexEntry));
  memcpy(made.keys, keys.data(), count * sizeof(IndexKey));
  memcpy(made.keyPool, names.data(), names.size() * sizeof(wchar_t));
  memcpy(made.pathPool, paths.data(), paths.size() * sizeof(wchar_t));
  made.entryCount = made.keyCount = count;
  made.keyPoolUsed = names.size();
  made.pathPoolUsed = paths.size();
  *store = made;
  return true;
}
