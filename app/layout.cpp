#include "app/layout.h"

#include "drives/drive_table.h"

int contentTop = 100;

namespace {

int atLeast(int value, int minimum) { return value > minimum ? value : minimum; }

// The space every page is laid out in: the client width, the bottom of the area above the
// status bar, the row of buttons at the bottom and the top of the page's first row.
struct PageFrame {
  int width;
  int bottom;
  int buttonRow;
  int top;
};

// Distances shared by the pages.
constexpr int PAGE_MARGIN = 12;         // from the window's left and right edges
constexpr int ABOUT_MARGIN = 24;        // the about page's wider edges
constexpr int BUTTON_ROW_OFFSET = 46;   // from the bottom to the row of buttons
constexpr int ROW_HEIGHT = 28;          // edit boxes, labels and buttons of a row
constexpr int BUTTON_ROW_HEIGHT = 30;   // the buttons at the bottom
constexpr int MIN_LIST_HEIGHT = 120;    // a list never shrinks below this
constexpr int MIN_EDIT_WIDTH = 120;

// Drive area: the group box at the top, a grid of cells of check box and information
// label, or in drop-down mode the menu button and the count label.
constexpr int GROUP_LEFT = 8;
constexpr int GROUP_TOP = 4;
constexpr int MIN_GROUP_WIDTH = 200;
constexpr int CELL_WIDTH = 400;         // one cell per column while they fit
constexpr int MAX_COLUMNS = 4;
constexpr int GRID_INSET = 48;          // the group's sides and the cells' inset together
constexpr int DRIVE_ROW_HEIGHT = 24;
constexpr int TAB_HEIGHT = 28;

void layoutDriveArea(const LayoutInput& in, LayoutPlan* plan) {
  const int width = in.clientWidth;
  const int gridWidth = width - GRID_INSET;
  int groupWidth = width - 2 * GROUP_LEFT;
  if (groupWidth < MIN_GROUP_WIDTH) {
    plan->columns = 1;
    plan->cellWidth = MIN_GROUP_WIDTH;
    groupWidth = MIN_GROUP_WIDTH;
  } else if (width < MIN_GROUP_WIDTH + GRID_INSET) {
    plan->columns = 1;
    plan->cellWidth = MIN_GROUP_WIDTH;
  } else if (gridWidth < CELL_WIDTH) {
    plan->columns = 1;
    plan->cellWidth = gridWidth;
  } else if (gridWidth >= MAX_COLUMNS * CELL_WIDTH + CELL_WIDTH) {
    plan->columns = MAX_COLUMNS;
    plan->cellWidth = gridWidth / MAX_COLUMNS;
  } else {
    plan->columns = gridWidth / CELL_WIDTH;
    plan->cellWidth = gridWidth / plan->columns;
  }
  plan->rows = in.driveCount > 0 ? (in.driveCount + plan->columns - 1) / plan->columns : 1;

  int groupHeight, tabsTop;
  if (in.dropDown) {
    groupHeight = 46;
    tabsTop = 56;
    plan->contentTop = 88;
  } else {
    const int gridHeight = DRIVE_ROW_HEIGHT * plan->rows;
    groupHeight = gridHeight + 30;
    tabsTop = gridHeight + 40;
    plan->contentTop = gridHeight + 72;
  }
  plan->group = {GROUP_LEFT, GROUP_TOP, groupWidth, groupHeight};
  if (in.dropDown) {
    plan->driveButton = {24, 18, 150, 26};
    plan->driveCountLabel = {182, 18, atLeast(groupWidth - 198, 100), 26};
  } else {
    for (int n = 0; n < in.driveCount && n < MAX_DRIVES; n++) {
      const int cellLeft = plan->cellWidth * (n % plan->columns);
      const int rowTop = 26 + DRIVE_ROW_HEIGHT * (n / plan->columns);
      plan->driveCheck[n] = {24 + cellLeft, rowTop, 118, 22};
      plan->driveInfo[n] = {148 + cellLeft, rowTop, atLeast(plan->cellWidth - 130, 60), 22};
    }
  }
  plan->tabs = {GROUP_LEFT, tabsTop, groupWidth, TAB_HEIGHT};
}

// The four column boxes, then the query row, the list and the index row at the bottom.
void layoutSearchPage(const PageFrame& frame, Box* p) {
  constexpr int SHOW_BOX_WIDTH = 100, SHOW_BOX_STEP = 104;
  for (int i = 0; i < 4; i++) p[SLOT_SHOW_SIZE + i] = {PAGE_MARGIN + SHOW_BOX_STEP * i, frame.top, SHOW_BOX_WIDTH, 22};
  const int boxWidth = atLeast(frame.width - 394, 160);
  const int queryRow = frame.top + 32;
  p[SLOT_SEARCH_LABEL] = {PAGE_MARGIN, queryRow, 84, ROW_HEIGHT};
  p[SLOT_SEARCH_BOX] = {104, queryRow, boxWidth, ROW_HEIGHT};
  p[SLOT_SEARCH_BUTTON] = {boxWidth + 112, queryRow, 72, ROW_HEIGHT};
  p[SLOT_SEARCH_CLEAR] = {boxWidth + 192, queryRow, 72, ROW_HEIGHT};
  p[SLOT_SEARCH_MARK] = {boxWidth + 272, queryRow, 110, ROW_HEIGHT};
  p[SLOT_SEARCH_LIST] = {PAGE_MARGIN, frame.top + 68, frame.width - 2 * PAGE_MARGIN,
                         atLeast(frame.buttonRow - frame.top - 76, MIN_LIST_HEIGHT)};
  p[SLOT_REBUILD] = {PAGE_MARGIN, frame.buttonRow, 110, BUTTON_ROW_HEIGHT};
  p[SLOT_INDEX_STATUS] = {132, frame.buttonRow, frame.width - 144, BUTTON_ROW_HEIGHT};
}

// The root row with its buttons at the right edge, the mode and size row, then the list
// down to the bottom.
void layoutScanPage(const PageFrame& frame, Box* p) {
  const int width = frame.width, top = frame.top;
  p[SLOT_SCAN_DIR_LABEL] = {PAGE_MARGIN, top, 70, ROW_HEIGHT};
  p[SLOT_SCAN_DIR] = {82, top, atLeast(width - 388, MIN_EDIT_WIDTH), ROW_HEIGHT};
  p[SLOT_SCAN_BROWSE] = {width - 298, top, 66, ROW_HEIGHT};
  p[SLOT_SCAN_START] = {width - 224, top, 84, ROW_HEIGHT};
  p[SLOT_SCAN_STOP] = {width - 132, top, 56, ROW_HEIGHT};
  p[SLOT_SCAN_CLEAR] = {width - 68, top, 56, ROW_HEIGHT};
  const int secondRow = top + 38;
  // A drop-down list's height includes its opened part.
  constexpr int DROP_DOWN_HEIGHT = 200;
  p[SLOT_SCAN_MODE_LABEL] = {PAGE_MARGIN, secondRow, 40, ROW_HEIGHT};
  p[SLOT_SCAN_MODE] = {52, secondRow, 150, DROP_DOWN_HEIGHT};
  p[SLOT_SCAN_SIZE_LABEL] = {220, secondRow, 40, ROW_HEIGHT};
  p[SLOT_SCAN_MIN_SIZE] = {260, secondRow - 1, 80, 26};
  p[SLOT_SCAN_TILDE] = {342, secondRow, 16, ROW_HEIGHT};
  p[SLOT_SCAN_MAX_SIZE] = {362, secondRow - 1, 80, 26};
  p[SLOT_SCAN_UNIT] = {448, secondRow, 70, DROP_DOWN_HEIGHT};
  p[SLOT_SCAN_MARK] = {540, secondRow, 130, ROW_HEIGHT};
  p[SLOT_SCAN_LIST] = {PAGE_MARGIN, top + 76, width - 2 * PAGE_MARGIN, atLeast(frame.bottom - top - 84, MIN_LIST_HEIGHT)};
}

// The list, then the buttons left to right along the bottom; the count label takes the rest.
void layoutTodoPage(const PageFrame& frame, const bool* buttonPresent, Box* p) {
  p[SLOT_TODO_LIST] = {PAGE_MARGIN, frame.top + 4, frame.width - 2 * PAGE_MARGIN,
                       atLeast(frame.buttonRow - frame.top - 12, MIN_LIST_HEIGHT)};
  static const int buttonWidths[TODO_BUTTON_COUNT] = {96, 96, 80, 96, 96, 120};
  constexpr int BUTTON_GAP = 8;
  int x = PAGE_MARGIN;
  for (int i = 0; i < TODO_BUTTON_COUNT; i++) {
    // A missing button takes no room.
    if (!buttonPresent[i]) continue;
    p[SLOT_TODO_COPY + i] = {x, frame.buttonRow, buttonWidths[i], BUTTON_ROW_HEIGHT};
    x += buttonWidths[i] + BUTTON_GAP;
  }
  p[SLOT_TODO_COUNT] = {x, frame.buttonRow, frame.width - x - PAGE_MARGIN, BUTTON_ROW_HEIGHT};
}

// Two equal text columns, then the version line, the update button and the checksum line.
void layoutAboutPage(const PageFrame& frame, Box* p) {
  const int columnWidth = frame.width > 383 ? frame.width / 2 - 32 : 160;
  const int versionRow = frame.bottom - 108;
  const int textHeight = atLeast(versionRow - frame.top - 6, MIN_LIST_HEIGHT);
  p[SLOT_USAGE_TEXT] = {ABOUT_MARGIN, frame.top, columnWidth, textHeight};
  p[SLOT_CHANGE_LOG] = {columnWidth + 40, frame.top, columnWidth, textHeight};
  p[SLOT_VERSION_LINE] = {ABOUT_MARGIN, versionRow, frame.width - 2 * ABOUT_MARGIN, ROW_HEIGHT};
  p[SLOT_UPDATE_BUTTON] = {ABOUT_MARGIN, frame.bottom - 78, 120, 32};
  p[SLOT_MD5_LINE] = {ABOUT_MARGIN, frame.bottom - 38, frame.width - 2 * ABOUT_MARGIN, ROW_HEIGHT};
}

}  // namespace

