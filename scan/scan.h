#pragma once
// The scan page, the window side of the directory scan: its controls, the commands that
// start, stop and clear a scan, and the completion. The thread is scan/scan_thread.h.
#include <windows.h>
#include <stdint.h>

// Creates the scan page's controls, fills the mode and unit lists and gives the result
// list its columns. Window creation only.
void createScanPage(HWND window, HINSTANCE instance);
// WM_COMMAND from a scan page control: the browse, start, stop and clear buttons, and the
// mark button, which marks into the to-do list.
void onScanPageCommand(HWND window, int id, int code);
// WM_APP_SCAN_DONE; fromIndex is 1 when the index answered.
void onScanDone(WPARAM fromIndex);

// A size bound's text: decimal digits after optional blanks, up to the first other unit,
// times the unit's bytes. A minus sign gives no bound (0); a value past 64 bits, or a
// product past them, gives the largest size instead of wrapping around.
uint64_t parseSizeBound(const wchar_t* text, uint64_t unitBytes);
