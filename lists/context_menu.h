#pragma once
// The right-click menu of the three file lists: copy a file's path, open its folder.

// NM_RCLICK from list 260, 310 or 320.
void onListRightClick(int listId);
// WM_COMMAND 5001 or 5002.
void onContextCommand(int command);
