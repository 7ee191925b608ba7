#pragma once
// The commands of the to-do page's buttons.
#include <windows.h>

// WM_COMMAND from a to-do page control: copy, move and delete run a batch; remove, empty
// and tick-all change the list.
void onTodoPageCommand(HWND window, int id, int code);
