#pragma once
// The virtual result lists (search 260, scan 310): columns, cell texts, the mark column.
#include <windows.h>
#include <commctrl.h>
#include <stdint.h>

#include "index/index_store.h"

// Gives a result list its seven columns, extended styles and theme.
void initFileList(HWND list);
// Row `row` of list 260, 310 or 320 copied or expanded into the UI thread's scratch
// row; null when there is no such row.
const FileRow* fetchRow(int listId, int64_t row);
// LVN_GETDISPINFOW from any list.
void onListDisplayInfo(NMLVDISPINFOW* info);
// NM_CLICK from list 260 or 310: toggles the mark of a row clicked in column 0.
void onListClick(int listId);
// BN_CLICKED from check boxes 240..243.
void onColumnToggle(int id);
