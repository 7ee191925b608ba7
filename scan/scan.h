#pragma once
// The scan page: scanning one directory for files in a size range.
#include <windows.h>

// WM_COMMAND 301 (browse), 302 (start), 311 (stop), 312 (clear).
void onScanCommand(int id);
// WM_APP_SCAN_DONE; fromIndex is 1 when the index answered.
void onScanDone(WPARAM fromIndex);
