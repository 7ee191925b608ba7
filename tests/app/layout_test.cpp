/*
 * Checks the window layout at two levels. The plain tests feed made-up client sizes, drive counts
 * and modes to computeLayout and compare the returned boxes with pixel values worked out by hand.
 * The fixture tests start a real window, resize, minimise and restore it, and compare its controls
 * with a plan computed afresh from the window's current client area and status bar. Those tests
 * share the program's globals, such as driveTable, pageControls and contentTop, and must pump
 * messages after each size change before they measure anything.
 */
#include "app/layout.h"

#include <gtest/gtest.h>

#include "app/controls.h"
#include "app/ids.h"
#include "app/shared_state.h"
#include "drives/drive_table.h"
#include "tests/support/shell_session.h"

namespace {

// Every plan here starts from a 22-pixel status bar and 96 dpi, so the expected pixels below hold
// only for those two values.
LayoutInput inputFor(int width, int height, int drives, bool dropDown) {
  LayoutInput input{};
  input.clientWidth = width;
  input.clientHeight = height;
  input.statusHeight = 22;
  input.dpi = 96;
  input.driveCount = drives;
  input.dropDown = dropDown;
  // The value-initialised input has every flag false. The loop variable must be a reference, or
  // only copies would be set and the to-do row would be planned without its buttons.
  for (bool& present : input.todoButtonPresent) present = true;
  return input;
}

// EXPECT rather than ASSERT, so one wrong box reports all four of its numbers. The text in what
// tells the boxes apart, because a failure is reported at a line in this helper.
void expectBox(const Box& actual, Box expected, const char* what) {
  EXPECT_EQ(actual.x, expected.x) << what;
  EXPECT_EQ(actual.y, expected.y) << what;
  EXPECT_EQ(actual.width, expected.width) << what;
  EXPECT_EQ(actual.height, expected.height) << what;
}

// The rows are filled by position, and the four ints in the middle would swap without a compile
// error, so keep the field order and the table in step.
struct GridCase {
  const char* name;
  int width;
  int drives;
  bool dropDown;
  int columns, cellWidth, rows, contentTop;
  Box group, tabs;
};

// The expected numbers follow from width - 48 usable pixels, one column per full 400, held between
// 1 and 4. At 1247 that is 1199, so two columns of 599; at 1248 it is 1200, so three of 400. Three
// drives in two columns take 2 rows, the group is 30 + 24 * 2 = 78 high, and the content starts at
// 120. Zero drives still take one row, and drop-down mode keeps 46 and 88 whatever the row count.
TEST(ComputeLayout, DriveGridAndHeightsFollowWidthCountAndMode) {
  const GridCase cases[] = {
      {"narrower than a 200-pixel group", 150, 0, false, 1, 200, 1, 96, {8, 4, 200, 54}, {8, 64, 200, 28}},
      {"below 248 wide", 230, 1, false, 1, 200, 1, 96, {8, 4, 214, 54}, {8, 64, 214, 28}},
      {"one column of the usable width", 300, 6, false, 1, 252, 6, 216, {8, 4, 284, 174}, {8, 184, 284, 28}},
      {"847 wide: still one column", 847, 2, false, 1, 799, 2, 120, {8, 4, 831, 78}, {8, 88, 831, 28}},
      {"848 wide: two columns", 848, 2, false, 2, 400, 1, 96, {8, 4, 832, 54}, {8, 64, 832, 28}},
      {"1247 wide: two columns, three drives", 1247, 3, false, 2, 599, 2, 120, {8, 4, 1231, 78}, {8, 88, 1231, 28}},
      {"1248 wide: three columns", 1248, 3, false, 3, 400, 1, 96, {8, 4, 1232, 54}, {8, 64, 1232, 28}},
      {"1647 wide: three columns, five drives", 1647, 5, false, 3, 533, 2, 120, {8, 4, 1631, 78}, {8, 88, 1631, 28}},
      {"1648 wide: four columns, five drives in two rows", 1648, 5, false, 4, 400, 2, 120, {8, 4, 1632, 78}, {8, 88, 1632, 28}},
      {"very wide: never more than four columns", 3000, 4, false, 4, 738, 1, 96, {8, 4, 2984, 54}, {8, 64, 2984, 28}},
      {"drop-down mode: fixed height", 1000, 7, true, 2, 476, 4, 88, {8, 4, 984, 46}, {8, 56, 984, 28}},
      {"drop-down mode with 26 drives", 1000, 26, true, 2, 476, 13, 88, {8, 4, 984, 46}, {8, 56, 984, 28}},
  };
  for (const GridCase& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutPlan plan = computeLayout(inputFor(c.width, 700, c.drives, c.dropDown));
    EXPECT_EQ(plan.columns, c.columns);
    EXPECT_EQ(plan.cellWidth, c.cellWidth);
    EXPECT_EQ(plan.rows, c.rows);
    EXPECT_EQ(plan.contentTop, c.contentTop);
    expectBox(plan.group, c.group, "group box");
    expectBox(plan.tabs, c.tabs, "tab strip");
  }
}

// With four columns of 400, drive 3 starts at 24 + 3 * 400 = 1224, and drive 4 wraps to the left
// edge one 24-pixel row lower. A label starts 124 pixels into its cell and is 130 narrower than
// it, so 400 gives 270.
TEST(ComputeLayout, DriveCellsRunAcrossThenDown) {
  LayoutPlan plan = computeLayout(inputFor(1648, 700, 5, false));
  expectBox(plan.driveCheck[0], {24, 26, 118, 22}, "drive 0 box");
  expectBox(plan.driveInfo[0], {148, 26, 270, 22}, "drive 0 label");
  expectBox(plan.driveCheck[3], {1224, 26, 118, 22}, "drive 3 box");
  expectBox(plan.driveCheck[4], {24, 50, 118, 22}, "drive 4 box, second row");
  expectBox(plan.driveInfo[4], {148, 50, 270, 22}, "drive 4 label, second row");

  // A one-column grid narrower than 190 still gives each label 60 pixels.
  LayoutPlan narrow = computeLayout(inputFor(230, 700, 1, false));
  expectBox(narrow.driveInfo[0], {148, 26, 70, 22}, "narrow label");
  LayoutPlan tiny = computeLayout(inputFor(150, 700, 1, false));
  expectBox(tiny.driveInfo[0], {148, 26, 70, 22}, "tiny label");
}

TEST(ComputeLayout, DropDownModeShowsButtonAndCountLabel) {
  LayoutPlan plan = computeLayout(inputFor(1000, 700, 9, true));
  expectBox(plan.driveButton, {24, 18, 150, 26}, "menu button");
  // The label begins 8 pixels after the button, at 24 + 150 + 8 = 182, and ends 32 short of the
  // client edge: 1000 - 32 - 182 = 786. At 250 wide the same sum gives 36, so the 100-pixel
  // minimum applies.
  expectBox(plan.driveCountLabel, {182, 18, 786, 26}, "count label");
  LayoutPlan narrow = computeLayout(inputFor(250, 700, 9, true));
  expectBox(narrow.driveCountLabel, {182, 18, 100, 26}, "count label keeps 100 pixels");
}

TEST(ComputeLayout, PagesAtNormalSize) {
  // 924 x 680 client with 2 drives in two columns: contentTop 96, B 658, R 612.
  LayoutPlan plan = computeLayout(inputFor(924, 680, 2, false));
  // All pages share one array and one content area, so boxes of different pages overlap on
  // purpose. B is the client height less the status bar, 680 - 22 = 658, and R, the top of the
  // bottom button row, is 46 above it.
  const Box* p = plan.page;
  expectBox(p[SLOT_SHOW_SIZE], {12, 96, 100, 22}, "240");
  expectBox(p[SLOT_SHOW_ATTRIBUTES], {324, 96, 100, 22}, "243");
  expectBox(p[SLOT_SEARCH_LABEL], {12, 128, 84, 28}, "261");
  // The search box takes what the fixed controls leave, 924 - 394 = 530, so that the last control
  // of the row ends at 912, 12 pixels from the edge.
  expectBox(p[SLOT_SEARCH_BOX], {104, 128, 530, 28}, "250");
  expectBox(p[SLOT_SEARCH_BUTTON], {642, 128, 72, 28}, "251");
  expectBox(p[SLOT_SEARCH_CLEAR], {722, 128, 72, 28}, "252");
  expectBox(p[SLOT_SEARCH_MARK], {802, 128, 110, 28}, "262");
  // The list fills the space down to 8 pixels above the button row: 612 - 8 - 164 = 440.
  expectBox(p[SLOT_SEARCH_LIST], {12, 164, 900, 440}, "260");
  expectBox(p[SLOT_REBUILD], {12, 612, 110, 30}, "253");
  expectBox(p[SLOT_INDEX_STATUS], {132, 612, 780, 30}, "254");

  expectBox(p[SLOT_SCAN_DIR_LABEL], {12, 96, 70, 28}, "scan label");
  expectBox(p[SLOT_SCAN_DIR], {82, 96, 536, 28}, "300");
  expectBox(p[SLOT_SCAN_BROWSE], {626, 96, 66, 28}, "301");
  expectBox(p[SLOT_SCAN_START], {700, 96, 84, 28}, "302");
  expectBox(p[SLOT_SCAN_STOP], {792, 96, 56, 28}, "311");
  expectBox(p[SLOT_SCAN_CLEAR], {856, 96, 56, 28}, "312");
  expectBox(p[SLOT_SCAN_MODE_LABEL], {12, 134, 40, 28}, "mode label");
  // The 200 is the height given to a drop-down list box, which includes its opened list, not the
  // height of the closed control.
  expectBox(p[SLOT_SCAN_MODE], {52, 134, 150, 200}, "303");
  expectBox(p[SLOT_SCAN_SIZE_LABEL], {220, 134, 40, 28}, "size label");
  expectBox(p[SLOT_SCAN_MIN_SIZE], {260, 133, 80, 26}, "304");
  expectBox(p[SLOT_SCAN_TILDE], {342, 134, 16, 28}, "~");
  expectBox(p[SLOT_SCAN_MAX_SIZE], {362, 133, 80, 26}, "305");
  expectBox(p[SLOT_SCAN_UNIT], {448, 134, 70, 200}, "306");
  expectBox(p[SLOT_SCAN_MARK], {540, 134, 130, 28}, "313");
  // No button row lies below this list, so it runs to 8 pixels above the status bar: 658 - 8 - 172
  // = 478.
  expectBox(p[SLOT_SCAN_LIST], {12, 172, 900, 478}, "310");

  expectBox(p[SLOT_TODO_LIST], {12, 100, 900, 504}, "320");
  expectBox(p[SLOT_TODO_COPY], {12, 612, 96, 30}, "321");
  expectBox(p[SLOT_TODO_MOVE], {116, 612, 96, 30}, "322");
  expectBox(p[SLOT_TODO_DELETE], {220, 612, 80, 30}, "323");
  expectBox(p[SLOT_TODO_REMOVE], {308, 612, 96, 30}, "324");
  expectBox(p[SLOT_TODO_EMPTY], {412, 612, 96, 30}, "325");
  expectBox(p[SLOT_TODO_TOGGLE_ALL], {516, 612, 120, 30}, "326");
  expectBox(p[SLOT_TODO_COUNT], {644, 612, 268, 30}, "327");

  // The two texts split 924 - 64 = 860 into 430 each with a 16-pixel gap, and stop at 544 to leave
  // room for the three lines below.
  expectBox(p[SLOT_USAGE_TEXT], {24, 96, 430, 448}, "400");
  expectBox(p[SLOT_CHANGE_LOG], {470, 96, 430, 448}, "404");
  expectBox(p[SLOT_VERSION_LINE], {24, 550, 876, 28}, "402");
  expectBox(p[SLOT_UPDATE_BUTTON], {24, 580, 120, 32}, "403");
  expectBox(p[SLOT_MD5_LINE], {24, 620, 876, 28}, "401");
}

TEST(ComputeLayout, NarrowWindowKeepsMinimumSizes) {
  // 400 x 300: every list keeps 120 pixels of height, the search box 160 of width.
  LayoutPlan plan = computeLayout(inputFor(400, 300, 1, false));
  const Box* p = plan.page;
  // 400 - 394 would leave 6 pixels, so the minimum of 160 applies and the button follows at 104 +
  // 160 + 8 = 272, pushed right rather than overlapped.
  EXPECT_EQ(p[SLOT_SEARCH_BOX].width, 160);
  EXPECT_EQ(p[SLOT_SEARCH_BUTTON].x, 272);
  EXPECT_EQ(p[SLOT_SEARCH_LIST].height, 120);
  EXPECT_EQ(p[SLOT_SCAN_LIST].height, 120);
  // Still above the minimum: R is 300 - 22 - 46 = 232, and 232 - 8 - 100 = 124. The 200-pixel
  // height below brings the sum to 24, and there the 120 takes over.
  EXPECT_EQ(p[SLOT_TODO_LIST].height, 124);
  EXPECT_EQ(p[SLOT_SCAN_DIR].width, 120);
  EXPECT_EQ(p[SLOT_USAGE_TEXT].height, 120);
  EXPECT_EQ(p[SLOT_USAGE_TEXT].width, 168);

  LayoutPlan tiny = computeLayout(inputFor(300, 200, 1, false));
  EXPECT_EQ(tiny.page[SLOT_TODO_LIST].height, 120);
  EXPECT_EQ(tiny.page[SLOT_USAGE_TEXT].width, 160) << "383 wide or less: fixed 160";
  EXPECT_EQ(tiny.page[SLOT_CHANGE_LOG].x, 200);
}

TEST(ComputeLayout, MissingToDoButtonTakesNoRoom) {
  LayoutInput input = inputFor(924, 680, 2, false);
  input.todoButtonPresent[2] = false;  // 323 删除
  LayoutPlan plan = computeLayout(input);
  expectBox(plan.page[SLOT_TODO_MOVE], {116, 612, 96, 30}, "322");
  // The missing button frees its 80 pixels and the gap of 8, so later buttons shift from 308 to
  // 220. The count label starts 88 further left and grows by 88, keeping its right edge at 912.
  expectBox(plan.page[SLOT_TODO_REMOVE], {220, 612, 96, 30}, "324 moves left");
  expectBox(plan.page[SLOT_TODO_COUNT], {556, 612, 356, 30}, "327");
}

// The real window: layoutWindow applies the plan to the controls, on creation and on
// every resize, and leaves everything alone while minimised.
class LayoutWindowTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so each one gets its own session. Check
  // started() before using the window.
  ShellSession shell;

