#pragma once
// The drive area above the tabs: one check box and one information label per drive, or
// beyond six drives a button with a menu of all drives and a count label.
#include <windows.h>
#include <stddef.h>
#include <stdint.h>

#include "app/messages.h"
#include "drives/drive_selection.h"
#include "drives/drive_table.h"

// Creates the group box, the per-drive controls, the menu button and the count label,
// then fills the count label and starts the first information pass.
void createDriveArea(HWND window, HINSTANCE instance);
// Type text of a drive from GetDriveTypeW on its root.
const wchar_t* driveTypeName(wchar_t letter);
void updateDriveCountLabel();
// Starts a background pass that reads each drive's capacity; dropped while one runs.
void startDriveInfoPass();
// WM_COMMAND from the drive area: the menu button (ID_DRIVE_MENU_BUTTON) opens the drive
// menu, a drive check box (ID_DRIVE_CHECK_FIRST..ID_DRIVE_CHECK_LAST) applies the selection.
void onDriveAreaCommand(HWND window, int id, int code);
// Changes the check boxes as a choice from the drive menu says; false for a dismissal (0)
// or any command the menu does not hold, which change nothing.
bool applyDriveMenuCommand(int command);
// A choice returned by the drive menu: applies it, then updates the count label and
// searches again when the search page is current. A dismissal does nothing at all.
void onDriveMenuChoice(int command);
// WM_APP_DRIVE_INFO: shows the text and frees the block.
void onDriveInfo(DriveInfoBlock* block);
