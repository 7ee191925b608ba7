#pragma once
// The private window messages, the only way a worker reports to the window, and the heap
// blocks they carry. A posted block belongs to the window procedure, which frees it; a
// block that is not posted is freed by its worker (postToMainWindow).
#include <windows.h>
#include <stdint.h>

constexpr UINT WM_APP_SCAN_DONE = WM_APP + 1;       // wParam 1 when answered from the index
constexpr UINT WM_APP_INDEX_DONE = WM_APP + 2;
constexpr UINT WM_APP_SEARCH_RESULTS = WM_APP + 3;  // lParam: SearchResultBatch
constexpr UINT WM_APP_UPDATE_RESULT = WM_APP + 4;   // lParam: UpdateResult
constexpr UINT WM_APP_DRIVE_INFO = WM_APP + 5;      // lParam: DriveInfoBlock
static_assert(WM_APP_SCAN_DONE == 0x8001 && WM_APP_DRIVE_INFO == 0x8005, "message values are fixed");

// Posted with WM_APP_SEARCH_RESULTS; the receiver keeps it for the next pass
// (keepSpareMatches) or frees matchEntries and then the block.
struct SearchResultBatch {
  uint32_t* matchEntries;  // heap array of entry numbers of activeStore
  uint64_t matchCount;
  uint64_t matchCapacity;  // numbers matchEntries has room for
  uint32_t elapsedMs;
  int32_t matchGeneration;
};

constexpr int UPDATE_VERSION_UNITS = 32;
constexpr int UPDATE_ADDRESS_UNITS = 512;

// The outcome of one version check, posted with WM_APP_UPDATE_RESULT.
struct UpdateResult {
  int32_t newer;                              // 1 when version is newer than APP_VERSION
  wchar_t version[UPDATE_VERSION_UNITS];      // at most 31 units
  wchar_t downloadUrl[UPDATE_ADDRESS_UNITS];  // at most 511 units; may be empty
  int32_t failed;  // 1: no usable answer; the other fields mean nothing
};

constexpr int DRIVE_INFO_UNITS = 220;

// Posted with WM_APP_DRIVE_INFO, one per drive per pass; the receiver frees it.
struct DriveInfoBlock {
  int32_t index;                    // position in the drive table
  wchar_t text[DRIVE_INFO_UNITS];   // at most 219 units
};