  void resizeClient(int width, int height) {
    // SetWindowPos takes the outer size, so the frame is added to the wanted client size first.
    // The style passed here has to match the window's, and FALSE means no menu bar.
    RECT outer{0, 0, width, height};
    AdjustWindowRectEx(&outer, WS_OVERLAPPEDWINDOW, FALSE, 0);
    SetWindowPos(shell.window(), nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOZORDER | SWP_NOMOVE);
    pumpFor(50);
  }

  // Reads the client size and bar height from the live window, so the comparison does not depend
  // on the system's bar height. The dpi stays at the 96 set by inputFor.
  LayoutPlan expectedPlan() {
    RECT client;
    GetClientRect(shell.window(), &client);
    RECT bar;
    GetWindowRect(shell.control(ID_STATUS_BAR), &bar);
    LayoutInput input = inputFor(client.right, client.bottom, driveTable.driveCount, dropDownMode);
    input.statusHeight = bar.bottom - bar.top;
    return computeLayout(input);
  }

  static void expectPlaced(HWND control, const Box& box, const char* what) {
    // A failed ASSERT leaves only this function, so a missing control is reported and the caller
    // goes on to the next one.
    ASSERT_NE(control, nullptr) << what;
    RECT r = childRect(control);
    EXPECT_EQ(r.left, box.x) << what;
    EXPECT_EQ(r.top, box.y) << what;
    EXPECT_EQ(r.right - r.left, box.width) << what;
    // A drop-down list box keeps its own height for the closed part.
    if (control != pageControls[SLOT_SCAN_MODE] && control != pageControls[SLOT_SCAN_UNIT]) {
      EXPECT_EQ(r.bottom - r.top, box.height) << what;
    }
  }