LayoutPlan computeLayout(const LayoutInput& in) {
  LayoutPlan plan{};
  layoutDriveArea(in, &plan);
  const int bottom = in.clientHeight - in.statusHeight;
  const PageFrame frame{in.clientWidth, bottom, bottom - BUTTON_ROW_OFFSET, plan.contentTop};
  layoutSearchPage(frame, plan.page);
  layoutScanPage(frame, plan.page);
  layoutTodoPage(frame, in.todoButtonPresent, plan.page);
  layoutAboutPage(frame, plan.page);
  return plan;
}

namespace {
void place(HWND control, const Box& box) {
  if (control) SetWindowPos(control, nullptr, box.x, box.y, box.width, box.height, SWP_NOZORDER);
}
void show(HWND control, bool visible) {
  if (control) ShowWindow(control, visible ? SW_SHOW : SW_HIDE);
}
}  // namespace

void layoutWindow(HWND window) {
  RECT client;
  if (!GetClientRect(window, &client)) return;
  const int width = client.right - client.left, height = client.bottom - client.top;
  HWND bar = GetDlgItem(window, ID_STATUS_BAR);
  HWND group = GetDlgItem(window, ID_DRIVE_GROUP);
  HWND tabs = GetDlgItem(window, ID_TABS);
  if (width <= 0 || height <= 0 || !bar || !group || !tabs) return;

  // The status bar docks itself at the bottom when it gets a WM_SIZE of its own.
  SendMessageW(bar, WM_SIZE, 0, 0);
  RECT barRect;
  GetWindowRect(bar, &barRect);
  int barHeight = barRect.bottom - barRect.top;

  LayoutInput input{};
  input.clientWidth = width;
  input.clientHeight = height;
  input.statusHeight = barHeight > 0 ? barHeight : 22;
  input.driveCount = driveTable.driveCount;
  input.dropDown = dropDownMode;
  for (int i = 0; i < TODO_BUTTON_COUNT; i++)
    input.todoButtonPresent[i] = pageControls[SLOT_TODO_COPY + i] != nullptr;
  const LayoutPlan plan = computeLayout(input);

  place(group, plan.group);
  HWND menuButton = GetDlgItem(window, ID_DRIVE_MENU_BUTTON);
  HWND countLabel = GetDlgItem(window, ID_DRIVE_COUNT_LABEL);
  if (dropDownMode) {
    for (int n = 0; n < driveTable.driveCount; n++) {
      show(driveTable.drives[n].checkBox, false);
      show(driveTable.drives[n].infoLabel, false);
    }
    place(menuButton, plan.driveButton);
    show(menuButton, true);
    place(countLabel, plan.driveCountLabel);
    show(countLabel, true);
  } else {
    show(menuButton, false);
    show(countLabel, false);
    for (int n = 0; n < driveTable.driveCount; n++) {
      place(driveTable.drives[n].checkBox, plan.driveCheck[n]);
      show(driveTable.drives[n].checkBox, true);
      place(driveTable.drives[n].infoLabel, plan.driveInfo[n]);
      show(driveTable.drives[n].infoLabel, true);
    }
  }
  place(tabs, plan.tabs);
  contentTop = plan.contentTop;
  for (int slot = 0; slot < SLOT_COUNT; slot++) place(pageControls[slot], plan.page[slot]);
}
