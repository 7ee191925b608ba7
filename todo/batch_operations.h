#pragma once
// Copy, move and delete of the chosen to-do rows in one shell file operation.
#include <windows.h>
#include <shellapi.h>

// WM_COMMAND ID_TODO_COPY, ID_TODO_MOVE and ID_TODO_DELETE.
void onBatchCommand(int id);

#ifdef TAMLO_TEST_HOOKS
// Called with every operation just before it goes to the shell; null for none.
void setShellOperationHook(void (*hook)(const SHFILEOPSTRUCTW& operation));
#endif
