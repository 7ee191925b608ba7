#pragma once
// The right-click menu of the three file lists: copy a file's path, open its folder.
#include <stdint.h>

// The list the menu was last opened on: 1 ID_SEARCH_LIST, 2 ID_SCAN_LIST, 3 ID_TODO_LIST;
// 0 before the first right click. UI thread only.
extern int32_t contextList;
// The row last right-clicked, -1 before the first hit; only its number is kept, and the
// row is fetched again when the command arrives. UI thread only.
extern int32_t contextRow;

// NM_RCLICK from any of the three lists.
void onListRightClick(int listId);
// WM_COMMAND CMD_COPY_PATH or CMD_OPEN_FOLDER.
void onContextCommand(int command);
