#pragma once
// The to-do list: marked files gathered for one batch operation.
#include <windows.h>

// Gives list 320 its columns and check boxes.
void initTodoList(HWND list);
// Refills list 320 from todoRows; turns its redraw back on.
void refillTodoList();
// WM_COMMAND 262, 313 (mark into the list), 324, 325, 326.
void onTodoCommand(int id);
// WM_COMMAND 321 (copy), 322 (move), 323 (delete).
void onBatchCommand(int id);
