#pragma once
// The commands of the search page's controls.
#include <windows.h>

// WM_COMMAND from a search page control: the column boxes, the search box's EN_CHANGE, the
// search, clear, rebuild and mark buttons.
void onSearchPageCommand(HWND window, int id, int code);