  void expectEveryControlPlaced() {
    LayoutPlan plan = expectedPlan();
    expectPlaced(shell.control(ID_DRIVE_GROUP), plan.group, "group box");
    expectPlaced(shell.control(ID_TABS), plan.tabs, "tab strip");
    for (int n = 0; n < driveTable.driveCount; n++) {
      expectPlaced(driveTable.drives[n].checkBox, plan.driveCheck[n], "drive box");
      expectPlaced(driveTable.drives[n].infoLabel, plan.driveInfo[n], "drive label");
    }
    for (int slot = 0; slot < SLOT_COUNT; slot++) {
      SCOPED_TRACE(slot);
      expectPlaced(pageControls[slot], plan.page[slot], "page control");
    }
    EXPECT_EQ(contentTop, plan.contentTop);
  }
};

TEST_F(LayoutWindowTest, PlacesEveryControlAtCreationAndOnResize) {
  ASSERT_TRUE(shell.started());
  ASSERT_FALSE(dropDownMode) << "the test prefix has fewer than seven drives";
  expectEveryControlPlaced();
  // The widths give three, four and two columns, so every resize regroups the drive grid as well
  // as stretching the pages.
  const int sizes[][2] = {{1300, 700}, {1700, 900}, {850, 560}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(size[0]);
    resizeClient(size[0], size[1]);
    RECT client;
    GetClientRect(shell.window(), &client);
    // Stops here if the window did not take the requested width, since the intended column count
    // would then not be tested.
    ASSERT_EQ(client.right, size[0]);
    expectEveryControlPlaced();
    // Status bar docked at the bottom, across the whole width.
    RECT bar = childRect(shell.control(ID_STATUS_BAR));
    EXPECT_EQ(bar.bottom, client.bottom);
    EXPECT_EQ(bar.right - bar.left, client.right);
  }
}

