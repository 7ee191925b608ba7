#include "app/layout.h"

#include "drives/drive_table.h"

int contentTop = 100;

namespace {
int atLeast(int value, int minimum) { return value > minimum ? value : minimum; }
}  // namespace

LayoutPlan computeLayout(const LayoutInput& in) {
  LayoutPlan plan{};
  const int W = in.clientWidth;
  const int B = in.clientHeight - in.statusHeight;  // bottom of the usable area
  const int R = B - 46;                             // y of the bottom button rows

  // Drive grid: one 400-pixel cell per column, one to four columns.
  const int A = W - 48;
  int G = W - 16;
  if (W - 16 < 200) {
    plan.columns = 1;
    plan.cellWidth = 200;
    G = 200;
  } else if (W < 248) {
    plan.columns = 1;
    plan.cellWidth = 200;
  } else if (A < 400) {
    plan.columns = 1;
    plan.cellWidth = A;
  } else if (A >= 2000) {
    plan.columns = 4;
    plan.cellWidth = A / 4;
  } else {
    plan.columns = A / 400;
    plan.cellWidth = A / plan.columns;
  }
  plan.rows = in.driveCount > 0 ? (in.driveCount + plan.columns - 1) / plan.columns : 1;

  int groupHeight, tabsY;
  if (in.dropDown) {
    groupHeight = 46;
    tabsY = 56;
    plan.contentTop = 88;
  } else {
    groupHeight = 24 * plan.rows + 30;
    tabsY = 24 * plan.rows + 40;
    plan.contentTop = 24 * plan.rows + 72;
  }
  plan.group = {8, 4, G, groupHeight};
  if (in.dropDown) {
    plan.driveButton = {24, 18, 150, 26};
    plan.driveCountLabel = {182, 18, atLeast(G - 198, 100), 26};
  } else {
    for (int n = 0; n < in.driveCount && n < MAX_DRIVES; n++) {
      int c = n % plan.columns, r = n / plan.columns;
      plan.driveCheck[n] = {24 + plan.cellWidth * c, 26 + 24 * r, 118, 22};
      plan.driveInfo[n] = {148 + plan.cellWidth * c, 26 + 24 * r, atLeast(plan.cellWidth - 130, 60), 22};
    }
  }
  plan.tabs = {8, tabsY, G, 28};
  const int T = plan.contentTop;
  Box* p = plan.page;

  // Search page
  for (int i = 0; i < 4; i++) p[SLOT_SHOW_SIZE + i] = {12 + 104 * i, T, 100, 22};
  const int E = atLeast(W - 394, 160);
  const int rowY = T + 32;
  p[SLOT_SEARCH_LABEL] = {12, rowY, 84, 28};
  p[SLOT_SEARCH_BOX] = {104, rowY, E, 28};
  p[SLOT_SEARCH_BUTTON] = {E + 112, rowY, 72, 28};
  p[SLOT_SEARCH_CLEAR] = {E + 192, rowY, 72, 28};
  p[SLOT_SEARCH_MARK] = {E + 272, rowY, 110, 28};
  p[SLOT_SEARCH_LIST] = {12, T + 68, W - 24, atLeast(R - T - 76, 120)};
  p[SLOT_REBUILD] = {12, R, 110, 30};
  p[SLOT_INDEX_STATUS] = {132, R, W - 144, 30};

  // Scan page
  p[SLOT_SCAN_DIR_LABEL] = {12, T, 70, 28};
  p[SLOT_SCAN_DIR] = {82, T, atLeast(W - 388, 120), 28};
  p[SLOT_SCAN_BROWSE] = {W - 298, T, 66, 28};
  p[SLOT_SCAN_START] = {W - 224, T, 84, 28};
  p[SLOT_SCAN_STOP] = {W - 132, T, 56, 28};
  p[SLOT_SCAN_CLEAR] = {W - 68, T, 56, 28};
  const int secondY = T + 38;
  p[SLOT_SCAN_MODE_LABEL] = {12, secondY, 40, 28};
  p[SLOT_SCAN_MODE] = {52, secondY, 150, 200};  // height includes the drop-down part
  p[SLOT_SCAN_SIZE_LABEL] = {220, secondY, 40, 28};
  p[SLOT_SCAN_MIN_SIZE] = {260, T + 37, 80, 26};
  p[SLOT_SCAN_TILDE] = {342, secondY, 16, 28};
  p[SLOT_SCAN_MAX_SIZE] = {362, T + 37, 80, 26};
  p[SLOT_SCAN_UNIT] = {448, secondY, 70, 200};
  p[SLOT_SCAN_MARK] = {540, secondY, 130, 28};
  p[SLOT_SCAN_LIST] = {12, T + 76, W - 24, atLeast(B - T - 84, 120)};

  // To-do page: the buttons run left to right, the count label takes the rest.
  p[SLOT_TODO_LIST] = {12, T + 4, W - 24, atLeast(R - T - 12, 120)};
  static const int buttonWidths[TODO_BUTTON_COUNT] = {96, 96, 80, 96, 96, 120};
  int x = 12;
  for (int i = 0; i < TODO_BUTTON_COUNT; i++) {
    if (!in.todoButtonPresent[i]) continue;
    p[SLOT_TODO_COPY + i] = {x, R, buttonWidths[i], 30};
    x += buttonWidths[i] + 8;
  }
  p[SLOT_TODO_COUNT] = {x, R, W - x - 12, 30};

  // About page: two equal text columns, then version, button and checksum rows.
  const int K = W > 383 ? W / 2 - 32 : 160;
  const int P = atLeast(B - 108 - T - 6, 120);
  p[SLOT_USAGE_TEXT] = {24, T, K, P};
  p[SLOT_CHANGE_LOG] = {K + 40, T, K, P};
  p[SLOT_VERSION_LINE] = {24, B - 108, W - 48, 28};
  p[SLOT_UPDATE_BUTTON] = {24, B - 78, 120, 32};
  p[SLOT_MD5_LINE] = {24, B - 38, W - 48, 28};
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
