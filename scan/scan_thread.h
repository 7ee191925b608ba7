#pragma once
// The scan thread: answers one scan from the index when the index holds the root's drive,
// otherwise walks the directory on disk. Its window side is scan/scan.h.
#include <stdint.h>

#include "index/index_store.h"

constexpr unsigned SCAN_THREAD_STACK_BYTES = 0x1000000;  // the walk recurses per level
// The index answer lets go of indexLock after this many entries, or once it has held the
// lock this long, so that the window and the other workers get their turn; the clock is
// read every SCAN_CLOCK_CHECK_ENTRIES entries.
constexpr uint64_t SCAN_INDEX_SLICE_ENTRIES = 65536;
constexpr uint64_t SCAN_HOLD_BUDGET_US = 1000;
constexpr uint64_t SCAN_CLOCK_CHECK_ENTRIES = 256;
// How long the lock stays free at a pause, for a waiting thread to wake and take it.
constexpr uint64_t SCAN_HANDOFF_US = 50;
// The drive probe looks at no more entries than this.
constexpr uint64_t DRIVE_PROBE_ENTRIES = 10000;

// One scan, made zero-filled by the UI thread and freed by the scan thread at its end (or
// by the UI thread when the thread cannot be started).
struct ScanRequest {
  wchar_t root[ROW_PATH_UNITS];  // NUL-terminated, without trailing separators
  int32_t rootLength;
  int32_t noRecursion;  // 1: only the root's own files
  uint64_t minSize;     // bytes, inclusive; 0 = no lower bound
  uint64_t maxSize;     // bytes, inclusive; 0 = no upper bound
};

// Whether root is a drive path ("X:" and what follows), the kind the index can answer.
bool isDriveRoot(const wchar_t* root, int32_t rootLength);

// Whether the active index holds the drive of root: some entry among its first 10,000
// begins with root's first unit, ASCII letters folded. Takes indexLock itself.
bool indexHasDrive(const wchar_t* root, int32_t rootLength);

// Thread body. The starter has cleared scanStop, set scanRunning and emptied scanRows
// before the thread exists; the thread fills scanRows, clears scanRunning, posts
// WM_APP_SCAN_DONE (wParam 1 when the index answered) and frees the request. Returns 0.
unsigned __stdcall scanThreadMain(void* request);

// The two moments of a pause in the index answer.
enum class ScanPause { Released, Retaken };
