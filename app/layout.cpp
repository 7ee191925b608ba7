#include "app/layout.h"

#include "app/dpi.h"
#include "drives/drive_table.h"

int contentTop = INITIAL_CONTENT_TOP;

void resetLayoutState() { contentTop = INITIAL_CONTENT_TOP; }

namespace {

int atLeast(int value, int minimum) { return value > minimum ? value : minimum; }

// A length in 96-DPI pixels at the layout's DPI.
struct Scale {
  int dpi;
  int operator()(int value) const { return scaleToDpi(value, dpi); }
};

// The space every page is laid out in: the client width, the bottom of the area above the
// status bar, the row of buttons at the bottom and the top of the page's first row.
struct PageFrame {
  int width;
  int bottom;
  int buttonRow;
  int top;
};

// Distances shared by the pages, in 96-DPI pixels.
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

void layoutDriveArea(const LayoutInput& in, const Scale& s, LayoutPlan* plan) {
  const int width = in.clientWidth;
  const int gridWidth = width - s(GRID_INSET);
  int groupWidth = width - 2 * s(GROUP_LEFT);
  if (groupWidth < s(MIN_GROUP_WIDTH)) {
    plan->columns = 1;
    plan->cellWidth = s(MIN_GROUP_WIDTH);
    groupWidth = s(MIN_GROUP_WIDTH);
  } else if (width < s(MIN_GROUP_WIDTH + GRID_INSET)) {
    plan->columns = 1;
    plan->cellWidth = s(MIN_GROUP_WIDTH);
  } else if (gridWidth < s(CELL_WIDTH)) {
    plan->columns = 1;
    plan->cellWidth = gridWidth;
  } else if (gridWidth >= s(MAX_COLUMNS * CELL_WIDTH + CELL_WIDTH)) {
    plan->columns = MAX_COLUMNS;
    plan->cellWidth = gridWidth / MAX_COLUMNS;
  } else {
    // The rounded cell can make a fifth column seem to fit just below the threshold.
    const int columns = gridWidth / s(CELL_WIDTH);
    plan->columns = columns < MAX_COLUMNS ? columns : MAX_COLUMNS;
    plan->cellWidth = gridWidth / plan->columns;
  }
  plan->rows = in.driveCount > 0 ? (in.driveCount + plan->columns - 1) / plan->columns : 1;

  const int rowHeight = s(DRIVE_ROW_HEIGHT);
  int groupHeight, tabsTop;
  if (in.dropDown) {
    groupHeight = s(46);
    tabsTop = s(56);
    plan->contentTop = s(88);
  } else {
    const int gridHeight = rowHeight * plan->rows;
    groupHeight = gridHeight + s(30);
    tabsTop = gridHeight + s(40);
    plan->contentTop = gridHeight + s(72);
  }
  plan->group = {s(GROUP_LEFT), s(GROUP_TOP), groupWidth, groupHeight};
  if (in.dropDown) {
    plan->driveButton = {s(24), s(18), s(150), s(26)};
    plan->driveCountLabel = {s(182), s(18), atLeast(groupWidth - s(198), s(100)), s(26)};
  } else {
    for (int n = 0; n < in.driveCount && n < MAX_DRIVES; n++) {
      const int cellLeft = plan->cellWidth * (n % plan->columns);
      const int rowTop = s(26) + rowHeight * (n / plan->columns);
      plan->driveCheck[n] = {s(24) + cellLeft, rowTop, s(118), s(22)};
      plan->driveInfo[n] = {s(148) + cellLeft, rowTop, atLeast(plan->cellWidth - s(130), s(60)), s(22)};
    }
  }
  plan->tabs = {s(GROUP_LEFT), tabsTop, groupWidth, s(TAB_HEIGHT)};
}

// The four column boxes, then the query row, the list and the index row at the bottom.
void layoutSearchPage(const PageFrame& frame, const Scale& s, Box* p) {
  constexpr int SHOW_BOX_WIDTH = 100, SHOW_BOX_STEP = 104;
  for (int i = 0; i < 4; i++)
    p[SLOT_SHOW_SIZE + i] = {s(PAGE_MARGIN) + s(SHOW_BOX_STEP) * i, frame.top, s(SHOW_BOX_WIDTH), s(22)};
  const int boxWidth = atLeast(frame.width - s(394), s(160));
  const int queryRow = frame.top + s(32);
  const int rowHeight = s(ROW_HEIGHT);
  p[SLOT_SEARCH_LABEL] = {s(PAGE_MARGIN), queryRow, s(84), rowHeight};
  p[SLOT_SEARCH_BOX] = {s(104), queryRow, boxWidth, rowHeight};
  p[SLOT_SEARCH_BUTTON] = {boxWidth + s(112), queryRow, s(72), rowHeight};
  p[SLOT_SEARCH_CLEAR] = {boxWidth + s(192), queryRow, s(72), rowHeight};
  p[SLOT_SEARCH_MARK] = {boxWidth + s(272), queryRow, s(110), rowHeight};
  p[SLOT_SEARCH_LIST] = {s(PAGE_MARGIN), frame.top + s(68), frame.width - 2 * s(PAGE_MARGIN),
                         atLeast(frame.buttonRow - frame.top - s(76), s(MIN_LIST_HEIGHT))};
  p[SLOT_REBUILD] = {s(PAGE_MARGIN), frame.buttonRow, s(110), s(BUTTON_ROW_HEIGHT)};
  p[SLOT_INDEX_STATUS] = {s(132), frame.buttonRow, frame.width - s(144), s(BUTTON_ROW_HEIGHT)};
}

// The root row with its buttons at the right edge, the mode and size row, then the list
// down to the bottom.
void layoutScanPage(const PageFrame& frame, const Scale& s, Box* p) {
  const int width = frame.width, top = frame.top;
  const int rowHeight = s(ROW_HEIGHT);
  p[SLOT_SCAN_DIR_LABEL] = {s(PAGE_MARGIN), top, s(70), rowHeight};
  p[SLOT_SCAN_DIR] = {s(82), top, atLeast(width - s(388), s(MIN_EDIT_WIDTH)), rowHeight};
  p[SLOT_SCAN_BROWSE] = {width - s(298), top, s(66), rowHeight};
  p[SLOT_SCAN_START] = {width - s(224), top, s(84), rowHeight};
  p[SLOT_SCAN_STOP] = {width - s(132), top, s(56), rowHeight};
  p[SLOT_SCAN_CLEAR] = {width - s(68), top, s(56), rowHeight};
  const int secondRow = top + s(38);
  // A drop-down list's height includes its opened part.
  const int dropDownHeight = s(200);
  p[SLOT_SCAN_MODE_LABEL] = {s(PAGE_MARGIN), secondRow, s(40), rowHeight};
  p[SLOT_SCAN_MODE] = {s(52), secondRow, s(150), dropDownHeight};
  p[SLOT_SCAN_SIZE_LABEL] = {s(220), secondRow, s(40), rowHeight};
  p[SLOT_SCAN_MIN_SIZE] = {s(260), secondRow - s(1), s(80), s(26)};
  p[SLOT_SCAN_TILDE] = {s(342), secondRow, s(16), rowHeight};
  p[SLOT_SCAN_MAX_SIZE] = {s(362), secondRow - s(1), s(80), s(26)};
  p[SLOT_SCAN_UNIT] = {s(448), secondRow, s(70), dropDownHeight};
  p[SLOT_SCAN_MARK] = {s(540), secondRow, s(130), rowHeight};
  p[SLOT_SCAN_LIST] = {s(PAGE_MARGIN), top + s(76), width - 2 * s(PAGE_MARGIN),
                       atLeast(frame.bottom - top - s(84), s(MIN_LIST_HEIGHT))};
}

// The list, then the buttons left to right along the bottom; the count label takes the rest.
void layoutTodoPage(const PageFrame& frame, const Scale& s, const bool* buttonPresent, Box* p) {
  p[SLOT_TODO_LIST] = {s(PAGE_MARGIN), frame.top + s(4), frame.width - 2 * s(PAGE_MARGIN),
                       atLeast(frame.buttonRow - frame.top - s(12), s(MIN_LIST_HEIGHT))};
  static const int buttonWidths[TODO_BUTTON_COUNT] = {96, 96, 80, 96, 96, 120};
  constexpr int BUTTON_GAP = 8;
  int x = s(PAGE_MARGIN);
  for (int i = 0; i < TODO_BUTTON_COUNT; i++) {
    // A missing button takes no room.
    if (!buttonPresent[i]) continue;
    p[SLOT_TODO_COPY + i] = {x, frame.buttonRow, s(buttonWidths[i]), s(BUTTON_ROW_HEIGHT)};
    x += s(buttonWidths[i]) + s(BUTTON_GAP);
  }
  p[SLOT_TODO_COUNT] = {x, frame.buttonRow, frame.width - x - s(PAGE_MARGIN), s(BUTTON_ROW_HEIGHT)};
}

// Two equal text columns, then the version line, the update button and the checksum line.
void layoutAboutPage(const PageFrame& frame, const Scale& s, Box* p) {
  const int columnWidth = frame.width > s(383) ? frame.width / 2 - s(32) : s(160);
  const int versionRow = frame.bottom - s(108);
  const int textHeight = atLeast(versionRow - frame.top - s(6), s(MIN_LIST_HEIGHT));
  const int lineWidth = frame.width - 2 * s(ABOUT_MARGIN);
  p[SLOT_USAGE_TEXT] = {s(ABOUT_MARGIN), frame.top, columnWidth, textHeight};
  p[SLOT_CHANGE_LOG] = {columnWidth + s(40), frame.top, columnWidth, textHeight};
  p[SLOT_VERSION_LINE] = {s(ABOUT_MARGIN), versionRow, lineWidth, s(ROW_HEIGHT)};
  p[SLOT_UPDATE_BUTTON] = {s(ABOUT_MARGIN), frame.bottom - s(78), s(120), s(32)};
  p[SLOT_MD5_LINE] = {s(ABOUT_MARGIN), frame.bottom - s(38), lineWidth, s(ROW_HEIGHT)};
}

}  // namespace

