#pragma once
// Copy, move and delete of the chosen to-do rows in one shell file operation.
#include <windows.h>

// WM_COMMAND ID_TODO_COPY, ID_TODO_MOVE and ID_TODO_DELETE.
void onBatchCommand(int id);
// WM_CLOSE: while a batch runs (the shell's progress window leaves the main window
// enabled), says that the file operation is still running and returns true: the window
// stays. False when no batch runs.
bool keepOpenForBatch();
