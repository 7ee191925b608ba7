#pragma once
// The drive area above the tabs: one check box and one information label per drive, or
// beyond six drives a button with a menu of all drives and a count label.
#include <windows.h>
#include <stddef.h>
#include <stdint.h>

#include "drives/drive_table.h"

// Creates the group box, the per-drive controls, the menu button and the count label,
// then fills the count label and starts the first information pass.
void createDriveArea(HWND window, HINSTANCE instance);
// Type text of a drive from GetDriveTypeW on its root.
const wchar_t* driveTypeName(wchar_t letter);
void updateDriveCountLabel();
// Whether drive n of the table is selected: its check box is the only store of that.
bool isDriveChecked(int n);
// "共 %s | 已用 %s | 剩余 %s" with the capacity texts of the total, used and free bytes.
void formatDriveSpace(uint64_t total, uint64_t totalFree, wchar_t* text, size_t capacity);
// The information text of one drive: its total, used and free capacity, or why there is
// none. Reads the disk, so only the drive information thread calls it.
void describeDrive(wchar_t letter, wchar_t* text, size_t capacity);
// Starts a background pass that reads each drive's capacity; dropped while one runs.
void startDriveInfoPass();
// WM_COMMAND from the menu button (111), which opens the drive menu, or a drive check box
// (200..225).
void onDriveCommand(int id);
// Changes the check boxes as a choice from the drive menu says; false for a dismissal (0)
// or any command the menu does not hold, which change nothing.
bool applyDriveMenuCommand(int command);
// A choice returned by the drive menu: applies it, then updates the count label and
// searches again when the search page is current. A dismissal does nothing at all.
void onDriveMenuChoice(int command);
// WM_APP_DRIVE_INFO: shows the text and frees the block.
void onDriveInfo(DriveInfoBlock* block);
