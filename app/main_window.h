#pragma once
#include <windows.h>

constexpr wchar_t MAIN_CLASS_NAME[] = L"TamloClass";
constexpr wchar_t MAIN_WINDOW_TITLE[] = L"Tamlo  Ver1.3 — 文件搜索工具";
constexpr int MAIN_WINDOW_WIDTH = 940;   // outer size at 96 DPI
constexpr int MAIN_WINDOW_HEIGHT = 740;

LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Top-left corner of the window, at its size for `dpi`, on a screen of the given size:
// centred, or at 0 on an axis where the screen is smaller than the window.
POINT initialWindowPosition(int screenWidth, int screenHeight, int dpi);
