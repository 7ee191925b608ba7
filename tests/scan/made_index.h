#pragma once
// An index store filled in memory with files described by a function, consistent as the
// builder leaves one (entries, keys and both pools), for indexes larger than a fixture
// drive is worth making. Its arrays come from app/memory.h; releaseStore frees them.
#include <windows.h>

#include <functional>
#include <vector>

#include "app/memory.h"
#include "index/index_store.h"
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
  IndexStore made{};
  made.entries = (IndexEntry*)memAlloc(count * sizeof(IndexEntry));
  made.keys = (IndexKey*)memAlloc(count * sizeof(IndexKey));
  made.keyPool = (wchar_t*)memAlloc(names.size() * sizeof(wchar_t));
  made.pathPool = (wchar_t*)memAlloc(paths.size() * sizeof(wchar_t));
  if (!made.entries || !made.keys || !made.keyPool || !made.pathPool) {
    releaseStore(&made);
    return false;
  }
  memcpy(made.entries, entries.data(), count * sizeof(IndexEntry));
  memcpy(made.keys, keys.data(), count * sizeof(IndexKey));
  memcpy(made.keyPool, names.data(), names.size() * sizeof(wchar_t));
  memcpy(made.pathPool, paths.data(), paths.size() * sizeof(wchar_t));
  made.entryCount = made.entryCapacity = made.keyCount = made.keyCapacity = count;
  made.keyPoolUsed = made.keyPoolCapacity = names.size();
  made.pathPoolUsed = made.pathPoolCapacity = paths.size();
  *store = made;
  return true;
}
