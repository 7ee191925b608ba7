#pragma once
// The right-click menu of the three file lists: copy a file's path, open its folder.
#include <stdint.h>

// The list the menu was last opened on: 1 search list 260, 2 scan list 310, 3 to-do
// list 320; 0 before the first right click. UI thread only.
extern int32_t contextList;
// The row last right-clicked, -1 before the first hit; only its number is kept, and the
// row is fetched again when the command arrives. UI thread only.
extern int32_t contextRow;

// NM_RCLICK from list 260, 310 or 320.
void onListRightClick(int listId);
// WM_COMMAND 5001 or 5002.
void onContextCommand(int command);
