#pragma once
#include <windows.h>

// WM_TIMER of the main window.
void onTimer(HWND window, UINT_PTR id);
// Arms the clock, which ticks once a second from window creation on.
void startClock(HWND window);
// EN_CHANGE of the search box: typing postpones the search by another 150 ms.
void restartSearchDebounce(HWND window);
