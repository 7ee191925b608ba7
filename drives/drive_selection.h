#pragma once
// The drive selection, which the drive area's check boxes hold and nothing else. UI thread.
#include "drives/drive_table.h"

// Whether drive n of the table is selected: its check box is the only store of that.
bool isDriveChecked(int n);
