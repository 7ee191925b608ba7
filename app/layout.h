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

constexpr int MIN_WINDOW_WIDTH = 800;   // outer size
constexpr int MIN_WINDOW_HEIGHT = 580;

// y of the first row of every page; written only by layoutWindow. UI thread only.
extern int contentTop;

LayoutPlan computeLayout(const LayoutInput& input);
// Moves every existing control to its place; does nothing while the client area is
// empty (minimised) or the status bar, drive group or tab strip is missing.
void layoutWindow(HWND window);
