#pragma once
// What the DPI tests share: the DPI of the prefix's screen, lengths at a DPI, a window told
// of a new DPI as Windows tells it after a move, and the size of an icon.
#include <windows.h>

#include <vector>

// The DPI of the prefix's screen, which windows start at (TAMLO_SCREEN_DPI, else 96).
int prefixDpi();
// A length given at 96 DPI, at `dpi`.
inline int at(int value, int dpi) { return MulDiv(value, dpi, 96); }
// Sends a top-level window WM_DPICHANGED with a rectangle of `width` x `height` (at 96 DPI)
// at `dpi`, where the window is now, and pumps what follows; returns that rectangle. Wine has
// one screen, so a move to a screen of another scale is played this way.
RECT changeWindowDpi(HWND window, int dpi, int width, int height);
// The width and height of an icon's image.
SIZE iconSize(HICON icon);

// The top-level windows that asked, since the last call, for their frame to follow the DPI
// (the app/dpi seam, armed by this call), each taken while it had no child yet or not: the
// children come with WM_CREATE, after WM_NCCREATE.
struct FrameScalingAsked {
  HWND window;
  bool beforeChildren;
};
const std::vector<FrameScalingAsked>& watchFrameScaling();
