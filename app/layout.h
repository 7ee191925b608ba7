#pragma once
// Placement of every control from the client size, the drive count and the drive mode.
#include <windows.h>

#include "app/controls.h"
#include "app/ids.h"

struct Box {
  int x, y, width, height;
};

struct LayoutInput {
  int clientWidth;   // > 0
  int clientHeight;  // > 0
  int statusHeight;  // height of the docked status bar
  int dpi;           // every length below is given at 96 DPI and scaled to this
  int driveCount;
  bool dropDown;
  bool todoButtonPresent[TODO_BUTTON_COUNT];  // a missing button takes no room
};

struct LayoutPlan {
  int columns;     // drive grid
  int cellWidth;
  int rows;
  int contentTop;  // y of the first row of every page
  Box group;
  Box tabs;
  Box driveButton;       // drop-down mode only
  Box driveCountLabel;   // drop-down mode only
  Box driveCheck[MAX_DRIVES];  // check-box mode only
  Box driveInfo[MAX_DRIVES];
  Box page[SLOT_COUNT];  // by ControlSlot; unused to-do buttons stay zero
};

constexpr int MIN_WINDOW_WIDTH = 800;   // outer size at 96 DPI
constexpr int MIN_WINDOW_HEIGHT = 580;

// y of the first row of every page; written only by layoutWindow. UI thread only.
extern int contentTop;
// contentTop as it is before the first layout.
constexpr int INITIAL_CONTENT_TOP = 100;
void resetLayoutState();

// Every rectangle in pixels at input.dpi: the lengths of the layout are 96-DPI pixels, each
// scaled by MulDiv(length, dpi, 96), and the client size is taken as it is.
LayoutPlan computeLayout(const LayoutInput& input);
// Moves every existing control to its place; does nothing while the client area is
// empty (minimised) or the status bar, drive group or tab strip is missing.
void layoutWindow(HWND window);
