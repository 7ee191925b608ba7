#pragma once
// The main window's size on its screen and at its DPI: the first rectangle, the smallest
// size it may be dragged to, and what a change of DPI makes again.
#include <windows.h>

constexpr int MAIN_WINDOW_WIDTH = 940;  // the first outer size at 96 DPI
constexpr int MAIN_WINDOW_HEIGHT = 740;

// The first outer rectangle: 940 x 740 at `dpi`, cut to the work area (the monitor without
// its taskbar) on each axis where it is larger, and centred in that work area.
RECT initialWindowRect(const RECT& workArea, int dpi);
// WM_GETMINMAXINFO: 800 x 580 at the window's DPI, but never larger than the work area of
// the monitor the window is on, so that the whole window can always be on the screen.
void limitWindowSize(HWND window, MINMAXINFO* limits);
// Gives the fixed-width tabs their width at the window's DPI; a tab strip keeps the width
// it was given whatever its font.
void sizeTabs(HWND tabs);
// WM_DPICHANGED: the fonts, the icons, the status bar's parts, the tabs, the list columns
// and the to-do list's check boxes are made again at the new DPI, the window takes the
// suggested rectangle, and everything is laid out and painted again.
LRESULT onDpiChanged(HWND window, WPARAM wParam, const RECT* suggested);
