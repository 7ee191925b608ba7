#pragma once
// The drive information pass: a short-lived thread that reads the capacity of every drive
// of the table and posts one DriveInfoBlock per drive. Its window side is drives/drive_area.h.
#include <stddef.h>
#include <stdint.h>

#include "drives/drive_table.h"

constexpr int DRIVE_ROOT_UNITS = 4;

// The root of a drive ("C:\" for C), as GetDriveTypeW and GetDiskFreeSpaceExW want it.
void driveRootPath(wchar_t letter, wchar_t (&root)[DRIVE_ROOT_UNITS]);
// "共 %s | 已用 %s | 剩余 %s" with the capacity texts of the total, used and free bytes.
void formatDriveSpace(uint64_t total, uint64_t totalFree, wchar_t* text, size_t capacity);
// The information text of one drive: its total, used and free capacity, or why there is
// none. Reads the disk, so only the drive information thread calls it.
void describeDrive(wchar_t letter, wchar_t* text, size_t capacity);
// Thread body: one pass over the table, then driveInfoRunning goes back to 0. The table's
// count and letters are final before the first pass.
unsigned __stdcall driveInfoThread(void* unused);
