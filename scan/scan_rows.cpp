#include "scan/scan_rows.h"

#include <stdint.h>
#include <string.h>

#include "app/memory.h"
#include "app/shared_state.h"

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

}  // namespace

void flushScanBatch() {
  const uint64_t waiting = scanBatchCount > 0 ? (uint64_t)scanBatchCount : 0;
  EnterCriticalSection(&indexLock);
  const uint64_t needed = scanRowCount + waiting;
  bool room = scanRowCapacity >= needed;
  if (!room) {
    uint64_t capacity = scanRowCapacity;
    if (capacity == 0) capacity = needed > FIRST_SCAN_ROW_CAPACITY ? 2 * FIRST_SCAN_ROW_CAPACITY
                                                                  : FIRST_SCAN_ROW_CAPACITY;
    while (capacity < needed) capacity *= 2;
    room = resizeScanRows(capacity);
  }
  if (room && waiting) {
    memcpy(scanRows + scanRowCount, scanBatch, (size_t)waiting * sizeof(FileRow));
    scanRowCount = needed;
  }
  LeaveCriticalSection(&indexLock);
  scanBatchCount = 0;
}

bool appendScanRow(const FileRow& row) {
  if (scanRowCount == scanRowCapacity &&
      !resizeScanRows(scanRowCapacity ? 2 * scanRowCapacity : FIRST_SCAN_ROW_CAPACITY))
    return false;
  scanRows[scanRowCount++] = row;
  return true;
}

void resetScanRows() {
  EnterCriticalSection(&indexLock);
  scanRowCount = 0;
  LeaveCriticalSection(&indexLock);
}
