#pragma once
// Copy, move and delete of the chosen to-do rows in one shell file operation.
#include <windows.h>
#include <shellapi.h>

// WM_COMMAND 321 (copy), 322 (move), 323 (delete).
void onBatchCommand(int id);

#ifdef TAMLO_TEST_HOOKS
// Called with every operation just before it goes to the shell; null for none.
void setShellOperationHook(void (*hook)(const SHFILEOPSTRUCTW& operation));
#endif