LayoutPlan computeLayout(const LayoutInput& in) {
  LayoutPlan plan{};
  const Scale s{in.dpi};
  layoutDriveArea(in, s, &plan);
  const int bottom = in.clientHeight - in.statusHeight;
  const PageFrame frame{in.clientWidth, bottom, bottom - s(BUTTON_ROW_OFFSET), plan.contentTop};
  layoutSearchPage(frame, s, plan.page);
  layoutScanPage(frame, s, plan.page);
  layoutTodoPage(frame, s, in.todoButtonPresent, plan.page);
  layoutAboutPage(frame, s, plan.page);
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
  HWND bar = controlById(ID_STATUS_BAR);
  HWND group = controlById(ID_DRIVE_GROUP);
  HWND tabs = controlById(ID_TABS);
  if (width <= 0 || height <= 0 || !bar || !group || !tabs) return;

  // The status bar docks itself at the bottom when it gets a WM_SIZE of its own.
  SendMessageW(bar, WM_SIZE, 0, 0);
  RECT barRect;
  GetWindowRect(bar, &barRect);
  int barHeight = barRect.bottom - barRect.top;

  LayoutInput input{};
  input.clientWidth = width;
  input.clientHeight = height;
  input.statusHeight = barHeight > 0 ? barHeight : scaled(22);
  input.dpi = windowDpi;
  input.driveCount = driveTable.driveCount;
  input.dropDown = dropDownMode;
  for (int i = 0; i < TODO_BUTTON_COUNT; i++)
    input.todoButtonPresent[i] = controlById(ID_TODO_COPY + i) != nullptr;
  const LayoutPlan plan = computeLayout(input);

  place(group, plan.group);
  HWND menuButton = controlById(ID_DRIVE_MENU_BUTTON);
  HWND countLabel = controlById(ID_DRIVE_COUNT_LABEL);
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
