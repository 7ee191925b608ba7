#pragma once
// Copy, move and delete of the chosen to-do rows in one shell file operation.
#include <windows.h>

// WM_COMMAND ID_TODO_COPY, ID_TODO_MOVE and ID_TODO_DELETE.
void onBatchCommand(int id);
