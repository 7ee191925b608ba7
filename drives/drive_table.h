#pragma once
// The drives found when the window was created; their check boxes hold the selection.
#include <windows.h>
#include <stdint.h>

constexpr int MAX_DRIVES = 26;  // one per letter

struct DriveSlot {
  wchar_t letter;   // 'A'..'Z'
  HWND checkBox;    // ID_DRIVE_CHECK_FIRST + index
  HWND infoLabel;   // ID_DRIVE_INFO_FIRST + index
};

struct DriveTable {
  int32_t driveCount;  // 0..26, in ascending letter order
  DriveSlot drives[MAX_DRIVES];
};

// Fixed at window creation. UI thread only; the drive information thread reads
// driveCount and the letters, which are final before its first pass.
extern DriveTable driveTable;
extern bool dropDownMode;  // more than six drives: one button and a menu
