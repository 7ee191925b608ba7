#pragma once
// The records of the in-memory file index and its two stores, apart from the store's
// operations (index/index_store.h): what the search keeps beside the stores
// (search/store_summary.h) reads them, and the store tells it of its changes, without
// either depending on the other.
#include <stdint.h>

#pragma pack(push, 1)
// Packed to 28 bytes: millions of these are held at once.
struct IndexEntry {
  uint32_t pathOffset;        // first unit of the full path in pathPool
  uint64_t size;
  uint32_t attributes;
  uint32_t lastWriteSeconds;  // Unix seconds, UTC
  uint32_t creationSeconds;
  uint16_t pathLength;        // at most 518
  uint16_t nameLength;        // the name is the last nameLength units of the path
};
#pragma pack(pop)
static_assert(sizeof(IndexEntry) == 28, "IndexEntry must stay packed to 28 bytes");

struct IndexKey {
  uint32_t keyOffset;  // first unit of the lower-cased name in keyPool
  uint32_t keyLength;
  uint32_t entry;      // the IndexEntry this key belongs to
};
static_assert(sizeof(IndexKey) == 12, "IndexKey must be 12 bytes");

// An all-zero store is a valid empty store; it owns its four arrays, each reserved once
// and committed as it grows (index/store_arrays.h), so that none ever moves.
struct IndexStore {
  IndexEntry* entries;
  uint64_t entryCount;
  uint64_t entryCapacity;
  IndexKey* keys;
  uint64_t keyCount;           // always equal to entryCount
  uint64_t keyCapacity;
  wchar_t* keyPool;            // lower-cased names, back to back, no separators
  uint64_t keyPoolUsed;
  uint64_t keyPoolCapacity;
  wchar_t* pathPool;           // full paths as spelled on disk, back to back
  uint64_t pathPoolUsed;
  uint64_t pathPoolCapacity;
  // Bumped by every write to the store, under indexLock where readers can reach it: what
  // is kept beside a store (search/store_summary.h) describes it only at one version.
  uint64_t version;
};
static_assert(sizeof(IndexStore) == 13 * 8, "thirteen 64-bit fields");

// Pool offsets are 32 bits wide: a pool holds at most 2^32 units. Every path the builder
// records has 4 units at least ("D:\a"), so a full path pool holds 2^30 entries, well
// within the 32-bit entry numbers. A batch that would pass either limit is dropped whole.
// Each array of a store reserves its address space for these limits once
// (index/store_arrays.h).
constexpr uint64_t INDEX_POOL_UNIT_LIMIT = 1ull << 32;
constexpr uint64_t INDEX_ENTRY_LIMIT = 1ull << 30;

// The two stores: under indexLock, except where the index builder touches them before its
// thread exists or after every reader has let go.
extern IndexStore indexStores[2];
