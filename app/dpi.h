#pragma once
// The window's DPI, and pixel values written at 96 DPI scaled to it.
#include <windows.h>

constexpr int BASE_DPI = 96;

// The DPI the window's fonts, layout and list columns are made at: read when the window is
// created, then set by WM_DPICHANGED. UI thread only.
extern int windowDpi;
// Back to BASE_DPI, the value before the window exists.
void resetWindowDpi();

// A length given in pixels at 96 DPI, at `dpi`.
inline int scaleToDpi(int value, int dpi) { return MulDiv(value, dpi, BASE_DPI); }
// A length given in pixels at 96 DPI, at the window's DPI.
inline int scaled(int value) { return scaleToDpi(value, windowDpi); }

// GetDpiForWindow where Windows has it (Windows 10 1607 on); otherwise, and when it does
// not answer, the screen's DPI.
int dpiOfWindow(HWND window);
// The screen's LOGPIXELSY, 96 when that is 0 or less: the DPI of a system-aware process,
// and of a window not yet made.
int screenDpi();
