#pragma once
// The scan results: a growable array of FileRow (scanRows in app/shared_state.h), filled
// 8192 rows at a time from the walker's scanBatch or one row at a time from the index.
#include "index/index_store.h"

// Scan results: under indexLock.
extern FileRow* scanRows;
extern uint64_t scanRowCount;
extern uint64_t scanRowCapacity;
// The walker's staging in scan kind: the scan thread only.
extern FileRow* scanBatch;
extern int32_t scanBatchCount;
// A mark byte per scan row: UI thread only, toggled inside indexLock.
extern uint8_t* scanMarks;
extern uint64_t scanMarksSize;

// Puts the rows, the staging and the marks back to their state before start-up, freeing
// nothing.
void resetScanState();

constexpr int SCAN_BATCH_ROWS = 8192;
// First capacity of scanRows; a batch that already needs more starts at twice that.
constexpr uint64_t FIRST_SCAN_ROW_CAPACITY = 16384;

// Moves the rows waiting in scanBatch behind scanRows and empties the batch; takes
// indexLock itself only to read the count and to publish the new one: the rows grow and
// are copied with it free. When scanRows cannot grow,
// the waiting rows are dropped. The scan thread only.
void flushScanBatch();
// Appends one row; the caller holds indexLock. False when scanRows cannot grow.
bool appendScanRow(const FileRow& row);
// Doubles the room of scanRows as appendScanRow would (16,384 rows to start), with
// indexLock free while the rows move, so that the next append needs no growth under the
// lock. The scan thread only, not holding indexLock; false when the room cannot grow.
bool growScanRows();
// Empties scanRows under indexLock, keeping its memory for the next scan.
void resetScanRows();
// Frees the scan results: the rows, their marks and the walker's staging rows. No thread
// may use them any more.
void releaseScanResults();
