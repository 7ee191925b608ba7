#include "scan/scan_rows.h"

#include <stdint.h>
#include <string.h>

#include "app/locks.h"
#include "app/memory.h"
#include "app/test_hooks.h"

FileRow* scanRows;
uint64_t scanRowCount;
uint64_t scanRowCapacity;
FileRow* scanBatch;
int32_t scanBatchCount;
uint8_t* scanMarks;
uint64_t scanMarksSize;

namespace {

// Largest row count whose byte size still fits in a size_t.
constexpr uint64_t MAX_SCAN_ROWS = SIZE_MAX / sizeof(FileRow);

bool resizeScanRows(uint64_t capacity) {
  if (capacity > MAX_SCAN_ROWS) return false;
  FileRow* moved = (FileRow*)memRealloc(scanRows, (size_t)capacity * sizeof(FileRow));
  if (!moved) return false;
  scanRows = moved;
  scanRowCapacity = capacity;
  return true;
}

// Moves scanRows into a new block of capacity rows, copying with indexLock free: a copy
// of hundreds of megabytes must not keep the window and the other workers waiting. That
// is sound because the scan thread, the caller, is the one thread that writes the rows
// and the pointer; readers see the old block or the new one, whole. A Clear meanwhile
// only lowers the count.
bool moveScanRows(uint64_t capacity) {
  if (capacity > MAX_SCAN_ROWS) return false;
  FileRow* moved = (FileRow*)memAlloc((size_t)capacity * sizeof(FileRow));
  if (!moved) return false;
  lockIndex();
  FileRow* old = scanRows;
  const uint64_t kept = scanRowCount;
  unlockIndex();
  if (kept) memcpy(moved, old, (size_t)kept * sizeof(FileRow));
  lockIndex();
  scanRows = moved;
  scanRowCapacity = capacity;
  unlockIndex();
  memFree(old);
  return true;
}

// Copies a row up to its path's NUL: the units behind it mean nothing, and a path fills
// a tenth of its buffer or less, so the copy under indexLock is that much shorter.
void copyRow(FileRow* to, const FileRow& from) {
  const uint32_t units = from.pathLength < ROW_PATH_UNITS ? from.pathLength + 1 : ROW_PATH_UNITS;
  memcpy(to->path, from.path, units * sizeof(wchar_t));
  to->pathLength = from.pathLength;
  to->nameLength = from.nameLength;
  to->size = from.size;
  to->lastWriteTime = from.lastWriteTime;
  to->creationTime = from.creationTime;
  to->attributes = from.attributes;
}

}  // namespace

void flushScanBatch() {
  const uint64_t waiting = scanBatchCount > 0 ? (uint64_t)scanBatchCount : 0;
  lockIndex();
  const uint64_t at = scanRowCount;
  const uint64_t capacity = scanRowCapacity;
  unlockIndex();
  bool room = capacity >= at + waiting;
  if (!room) {
    const uint64_t grown = grownCapacity(capacity, at + waiting, FIRST_SCAN_ROW_CAPACITY, MAX_SCAN_ROWS);
    room = grown && moveScanRows(grown);
  }
  if (room && waiting) {
    // Behind the count, where no reader looks, with indexLock free: this thread is the
    // one that writes the rows and moves their block. Row by row up to each path's end,
    // since whole rows would be 8.8 MB.
    for (uint64_t i = 0; i < waiting; i++) copyRow(&scanRows[at + i], scanBatch[i]);
#ifdef TAMLO_TEST_HOOKS
    if (void (*hook)() = testHooks.scanFlushCopied) hook();
#endif
    lockIndex();
    // A Clear meanwhile left fewer rows, never more: the batch goes behind those, copied
    // again under the lock.
    if (scanRowCount != at)
      for (uint64_t i = 0; i < waiting; i++) copyRow(&scanRows[scanRowCount + i], scanBatch[i]);
    scanRowCount += waiting;
    unlockIndex();
  }
  scanBatchCount = 0;
}

bool growScanRows() {
  lockIndex();
  const uint64_t capacity = scanRowCapacity;
  unlockIndex();
  const uint64_t grown = grownCapacity(capacity, capacity + 1, FIRST_SCAN_ROW_CAPACITY, MAX_SCAN_ROWS);
  return grown && moveScanRows(grown);
}

bool appendScanRow(const FileRow& row) {
  if (scanRowCount == scanRowCapacity) {
    const uint64_t grown = grownCapacity(scanRowCapacity, scanRowCount + 1, FIRST_SCAN_ROW_CAPACITY, MAX_SCAN_ROWS);
    if (!grown || !resizeScanRows(grown)) return false;
  }
  copyRow(&scanRows[scanRowCount++], row);
  return true;
}

void resetScanState() {
  scanRows = scanBatch = nullptr;
  scanRowCount = scanRowCapacity = 0;
  scanBatchCount = 0;
  scanMarks = nullptr;
  scanMarksSize = 0;
}

void releaseScanResults() {
  memFree(scanRows);
  memFree(scanBatch);
  memFree(scanMarks);
  resetScanState();
}

void resetScanRows() {
  lockIndex();
  scanRowCount = 0;
  unlockIndex();
}
