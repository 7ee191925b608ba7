#pragma once
// The drives found when the window was created; their check boxes hold the selection.
#include <windows.h>
#include <stdint.h>

#include "app/ids.h"

struct DriveSlot {
  wchar_t letter;   // 'A'..'Z'
  HWND checkBox;    // ID_DRIVE_CHECK_FIRST + index
  HWND infoLabel;   // ID_DRIVE_INFO_FIRST + index
};

struct DriveTable {
  int32_t driveCount;  // 0..26, in ascending letter order
  DriveSlot drives[MAX_DRIVES];
};

constexpr int DRIVE_INFO_UNITS = 220;

// Posted with WM_APP_DRIVE_INFO, one per drive per pass; the receiver frees it.
struct DriveInfoBlock {
  int32_t index;                    // position in the drive table
  wchar_t text[DRIVE_INFO_UNITS];   // at most 219 units
};

// Fixed at window creation. UI thread only; the drive information thread reads
// driveCount and the letters, which are final before its first pass.
extern DriveTable driveTable;
extern bool dropDownMode;  // more than six drives: one button and a menu
