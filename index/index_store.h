#pragma once
// The in-memory file index: packed entries, search keys and two text pools per store,
// and FileRow, the fixed-size description of one file that every list shows.
#include <windows.h>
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

constexpr int MAX_PATH_UNITS = 518;  // longest full path recorded, without its NUL
constexpr int ROW_PATH_UNITS = 520;

struct FileRow {
  wchar_t path[ROW_PATH_UNITS];  // NUL-terminated
  uint32_t pathLength;
  uint32_t nameLength;
  uint64_t size;
  FILETIME lastWriteTime;        // UTC
  FILETIME creationTime;
  uint32_t attributes;
};
static_assert(sizeof(FileRow) == 1080, "rows are copied whole and batches sized by this");

// An all-zero store is a valid empty store; it owns its four arrays.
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
};
static_assert(sizeof(IndexStore) == 12 * 8, "twelve 64-bit fields");

// What the paths of a store's entries begin with, kept beside the store by the flush, so
// that a search can tell without reading any path that the entries of a range lie on
// ticked drives. The builder walks one drive after another, so the entries come in runs
// that begin alike; up to MAX_DRIVE_RUNS runs are kept, and past that only the units of
// the whole store. It describes a store only as long as the store's entry count, used
// path pool and the two arrays are the ones recorded here: a store changed by other means
// is not described.
constexpr uint32_t MAX_DRIVE_RUNS = 64;
struct StoreDrives {
  uint32_t firstUnits;  // bit k: a path begins with 'a' + k or 'A' + k; OTHER_FIRST_UNIT
  uint32_t runCount;    // MAX_DRIVE_RUNS + 1: more runs than are kept
  uint64_t runStarts[MAX_DRIVE_RUNS];  // the first entry of each run, rising
  uint32_t runUnits[MAX_DRIVE_RUNS];   // the bit its paths begin with
  uint64_t entryCount;
  uint64_t pathPoolUsed;
  const IndexEntry* entries;
  const wchar_t* pathPool;
};

// A path that begins with no ASCII letter, is empty, or lies outside the path pool.
constexpr uint32_t OTHER_FIRST_UNIT = 1u << 26;
constexpr uint32_t ANY_FIRST_UNIT = (OTHER_FIRST_UNIT << 1) - 1;

// Where the names of a store's keys end in its key pool, kept beside the store by the
// flush, so that a search can tell the name of a place in the pool without reading the
// key array: bit p % 64 of endBits[p / 64] is set where a name's last unit lies at p.
// The flush keeps it while every name it stores has a unit at least and starts where the
// one before ended, and drops it for good once one does not. It describes the store only
// as long as the store's key count, used key pool and the two arrays are the ones
// recorded here; only the flush writes a store, so while it does, key k also names entry
// k, as the flush made it.
struct StoreNames {
  uint64_t* endBits;  // the words that hold a unit of the used pool; their bits past it are 0
  uint64_t wordCapacity;
  uint64_t keyCount;
  uint64_t keyPoolUsed;
  const IndexKey* keys;
  const wchar_t* keyPool;
};

constexpr int INDEX_BATCH_FILES = 8192;
constexpr int KEY_TEXT_UNITS_PER_FILE = 260;

// The walker's staging area in index kind; buffers are allocated on first use and kept.
struct IndexBatch {
  IndexEntry* entries;  // pathOffset counts from the start of pathText
  IndexKey* keys;       // keyOffset counts from the start of keyText
  wchar_t* keyText;
  wchar_t* pathText;
  int32_t count;
  uint64_t keyTextUsed;
  uint64_t pathTextUsed;
};

// Pool offsets and entry numbers are 32 bits wide: a pool holds at most 2^32 units and a
// store at most 2^32 entries. A batch that would pass either is dropped whole.
constexpr uint64_t INDEX_POOL_UNIT_LIMIT = 1ull << 32;
constexpr uint64_t INDEX_ENTRY_LIMIT = 1ull << 32;

// First capacities of a store's arrays; each then doubles.
constexpr uint64_t FIRST_ENTRY_CAPACITY = 16384;
constexpr uint64_t FIRST_POOL_CAPACITY = 1048576;

// The two stores and their pointers: under indexLock, except where the index builder
// touches them before its thread exists or after every reader has let go.
extern IndexStore indexStores[2];
extern IndexStore* activeStore;
extern IndexStore* buildingStore;
// storeDrives[n] summarises indexStores[n]; written with its store, under the same rule.
extern StoreDrives storeDrives[2];
// storeNames[n] notes where the names of indexStores[n] end; the same rule.
extern StoreNames storeNames[2];
// The walker's staging in index kind: the index builder thread only.
extern IndexBatch indexBatch;

// Puts the stores, their pointers and summaries and the staging back to their state
// before start-up, freeing nothing.
void resetIndexState();

// Frees the store's arrays and zeroes it and its summary; a null store is ignored.
void releaseStore(IndexStore* store);
// Frees all the index holds: both stores with their summaries, and the walker's staging
// buffers. No thread may use them any more.
void releaseIndex();

// The first units of the paths of store's entries as StoreDrives bits, when store is one
// of indexStores and its summary describes it; ANY_FIRST_UNIT otherwise. The caller
// holds indexLock.
uint32_t storeFirstUnits(const IndexStore* store);
// The same for the entries first to last, both included (first <= last).
uint32_t storeRangeFirstUnits(const IndexStore* store, uint64_t first, uint64_t last);

// The end bits of store's names (StoreNames), when store is one of indexStores and its
// summary describes it; null otherwise. The caller holds indexLock.
const uint64_t* storeNameEnds(const IndexStore* store);

// Appends everything staged in indexBatch to buildingStore and empties the batch; takes
// indexLock itself. When a growth fails or a limit would be passed, the batch is dropped
// and the store keeps its counts (arrays already enlarged keep their size). Where the
// end bits of the names cannot grow, or the batch's names do not lie back to back, they
// are dropped instead and the store takes the batch.
void flushIndexBatch();

// Shrinks the arrays of a completed store, and the end bits of its names, to what they
// hold, so doubling leaves no slack behind; the store's owner calls it when no more
// batches will come. Readers may use the store meanwhile: each array is replaced under
// indexLock. An array whose copy cannot be allocated keeps its size.
void trimStore(IndexStore* store);

// Fills row from entry n of store; the caller holds indexLock. False when the entry does
// not exist or its text lies outside the pool (the row is then undefined).
bool entryToRow(const IndexStore* store, uint64_t n, FileRow* row);

// FILETIME (UTC) to whole Unix seconds: 0 before 1970-01-01 00:00:01, and at most
// 0xFFFFFFFF (2106-02-07 06:28:15).
uint32_t fileTimeToUnixSeconds(FILETIME time);
FILETIME unixSecondsToFileTime(uint32_t seconds);

#ifdef TAMLO_TEST_HOOKS
// Lowers the pool and entry limits so tests can reach them without gigabytes of memory;
// 0 restores the real limit.
void overrideIndexLimits(uint64_t poolUnits, uint64_t entries);

// Called on the builder thread after every flush, holding no lock, so a test can hold the
// build between two batches; nullptr removes it.
void setIndexFlushHook(void (*hook)());
#endif
