#pragma once
// The to-do list: marked files gathered for one batch operation.
#include <windows.h>

// Creates the to-do page's controls, gives list 320 its columns and check boxes and
// fills it from todoRows. Window creation only.
void createTodoPage(HWND window, HINSTANCE instance);
// Refills list 320 and the count label from todoRows.
void rebuildTodoView();
// WM_COMMAND 262, 313 (mark into the list), 324, 325, 326.
void onTodoCommand(int id);
// WM_COMMAND 321 (copy), 322 (move), 323 (delete).
void onBatchCommand(int id);
