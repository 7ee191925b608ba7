/*
 * Asks the check box itself; a null box reads as unchecked.
 */
#include "drives/drive_selection.h"

#include <windows.h>

bool isDriveChecked(int n) {
  return SendMessageW(driveTable.drives[n].checkBox, BM_GETCHECK, 0, 0) == BST_CHECKED;
}
