/*
 * Gives the class name, title and window procedure of the main window.
 */
#pragma once
#include <windows.h>

constexpr wchar_t MAIN_CLASS_NAME[] = L"TamloClass";
constexpr wchar_t MAIN_WINDOW_TITLE[] = L"Tamlo  Ver1.3 — 文件搜索工具";

LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
