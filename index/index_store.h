#pragma once
// The in-memory file index: packed entries, search keys and two text pools per store,
// and FileRow, the fixed-size description of one file that every list shows.
#include <windows.h>
#include <stdint.h>

#include "index/index_state.h"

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


// The pointers to the two stores (index/index_state.h), under the stores' rule.
extern IndexStore* activeStore;
extern IndexStore* buildingStore;
// The walker's staging in index kind: the index builder thread only.
extern IndexBatch indexBatch;

// Puts the stores, their pointers, what the search keeps beside them and the staging back
// to their state before start-up, freeing nothing.
void resetIndexState();

// Frees the store's arrays, their address space with them, and zeroes it, and tells the
// search that it was released; a null store is ignored.
void releaseStore(IndexStore* store);
// Frees all the index holds: both stores, what the search keeps beside them, and the
// walker's staging buffers. No thread may use them any more.
void releaseIndex();

// Appends everything staged in indexBatch to buildingStore and empties the batch; takes
// indexLock itself, and tells the search of the batch. The arrays grow in place, so no
// reader sees them move. When a growth fails or a limit would be passed, the batch is
// dropped and the store keeps its counts and its version (arrays already enlarged keep
// their size).
void flushIndexBatch();

// Gives back the pages of a completed store's arrays, and of what the search keeps beside
// it, past what they hold, so the steps of growth leave no slack behind; the store's owner
// calls it when no more batches will come. Readers may use the store meanwhile: nothing
// they read moves or goes.
void trimStore(IndexStore* store);

// Fills row from entry n of store; the caller holds indexLock. False when the entry does
// not exist or its text lies outside the pool (the row is then undefined).
bool entryToRow(const IndexStore* store, uint64_t n, FileRow* row);

// FILETIME (UTC) to whole Unix seconds: 0 before 1970-01-01 00:00:01, and at most
// 0xFFFFFFFF (2106-02-07 06:28:15).
uint32_t fileTimeToUnixSeconds(FILETIME time);
FILETIME unixSecondsToFileTime(uint32_t seconds);
