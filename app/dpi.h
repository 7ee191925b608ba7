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
// GetDpiForMonitor's effective DPI where Windows has it (8.1 on); otherwise, and when it
// does not answer, the screen's DPI. Windows 10 can hold a DPI for each monitor that
// differs from the one fixed at sign-in, once a monitor was docked or its scale changed.
int dpiOfMonitor(HMONITOR monitor);
// The screen's LOGPIXELSY, 96 when that is 0 or less: the DPI of a system-aware process,
// and of a window not yet made.
int screenDpi();
// The work area (the screen without the taskbar) of a monitor; the primary screen's size
// when Windows cannot tell.
RECT workAreaOf(HMONITOR monitor);

// A function of a system DLL looked up at run time, or null where that Windows lacks it:
// a program that imported a function newer than Windows 7 would not start there. The
// generic function type converts to any other without a warning.
template <typename Function>
Function systemFunction(HMODULE module, const char* name) {
  FARPROC found = module ? GetProcAddress(module, name) : nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

// For WM_NCCREATE of a top-level window: on Windows 8.1 and 10 before 1703, which run the
// program per-monitor aware without version 2, the title bar, frame, menus and scroll bars
// follow a change of DPI only when the window asks for it, with EnableNonClientDpiScaling.
// Version 2 scales them anyway, and Windows 7 has neither.
void enableNonClientScaling(HWND window);
