#pragma once
// The scan page: scanning one directory for files in a size range.
#include <windows.h>

// Creates the scan page's controls, fills the mode and unit lists and gives the result
// list its columns. Window creation only.
void createScanPage(HWND window, HINSTANCE instance);
// WM_COMMAND 301 (browse), 302 (start), 311 (stop), 312 (clear).
void onScanCommand(int id);
// WM_APP_SCAN_DONE; fromIndex is 1 when the index answered.
void onScanDone(WPARAM fromIndex);
