#pragma once
// The check boxes of the to-do list, as the list view's state images, at the window's DPI.
#include <windows.h>

constexpr int CHECK_BOX_CELL = 16;  // the state image, at 96 DPI: the small icon's size
constexpr int CHECK_BOX_SIDE = 13;  // the box drawn inside it

// Gives a report list with LVS_EX_CHECKBOXES state images made at `dpi`: image 1 the empty
// box, image 2 the ticked one, as the list view's own. Its own are made once, at the DPI
// fixed at sign-in, and stay that size when the window moves to a screen of another scale.
// Every item keeps its state image index, so every tick stays. The images replaced are
// destroyed; the list destroys the ones it holds when it is destroyed itself. UI thread only.
void makeCheckBoxImages(HWND list, int dpi);