TEST_F(LayoutWindowTest, MinimisedMovesNothingAndRestoreBringsAllBack) {
  ASSERT_TRUE(shell.started());
  resizeClient(1300, 700);
  HWND list = pageControls[SLOT_SEARCH_LIST];
  const RECT before = childRect(list);
  const int topBefore = contentTop;

  ShowWindow(shell.window(), SW_MINIMIZE);
  // The wait gives up after 2000 ms, so the ASSERT that follows is what catches a window that
  // never minimised.
  pumpUntil([&] { return IsIconic(shell.window()) != 0; }, 2000);
  ASSERT_TRUE(IsIconic(shell.window()));
  pumpFor(50);
  const RECT minimised = childRect(list);
  // A layout run for the tiny client area of a minimised window would shrink this list to its
  // minimum size, which makes it a good witness.
  EXPECT_TRUE(EqualRect(&before, &minimised));
  EXPECT_EQ(contentTop, topBefore);

  ShowWindow(shell.window(), SW_RESTORE);
  pumpUntil([&] { return !IsIconic(shell.window()); }, 2000);
  pumpFor(50);
  const RECT after = childRect(list);
  EXPECT_TRUE(EqualRect(&before, &after));
  expectEveryControlPlaced();
}

TEST_F(LayoutWindowTest, RefusesToBecomeSmallerThan800By580) {
  ASSERT_TRUE(shell.started());
  // Zeroed first, so the limits read back can only come from the window's answer to the message.
  MINMAXINFO limits{};
  SendMessageW(shell.window(), WM_GETMINMAXINFO, 0, (LPARAM)&limits);
  EXPECT_EQ(limits.ptMinTrackSize.x, 800);
  EXPECT_EQ(limits.ptMinTrackSize.y, 580);

  // Asks for less than the limit in both directions; the limits count the outer window, frame
  // included, so GetWindowRect is the right measure.
  SetWindowPos(shell.window(), nullptr, 0, 0, 500, 400, SWP_NOZORDER | SWP_NOMOVE);
  pumpFor(50);
  RECT outer;
  GetWindowRect(shell.window(), &outer);
  EXPECT_EQ(outer.right - outer.left, 800);
  EXPECT_EQ(outer.bottom - outer.top, 580);
}

}  // namespace
