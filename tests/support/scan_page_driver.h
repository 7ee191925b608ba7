#pragma once
// Drives the scan page of a running ShellSession as a user would: fills its fields, presses
// its buttons, waits for a scan's completion and reads what it left behind.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/controls.h"
#include "app/ids.h"
#include "app/shared_state.h"
#include "app/status_line.h"
#include "scan/scan_rows.h"
#include "tests/support/held_index_lock.h"
#include "tests/support/shell_session.h"

enum ScanModeItem { MODE_QUICK = 0, MODE_RECURSIVE = 1 };
enum UnitItem { UNIT_B = 0, UNIT_KB = 1, UNIT_MB = 2, UNIT_GB = 3 };

struct ScanForm {
  std::wstring root;
  int mode = MODE_RECURSIVE;
  const wchar_t* minText = L"";
  const wchar_t* maxText = L"";
  int unit = UNIT_MB;
};

// What a row of scanRows says, with the times as FILETIME ticks.
struct SeenRow {
  std::wstring path;
  uint64_t size;
  uint32_t attributes;
  uint64_t writeTicks;
  uint64_t creationTicks;
};

inline HWND scanControl(int id) { return GetDlgItem(mainWindow, id); }

inline bool controlEnabled(int id) { return IsWindowEnabled(scanControl(id)) != FALSE; }

inline void fillScanForm(const ScanForm& form) {
  SetWindowTextW(scanControl(ID_SCAN_DIR), form.root.c_str());
  SendMessageW(scanControl(ID_SCAN_MODE), CB_SETCURSEL, form.mode, 0);
  // Set directly, as a paste would: the boxes only refuse what is typed.
  SetWindowTextW(scanControl(ID_SCAN_MIN_SIZE), form.minText);
  SetWindowTextW(scanControl(ID_SCAN_MAX_SIZE), form.maxText);
  SendMessageW(scanControl(ID_SCAN_UNIT), CB_SETCURSEL, form.unit, 0);
}

inline bool scanReported() { return wcsncmp(statusText, L"扫描完成", 4) == 0; }

// Pumps until the completion of the running scan has been handled.
inline bool waitForScanDone(DWORD timeoutMs = 60000) {
  return pumpUntil([] { return scanReported() && scanRunning == 0 && controlEnabled(ID_SCAN_START); },
                   timeoutMs);
}

inline LRESULT scanListCount() { return SendMessageW(scanControl(ID_SCAN_LIST), LVM_GETITEMCOUNT, 0, 0); }

inline uint64_t ticksOf(FILETIME time) { return ((uint64_t)time.dwHighDateTime << 32) | time.dwLowDateTime; }

inline uint64_t rowCount() {
  HeldIndexLock hold;
  return scanRowCount;
}

// The rows of scanRows, sorted by path.
inline std::vector<SeenRow> scanResult() {
  std::vector<SeenRow> rows;
  {
    HeldIndexLock hold;
    for (uint64_t i = 0; i < scanRowCount; i++) {
      const FileRow& row = scanRows[i];
      rows.push_back({std::wstring(row.path, row.pathLength), row.size, row.attributes,
                      ticksOf(row.lastWriteTime), ticksOf(row.creationTime)});
    }
  }
  std::sort(rows.begin(), rows.end(), [](const SeenRow& a, const SeenRow& b) { return a.path < b.path; });
  return rows;
}

// The paths of the rows with their first `skipped` units (the drive, say) left out.
inline std::vector<std::wstring> pathsOf(const std::vector<SeenRow>& rows, size_t skipped) {
  std::vector<std::wstring> paths;
  for (const SeenRow& row : rows) paths.push_back(row.path.substr(skipped));
  return paths;
}

// Starts a scan of the form and waits for its completion; the status text it ended with.
inline std::wstring runScan(const ScanForm& form) {
  fillScanForm(form);
  pressButton(ID_SCAN_START);
  EXPECT_TRUE(waitForScanDone()) << "status: " << ::testing::PrintToString(std::wstring(statusText));
  return statusText;
}

// The walker has staged a full batch and waits for indexLock inside its flush.
inline bool walkerParkedInFlush() { return *(volatile int32_t*)&scanBatchCount == SCAN_BATCH_ROWS; }
