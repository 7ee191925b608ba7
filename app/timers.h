#pragma once
#include <windows.h>

// WM_TIMER of the main window.
void onTimer(HWND window, UINT_PTR id);
// EN_CHANGE of the search box: typing postpones the search by another 150 ms.
void restartSearchDebounce(HWND window);
