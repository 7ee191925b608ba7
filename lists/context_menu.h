#pragma once
// The right-click menu of the three file lists: copy a file's path, open its folder.
#include <windows.h>
#include <commctrl.h>
#include <stdint.h>

// The list the menu was last opened on: 1 ID_SEARCH_LIST, 2 ID_SCAN_LIST, 3 ID_TODO_LIST;
// 0 before the first right click. UI thread only.
extern int32_t contextList;
// The row last right-clicked, -1 before the first hit. UI thread only. The command acts on
// a copy of that row taken when the menu opened, not on whatever row has the number later.
extern int32_t contextRow;

// Back to the state before the first right click: no list, no row, no kept copy.
void resetContextMenuState();

// NM_RCLICK from any of the three lists, its input taken at inputTime (the GetMessageTime
// of the click): the menu for the row under the click's own point, unless the click was
// aimed at rows since replaced.
void onListRightClick(int listId, const NMITEMACTIVATE* click, DWORD inputTime);
// WM_COMMAND CMD_COPY_PATH or CMD_OPEN_FOLDER.
void onContextCommand(int command);
