// The window at 96, 120, 144 and 192 DPI: every length of the layout, the fonts, the list
// columns and the status bar's parts follow the DPI, and every text still fits. Wine has
// one screen, so a change of DPI is sent to the window as Windows sends it when the window
// moves to a screen of another scale. CTest also runs these tests in a prefix whose screen
// is at 144 DPI (TAMLO_SCREEN_DPI), where the window starts at that DPI, and in one of seven
// drives, where the drive area is in drop-down mode.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "app/controls.h"
#include "app/dpi.h"
#include "app/fonts.h"
#include "app/ids.h"
#include "app/layout.h"
#include "app/shared_state.h"
#include "app/status_line.h"
#include "app/test_hooks.h"
#include "app/window_icons.h"
#include "drives/drive_table.h"
#include "tests/support/screen_scale.h"
#include "tests/support/shell_session.h"
#include "tests/support/todo_fixture.h"
#include "tests/support/wide_text.h"

namespace {

const int DPIS[] = {96, 120, 144, 192};

LayoutInput inputFor(int width, int height, int statusHeight, int dpi, int drives, bool dropDown) {
  LayoutInput input{};
  input.clientWidth = width;
  input.clientHeight = height;
  input.statusHeight = statusHeight;
  input.dpi = dpi;
  input.driveCount = drives;
  input.dropDown = dropDown;
  for (bool& present : input.todoButtonPresent) present = true;
  return input;
}

// The rounding of the lengths, of the logical client size and of the expected box, each at
// most half a pixel at 96 DPI scaled up, adds up to this much.
int tolerance(int dpi) { return dpi == 96 ? 0 : 2 + dpi / 96; }

struct NamedBox {
  std::string name;
  Box box;
};

// Every box of a plan, named, in one list.
std::vector<NamedBox> boxesOf(const LayoutPlan& plan, int drives, bool dropDown) {
  std::vector<NamedBox> boxes = {{"group box", plan.group}, {"tab strip", plan.tabs}};
  if (dropDown) {
    boxes.push_back({"menu button", plan.driveButton});
    boxes.push_back({"count label", plan.driveCountLabel});
  }
  for (int n = 0; n < drives && !dropDown; n++) {
    boxes.push_back({"drive box " + std::to_string(n), plan.driveCheck[n]});
    boxes.push_back({"drive label " + std::to_string(n), plan.driveInfo[n]});
  }
  for (int slot = 0; slot < SLOT_COUNT; slot++)
    boxes.push_back({"slot " + std::to_string(slot), plan.page[slot]});
  return boxes;
}

void expectNear(const Box& actual, const Box& logical, int dpi, const std::string& what) {
  const int slack = tolerance(dpi);
  EXPECT_NEAR(actual.x, at(logical.x, dpi), slack) << what << " x";
  EXPECT_NEAR(actual.y, at(logical.y, dpi), slack) << what << " y";
  EXPECT_NEAR(actual.width, at(logical.width, dpi), slack) << what << " width";
  EXPECT_NEAR(actual.height, at(logical.height, dpi), slack) << what << " height";
}

TEST(ComputeLayoutAtDpi, EveryBoxIsThe96DpiLayoutOfTheSameLogicalSizeScaled) {
  struct Case {
    const char* name;
    int width, height;  // logical client size, in 96-DPI pixels
    int drives;
    bool dropDown;
  } const cases[] = {
      {"the first window, two drives in two columns", 924, 680, 2, false},
      {"three columns, five drives in two rows", 1300, 760, 5, false},
      {"one column", 820, 560, 3, false},
      {"drop-down mode", 1000, 700, 9, true},
  };
  for (int dpi : {120, 144, 192}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(dpi) + " DPI");
      const LayoutPlan logical = computeLayout(inputFor(c.width, c.height, 22, 96, c.drives, c.dropDown));
      const LayoutPlan plan = computeLayout(
          inputFor(at(c.width, dpi), at(c.height, dpi), at(22, dpi), dpi, c.drives, c.dropDown));
      EXPECT_EQ(plan.columns, logical.columns);
      EXPECT_EQ(plan.rows, logical.rows);
      EXPECT_NEAR(plan.contentTop, at(logical.contentTop, dpi), tolerance(dpi));
      const std::vector<NamedBox> expected = boxesOf(logical, c.drives, c.dropDown);
      const std::vector<NamedBox> actual = boxesOf(plan, c.drives, c.dropDown);
      for (size_t i = 0; i < expected.size(); i++) expectNear(actual[i].box, expected[i].box, dpi, expected[i].name);
    }
  }
}

TEST(ComputeLayoutAtDpi, At144DpiTheFirstWindowIsOneAndAHalfTimesAsLarge) {
  // 924 x 680 at 96 DPI is 1386 x 1020 at 144, with a status bar of 33.
  const LayoutPlan plan = computeLayout(inputFor(1386, 1020, 33, 144, 2, false));
  EXPECT_EQ(plan.columns, 2);
  EXPECT_EQ(plan.contentTop, 144);
  const struct {
    const char* name;
    Box actual, expected;
  } rows[] = {
      {"group box", plan.group, {12, 6, 1362, 81}},
      {"tab strip", plan.tabs, {12, 96, 1362, 42}},
      {"drive 1 box", plan.driveCheck[1], {693, 39, 177, 33}},
      {"261", plan.page[SLOT_SEARCH_LABEL], {18, 192, 126, 42}},
      {"250", plan.page[SLOT_SEARCH_BOX], {156, 192, 795, 42}},
      {"262", plan.page[SLOT_SEARCH_MARK], {1203, 192, 165, 42}},
      {"260", plan.page[SLOT_SEARCH_LIST], {18, 246, 1350, 660}},
      {"313", plan.page[SLOT_SCAN_MARK], {810, 201, 195, 42}},
      {"326", plan.page[SLOT_TODO_TOGGLE_ALL], {774, 918, 180, 45}},
      {"327", plan.page[SLOT_TODO_COUNT], {966, 918, 402, 45}},
      {"403", plan.page[SLOT_UPDATE_BUTTON], {36, 870, 180, 48}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.actual.x, row.expected.x);
    EXPECT_EQ(row.actual.y, row.expected.y);
    EXPECT_EQ(row.actual.width, row.expected.width);
    EXPECT_EQ(row.actual.height, row.expected.height);
  }
}

// The manifest the executables carry: per-monitor aware (version 2 where Windows knows
// it), and "true/pm" for Windows 8.1 and 7. Wine 8 reports a process per-monitor aware
// with or without it, so the declaration itself is read.
TEST(Manifest, DeclaresPerMonitorDpiAwareness) {
  HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(found, nullptr);
  const char* bytes = (const char*)LockResource(LoadResource(nullptr, found));
  ASSERT_NE(bytes, nullptr);
  const std::string manifest(bytes, SizeofResource(nullptr, found));
  EXPECT_NE(manifest.find("<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">"
                          "PerMonitorV2, PerMonitor</dpiAwareness>"),
            std::string::npos);
  EXPECT_NE(manifest.find("<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">"
                          "true/pm</dpiAware>"),
            std::string::npos);
}

HFONT fontOf(HWND window) { return (HFONT)SendMessageW(window, WM_GETFONT, 0, 0); }

// Which of the four fonts a window holds: 0 to 3, or -1 for none of them.
int fontIndex(HWND window) {
  const HFONT font = fontOf(window);
  const HFONT fonts[] = {uiFont, strongFont, readingFont, timingFont};
  for (int i = 0; i < 4; i++)
    if (font && font == fonts[i]) return i;
  return -1;
}

BOOL CALLBACK collectChild(HWND child, LPARAM list) {
  ((std::vector<HWND>*)list)->push_back(child);
  return TRUE;
}

std::vector<HWND> descendantsOf(HWND window) {
  std::vector<HWND> children;
  EnumChildWindows(window, collectChild, (LPARAM)&children);
  return children;
}

std::wstring classOf(HWND window) {
  wchar_t name[64] = L"";
  GetClassNameW(window, name, 64);
  return name;
}

std::string describe(HWND window) {
  return narrow(classOf(window)) + " " + std::to_string(GetDlgCtrlID(window)) + " " +
         testing::PrintToString(narrow(windowText(window)));
}

// Width of one line of text in a font.
int textWidth(HWND window, HFONT font, const std::wstring& text) {
  HDC dc = GetDC(window);
  HGDIOBJ old = SelectObject(dc, font ? (HGDIOBJ)font : GetStockObject(SYSTEM_FONT));
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), (int)text.size(), &size);
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  return size.cx;
}

// The icon Windows shows for the window: the one it was given, or else its class's.
HICON shownIcon(HWND window, bool large) {
  HICON given = (HICON)SendMessageW(window, WM_GETICON, large ? ICON_BIG : ICON_SMALL, 0);
  return given ? given : (HICON)GetClassLongPtrW(window, large ? GCLP_HICON : GCLP_HICONSM);
}

// Widths at 96 DPI of the columns of the three lists as the window makes them; the created
// and attribute columns of the search list start hidden, as do the scan list's.
const struct ListColumns {
  int id;
  const char* name;
  std::vector<int> widths;
} LIST_COLUMNS[] = {
    {ID_SEARCH_LIST, "search list", {52, 220, 300, 100, 150, 0, 0}},
    {ID_SCAN_LIST, "scan list", {52, 220, 300, 100, 150, 0, 0}},
    {ID_TODO_LIST, "to-do list", {240, 320, 100, 150, 120}},
};

// The first tab's left edge: Wine's tab control sets the strip's first tab 2 pixels in, at
// every DPI.
constexpr LONG FIRST_TAB_LEFT = 2;

// The height of one line of text in a font.
int lineHeight(HWND window, HFONT font) {
  HDC dc = GetDC(window);
  HGDIOBJ old = SelectObject(dc, font ? (HGDIOBJ)font : GetStockObject(SYSTEM_FONT));
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  return metrics.tmHeight;
}

// Every column of every list and every tab exactly as large as its 96-DPI size at `dpi`.
void expectColumnsAndTabsAt(int dpi) {
  for (const ListColumns& list : LIST_COLUMNS) {
    HWND view = GetDlgItem(mainWindow, list.id);
    ASSERT_NE(view, nullptr) << list.name;
    HWND header = (HWND)SendMessageW(view, LVM_GETHEADER, 0, 0);
    ASSERT_EQ(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0), (LRESULT)list.widths.size()) << list.name;
    for (size_t column = 0; column < list.widths.size(); column++)
      EXPECT_EQ(SendMessageW(view, LVM_GETCOLUMNWIDTH, column, 0), at(list.widths[column], dpi))
          << list.name << " column " << column;
  }
  HWND tabs = GetDlgItem(mainWindow, ID_TABS);
  ASSERT_EQ(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 4);
  RECT strip{}, first{};
  GetClientRect(tabs, &strip);
  SendMessageW(tabs, TCM_GETITEMRECT, 0, (LPARAM)&first);
  const int textHeight = lineHeight(tabs, (HFONT)SendMessageW(tabs, WM_GETFONT, 0, 0));
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE("tab " + std::to_string(i));
    RECT tab{};
    ASSERT_TRUE(SendMessageW(tabs, TCM_GETITEMRECT, i, (LPARAM)&tab));
    EXPECT_EQ(tab.left, FIRST_TAB_LEFT + i * at(96, dpi));
    EXPECT_EQ(tab.right, FIRST_TAB_LEFT + (i + 1) * at(96, dpi));
    EXPECT_EQ(tab.top, first.top);
    EXPECT_EQ(tab.bottom, first.bottom);
  }
  // Each tab holds a line of its font and lies inside the strip.
  EXPECT_GE(first.bottom - first.top, textHeight);
  EXPECT_LE(first.bottom, strip.bottom);
}

// The rows of a to-do list: four files that every prefix holds.
std::vector<std::wstring> fourFiles() {
  const std::wstring folder = L"C:\\windows\\system32\\";
  return {folder + L"user32.dll", folder + L"kernel32.dll", folder + L"gdi32.dll", folder + L"shell32.dll"};
}

SIZE stateImageSize(HWND list) {
  SIZE size{};
  int width = 0, height = 0;
  if (ImageList_GetIconSize((HIMAGELIST)SendMessageW(list, LVM_GETIMAGELIST, LVSIL_STATE, 0), &width, &height))
    size = SIZE{width, height};
  return size;
}

// The first and the last x of a row's middle line that hit its check box.
std::pair<int, int> checkBoxColumns(HWND list, int item) {
  RECT row{};
  row.left = LVIR_BOUNDS;
  SendMessageW(list, LVM_GETITEMRECT, item, (LPARAM)&row);
  int first = -1, last = -1;
  for (int x = row.left; x < row.left + 100; x++) {
    LVHITTESTINFO hit{};
    hit.pt = POINT{x, (row.top + row.bottom) / 2};
    if (SendMessageW(list, LVM_HITTEST, 0, (LPARAM)&hit) == item && (hit.flags & LVHT_ONITEMSTATEICON)) {
      if (first < 0) first = x;
      last = x;
    }
  }
  return {first, last};
}

class DpiWindowTest : public ::testing::Test {
 protected:
  ShellSession shell;

  // The window as Windows leaves it after a move to a screen at `dpi`: WM_DPICHANGED with
  // the first window's size at that DPI, where the window is now. Returns that rectangle.
  RECT changeDpi(int dpi) { return changeWindowDpi(shell.window(), dpi, 940, 740); }
  // A change as a maximised window gets it: the suggested rectangle is the one it has.
  void changeDpiKeepingTheRectangle(int dpi) {
    RECT now{};
    GetWindowRect(shell.window(), &now);
    SendMessageW(shell.window(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), (LPARAM)&now);
    pumpFor(20);
  }

  // Every control where the 96-DPI layout of the client's logical size puts it, scaled.
  void expectLaidOutAt(int dpi) {
    RECT client{}, bar{};
    GetClientRect(shell.window(), &client);
    GetWindowRect(shell.control(ID_STATUS_BAR), &bar);
    const LayoutPlan logical = computeLayout(
        inputFor(MulDiv(client.right, 96, dpi), MulDiv(client.bottom, 96, dpi),
                 MulDiv(bar.bottom - bar.top, 96, dpi), 96, driveTable.driveCount, dropDownMode));
    std::vector<std::pair<HWND, NamedBox>> placed = {
        {shell.control(ID_DRIVE_GROUP), {"group box", logical.group}},
        {shell.control(ID_TABS), {"tab strip", logical.tabs}}};
    if (dropDownMode) {
      placed.push_back({shell.control(ID_DRIVE_MENU_BUTTON), {"menu button", logical.driveButton}});
      placed.push_back({shell.control(ID_DRIVE_COUNT_LABEL), {"count label", logical.driveCountLabel}});
    }
    for (int n = 0; n < driveTable.driveCount && !dropDownMode; n++) {
      placed.push_back({driveTable.drives[n].checkBox, {"drive box", logical.driveCheck[n]}});
      placed.push_back({driveTable.drives[n].infoLabel, {"drive label", logical.driveInfo[n]}});
    }
    for (int slot = 0; slot < SLOT_COUNT; slot++)
      placed.push_back({pageControls[slot], {"slot " + std::to_string(slot), logical.page[slot]}});
    for (const auto& [control, expected] : placed) {
      ASSERT_NE(control, nullptr) << expected.name;
      const RECT r = childRect(control);
      Box actual{r.left, r.top, r.right - r.left, r.bottom - r.top};
      // A drop-down list keeps the height of its closed part, which its font decides.
      if (control == pageControls[SLOT_SCAN_MODE] || control == pageControls[SLOT_SCAN_UNIT])
        actual.height = at(expected.box.height, dpi);
      expectNear(actual, expected.box, dpi, expected.name);
    }
    EXPECT_NEAR(contentTop, at(logical.contentTop, dpi), tolerance(dpi));
  }

  // One text, shown in `room` pixels of `window`, drawn in `font`.
  void expectFits(HWND window, HFONT font, const std::wstring& text, int room, const std::string& what) {
    const int needed = textWidth(window, font, text);
    EXPECT_LE(needed, room) << what << ": " << testing::PrintToString(narrow(text)) << " needs " << needed
                            << " pixels in " << room;
  }

  void expectEveryTextFits(int dpi) {
    for (HWND control : descendantsOf(shell.window())) {
      const std::wstring name = classOf(control);
      const std::wstring text = windowText(control);
      if (text.empty() || GetParent(control) != shell.window()) continue;
      // The menu button and the count label are laid out only in drop-down mode, the
      // drives' boxes and labels only in check-box mode.
      const int id = GetDlgCtrlID(control);
      const bool menuControl = id == ID_DRIVE_MENU_BUTTON || id == ID_DRIVE_COUNT_LABEL;
      const bool driveControl = (id >= ID_DRIVE_CHECK_FIRST && id <= ID_DRIVE_CHECK_LAST) ||
                                (id >= ID_DRIVE_INFO_FIRST && id <= ID_DRIVE_INFO_LAST);
      if (dropDownMode ? driveControl : menuControl) continue;
      RECT client{};
      GetClientRect(control, &client);
      const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
      int room = client.right;
      if (_wcsicmp(name.c_str(), L"Button") == 0) {
        const LONG_PTR type = style & BS_TYPEMASK;
        // The box of a check box and its gap; a push button's frame; a group box's
        // caption sits inside the frame's corners.
        if (type == BS_AUTOCHECKBOX || type == BS_CHECKBOX)
          room -= at(16, dpi);
        else
          room -= at(8, dpi);
      } else if (_wcsicmp(name.c_str(), L"Static") != 0) {
        continue;
      }
      expectFits(control, fontOf(control), text, room, describe(control));
    }

    HWND tabs = shell.control(ID_TABS);
    for (int i = 0; i < (int)SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0); i++) {
      RECT box{};
      SendMessageW(tabs, TCM_GETITEMRECT, i, (LPARAM)&box);
      expectFits(tabs, fontOf(tabs), tabText(tabs, i), box.right - box.left - at(8, dpi), "tab " + std::to_string(i));
    }

    for (int id : {ID_SEARCH_LIST, ID_SCAN_LIST, ID_TODO_LIST}) {
      HWND header = (HWND)SendMessageW(shell.control(id), LVM_GETHEADER, 0, 0);
      ASSERT_NE(header, nullptr) << id;
      for (int i = 0; i < (int)SendMessageW(header, HDM_GETITEMCOUNT, 0, 0); i++) {
        wchar_t text[32] = L"";
        HDITEMW item{};
        item.mask = HDI_TEXT | HDI_WIDTH;
        item.pszText = text;
        item.cchTextMax = 32;
        SendMessageW(header, HDM_GETITEMW, i, (LPARAM)&item);
        // A hidden column shows nothing.
        if (item.cxy == 0) continue;
        expectFits(header, fontOf(header), text, item.cxy - at(12, dpi),
                   "list " + std::to_string(id) + " column " + std::to_string(i));
      }
    }

    // The status bar's parts are painted by the window, inside 4-pixel margins.
    HWND bar = shell.control(ID_STATUS_BAR);
    RECT part0{}, part1{};
    SendMessageW(bar, SB_GETRECT, 0, (LPARAM)&part0);
    SendMessageW(bar, SB_GETRECT, 1, (LPARAM)&part1);
    const std::wstring timed = L"文件搜索: 123456 个结果（耗时 999 ms，索引共 1234567 条）";
    expectFits(bar, statusFontFor(0, timed.c_str()), timed, part0.right - part0.left - at(8, dpi), "status part 0");
    const std::wstring clock = L"当前时间: 2027-12-31 23:59:59";
    expectFits(bar, statusFontFor(1, clock.c_str()), clock, part1.right - part1.left - at(8, dpi), "status part 1");
  }
};

TEST_F(DpiWindowTest, StartsAtTheDpiOfItsScreen) {
  ASSERT_TRUE(shell.started());
  // The run of seven drives says so (TAMLO_DROP_DOWN), so that its drive area is the one
  // that the tests below measure.
  EXPECT_EQ(dropDownMode, getenv("TAMLO_DROP_DOWN") != nullptr);
  const int dpi = prefixDpi();
  LOGFONTW description{};
  ASSERT_TRUE(GetObjectW(uiFont, sizeof description, &description));
  EXPECT_EQ(description.lfHeight, -MulDiv(9, dpi, 72));
  RECT outer{};
  GetWindowRect(shell.window(), &outer);
  EXPECT_EQ(outer.right - outer.left, at(940, dpi));
  EXPECT_EQ(outer.bottom - outer.top, at(740, dpi));
  expectColumnsAndTabsAt(dpi);
  const SIZE large = iconSize(shownIcon(shell.window(), /*large=*/true));
  const SIZE small = iconSize(shownIcon(shell.window(), /*large=*/false));
  EXPECT_EQ(large.cx, at(32, dpi));
  EXPECT_EQ(large.cy, at(32, dpi));
  EXPECT_EQ(small.cx, at(16, dpi));
  EXPECT_EQ(small.cy, at(16, dpi));
  const SIZE boxes = stateImageSize(pageControls[SLOT_TODO_LIST]);
  EXPECT_EQ(boxes.cx, at(16, dpi)) << "the to-do list's check boxes";
  EXPECT_EQ(boxes.cy, at(16, dpi));
  int edges[2] = {};
  SendMessageW(shell.control(ID_STATUS_BAR), SB_GETPARTS, 2, (LPARAM)edges);
  EXPECT_EQ(edges[0], at(500, dpi));
  expectLaidOutAt(dpi);
}

TEST_F(DpiWindowTest, DpiChangeRemakesTheFontsMovesTheWindowAndLaysItOutAgain) {
  ASSERT_TRUE(shell.started());
  const int first = prefixDpi();
  const int other = first == 144 ? 96 : 144;
  const int points[] = {9, 10, 10, 9};
  for (int dpi : {other, first}) {
    SCOPED_TRACE("to " + std::to_string(dpi) + " DPI");
    const HFONT before[] = {uiFont, strongFont, readingFont, timingFont};
    std::vector<std::pair<HWND, int>> holders;
    for (HWND child : descendantsOf(shell.window()))
      if (fontIndex(child) >= 0) holders.push_back({child, fontIndex(child)});
    ASSERT_GT(holders.size(), (size_t)SLOT_COUNT);

    const RECT suggested = changeDpi(dpi);

    const HFONT after[] = {uiFont, strongFont, readingFont, timingFont};
    for (int i = 0; i < 4; i++) {
      SCOPED_TRACE("font " + std::to_string(i));
      ASSERT_NE(after[i], nullptr);
      EXPECT_NE(after[i], before[i]);
      EXPECT_EQ(GetObjectType(before[i]), 0u) << "the old font is deleted";
      LOGFONTW description{};
      ASSERT_TRUE(GetObjectW(after[i], sizeof description, &description));
      EXPECT_EQ(description.lfHeight, -MulDiv(points[i], dpi, 72));
    }
    for (const auto& [child, index] : holders)
      EXPECT_EQ(fontOf(child), after[index]) << describe(child);

    RECT outer{};
    GetWindowRect(shell.window(), &outer);
    EXPECT_TRUE(EqualRect(&outer, &suggested)) << "the window takes the suggested rectangle";
    expectLaidOutAt(dpi);

    expectColumnsAndTabsAt(dpi);
    int edges[2] = {};
    SendMessageW(shell.control(ID_STATUS_BAR), SB_GETPARTS, 2, (LPARAM)edges);
    EXPECT_EQ(edges[0], at(500, dpi));
    MINMAXINFO limits{};
    SendMessageW(shell.window(), WM_GETMINMAXINFO, 0, (LPARAM)&limits);
    EXPECT_EQ(limits.ptMinTrackSize.x, at(800, dpi));
    EXPECT_EQ(limits.ptMinTrackSize.y, at(580, dpi));
  }
}

TEST_F(DpiWindowTest, ToggledColumnsTakeTheirWidthAtTheWindowsDpi) {
  ASSERT_TRUE(shell.started());
  changeDpi(192);
  HWND search = pageControls[SLOT_SEARCH_LIST];
  pressButton(ID_SHOW_CREATED);
  EXPECT_EQ(SendMessageW(search, LVM_GETCOLUMNWIDTH, 5, 0), 300);
  EXPECT_EQ(SendMessageW(search, LVM_GETCOLUMNWIDTH, 3, 0), 200);
  pressButton(ID_SHOW_SIZE);
  EXPECT_EQ(SendMessageW(search, LVM_GETCOLUMNWIDTH, 3, 0), 0);
  // A width the user dragged keeps its size in 96-DPI pixels through a change.
  SendMessageW(search, LVM_SETCOLUMNWIDTH, 1, MAKELPARAM(500, 0));
  changeDpi(96);
  EXPECT_EQ(SendMessageW(search, LVM_GETCOLUMNWIDTH, 1, 0), 250);
  EXPECT_EQ(SendMessageW(search, LVM_GETCOLUMNWIDTH, 5, 0), 150);
  EXPECT_EQ(SendMessageW(search, LVM_GETCOLUMNWIDTH, 3, 0), 0);
}

// The first and last columns of a status part that the window painted with anything but
// the background, for a text in a part `width` wide.
std::pair<int, int> inkedColumns(HWND bar, const wchar_t* text, int width, int height) {
  setStatus(text);
  HDC screen = GetDC(bar);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  DRAWITEMSTRUCT item{};
  item.CtlType = ODT_STATIC;
  item.CtlID = ID_STATUS_BAR;
  item.hwndItem = bar;
  item.hDC = memory;
  item.rcItem = RECT{0, 0, width, height};
  SendMessageW(GetParent(bar), WM_DRAWITEM, ID_STATUS_BAR, (LPARAM)&item);
  const COLORREF background = GetPixel(memory, 0, 0);
  int first = width, last = -1;
  for (int x = 0; x < width; x++)
    for (int y = 0; y < height; y++)
      if (GetPixel(memory, x, y) != background) {
        if (x < first) first = x;
        last = x;
      }
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(bar, screen);
  return {first, last};
}

TEST_F(DpiWindowTest, StatusTextsKeepTheirMarginsAtEveryDpi) {
  ASSERT_TRUE(shell.started());
  HWND bar = shell.control(ID_STATUS_BAR);
  const std::wstring longText(200, L'宽');
  for (int dpi : DPIS) {
    SCOPED_TRACE(std::to_string(dpi) + " DPI");
    changeDpi(dpi);
    const int width = at(500, dpi), height = at(24, dpi);
    // Four pixels at 96 DPI on each side of the text, which ends in an ellipsis here.
    const auto [first, last] = inkedColumns(bar, longText.c_str(), width, height);
    EXPECT_GE(first, at(4, dpi));
    EXPECT_LT(last, width - at(4, dpi));
    EXPECT_GT(last, width - at(24, dpi)) << "the text runs to the margin";
  }
}

TEST_F(DpiWindowTest, EveryTextFitsAndEveryControlIsInItsScaledPlaceAtEveryDpi) {
  ASSERT_TRUE(shell.started());
  // The drive labels show their capacity texts, the longest they hold.
  ASSERT_TRUE(waitForDriveInfoPass());
  for (int n = 0; n < driveTable.driveCount; n++)
    ASSERT_NE(windowText(driveTable.drives[n].infoLabel), L"（读取中...）") << n;
  for (int dpi : DPIS) {
    SCOPED_TRACE(std::to_string(dpi) + " DPI");
    changeDpi(dpi);
    expectLaidOutAt(dpi);
    expectEveryTextFits(dpi);
  }
}

// Each column and tab kept its size at 96 DPI through a walk up and down the scales, step
// by step: a list left out of the change, one scaled twice, a tab width not set again, or
// roundings that add up from one change to the next each miss by a few pixels somewhere.
TEST_F(DpiWindowTest, EveryColumnAndTabIsExactlyItsScaledSizeAfterEveryChange) {
  ASSERT_TRUE(shell.started());
  for (int dpi : {96, 120, 144, 192, 144, 120, 96, 192, 96}) {
    SCOPED_TRACE("at " + std::to_string(dpi) + " DPI");
    changeDpi(dpi);
    expectColumnsAndTabsAt(dpi);
  }
}

// A maximised window is told of a new DPI with the rectangle it already has: no WM_SIZE
// follows, and the controls stayed where the old DPI had put them.
TEST_F(DpiWindowTest, AChangeThatKeepsTheWindowsRectangleStillLaysItOutAgain) {
  ASSERT_TRUE(shell.started());
  // Large enough for the smallest size of every scale, which would make it larger.
  changeDpi(192);
  for (int dpi : {96, 144, 192, prefixDpi()}) {
    SCOPED_TRACE("to " + std::to_string(dpi) + " DPI");
    RECT before{};
    GetWindowRect(shell.window(), &before);
    changeDpiKeepingTheRectangle(dpi);
    RECT after{};
    GetWindowRect(shell.window(), &after);
    EXPECT_TRUE(EqualRect(&before, &after));
    expectLaidOutAt(dpi);
  }
}

// Under Wine the old drive rows and tab strip stayed painted in the drive area after a
// change, even across page switches: moving the children repaints only what Windows takes
// for uncovered.
TEST_F(DpiWindowTest, AChangeRepaintsTheWholeWindow) {
  ASSERT_TRUE(shell.started());
  const int other = prefixDpi() == 192 ? 96 : 192;
  for (int dpi : {other, prefixDpi()}) {
    SCOPED_TRACE("to " + std::to_string(dpi) + " DPI");
    // Everything painted, then the change, with no message between it and the look.
    ASSERT_TRUE(pumpUntil([&] { return !GetUpdateRect(shell.window(), nullptr, FALSE); }, 5000));
    RECT now{};
    GetWindowRect(shell.window(), &now);
    RECT suggested{now.left, now.top, now.left + at(940, dpi), now.top + at(740, dpi)};
    SendMessageW(shell.window(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), (LPARAM)&suggested);
    RECT client{};
    GetClientRect(shell.window(), &client);
    HRGN waiting = CreateRectRgn(0, 0, 0, 0);
    HRGN whole = CreateRectRgnIndirect(&client);
    GetUpdateRgn(shell.window(), waiting, FALSE);
    EXPECT_TRUE(EqualRgn(waiting, whole)) << "the whole client area waits for its paint";
    DeleteObject(whole);
    DeleteObject(waiting);
    for (HWND control : descendantsOf(shell.window())) {
      if (!IsWindowVisible(control) || GetParent(control) != shell.window()) continue;
      RECT inside{}, waitingRect{};
      GetClientRect(control, &inside);
      if (IsRectEmpty(&inside)) continue;
      GetUpdateRect(control, &waitingRect, FALSE);
      EXPECT_TRUE(EqualRect(&waitingRect, &inside)) << describe(control);
    }
    pumpFor(20);
  }
}

// The window's icons were made once at the size the DPI at sign-in gives.
TEST_F(DpiWindowTest, TheWindowsIconsFollowTheDpi) {
  ASSERT_TRUE(shell.started());
  HICON before = nullptr;
  for (int dpi : DPIS) {
    SCOPED_TRACE(std::to_string(dpi) + " DPI");
    changeDpi(dpi);
    const HICON large = shownIcon(shell.window(), /*large=*/true);
    const SIZE largeSize = iconSize(large), smallSize = iconSize(shownIcon(shell.window(), /*large=*/false));
    EXPECT_EQ(largeSize.cx, at(32, dpi));
    EXPECT_EQ(largeSize.cy, at(32, dpi));
    EXPECT_EQ(smallSize.cx, at(16, dpi));
    EXPECT_EQ(smallSize.cy, at(16, dpi));
    ICONINFO gone{};
    if (before) {
      EXPECT_FALSE(GetIconInfo(before, &gone)) << "the icon of the previous change is destroyed";
    }
    before = large;
  }
}

// The to-do list's check boxes were made once: after 96 -> 192 they stayed 13 pixels in a
// 29-pixel row, and after 192 -> 120, 26 pixels.
TEST_F(DpiWindowTest, TheToDoListsCheckBoxesFollowTheDpiAndKeepEveryTick) {
  ASSERT_TRUE(shell.started());
  showTab(PAGE_TODO);
  markIntoTodo(fourFiles());
  HWND list = pageControls[SLOT_TODO_LIST];
  ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 4);
  setTick(1, true);
  setTick(3, true);
  const std::vector<UINT> ticks = {1, 2, 1, 2};
  ASSERT_EQ(stateImages(), ticks);
  for (int dpi : {192, 120, 144, 96, 192, prefixDpi()}) {
    SCOPED_TRACE("at " + std::to_string(dpi) + " DPI");
    changeDpi(dpi);
    const SIZE boxes = stateImageSize(list);
    EXPECT_EQ(boxes.cx, at(16, dpi));
    EXPECT_EQ(boxes.cy, at(16, dpi));
    EXPECT_EQ(stateImages(), ticks);
    RECT row{};
    row.left = LVIR_BOUNDS;
    SendMessageW(list, LVM_GETITEMRECT, 0, (LPARAM)&row);
    EXPECT_GE(row.bottom - row.top, at(16, dpi)) << "a row holds its check box";
    // The box is hit where it is drawn, across its whole new width (Wine adds 2 pixels).
    const auto [first, last] = checkBoxColumns(list, 0);
    EXPECT_GE(last - first + 1, at(16, dpi));
  }
  // A click on the far part of a box ticks it, as on any other.
  changeDpi(192);
  const auto [first, last] = checkBoxColumns(list, 0);
  RECT row{};
  row.left = LVIR_BOUNDS;
  SendMessageW(list, LVM_GETITEMRECT, 0, (LPARAM)&row);
  const LPARAM point = MAKELPARAM(last - 2, (row.top + row.bottom) / 2);
  SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, point);
  SendMessageW(list, WM_LBUTTONUP, 0, point);
  pumpFor(20);
  EXPECT_EQ(stateImages(), (std::vector<UINT>{2, 2, 1, 2}));
}

// The work area is the monitor without its taskbar. CTest runs this on the 2048 x 1536
// desktop of every test, on 1920 x 1080 at 144 DPI and on 1366 x 768 at 120 DPI, both with
// a taskbar (TAMLO_SCREEN_SIZE, TAMLO_SCREEN_TASKBAR). At 150 % the first window, 1410 x
// 1110, is taller than a 1920 x 1080 screen; its status line was cut at the bottom edge.
TEST_F(DpiWindowTest, TheWholeWindowLiesInsideTheWorkArea) {
  ASSERT_TRUE(shell.started());
  const int dpi = prefixDpi();
  HMONITOR monitor = MonitorFromWindow(shell.window(), MONITOR_DEFAULTTONEAREST);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetMonitorInfoW(monitor, &info));
  const RECT work = info.rcWork;
  // The screen is the one this run asked for, so that a run on another cannot pass for it.
  if (const char* size = getenv("TAMLO_SCREEN_SIZE")) {
    EXPECT_EQ(std::to_string(GetSystemMetrics(SM_CXSCREEN)) + "x" + std::to_string(GetSystemMetrics(SM_CYSCREEN)),
              std::string(size));
  }
  if (getenv("TAMLO_SCREEN_TASKBAR")) {
    EXPECT_LT(work.bottom, info.rcMonitor.bottom) << "the taskbar takes its strip";
  }
  const int workWidth = work.right - work.left, workHeight = work.bottom - work.top;

  RECT outer{};
  GetWindowRect(shell.window(), &outer);
  EXPECT_GE(outer.left, work.left);
  EXPECT_GE(outer.top, work.top);
  EXPECT_LE(outer.right, work.right);
  EXPECT_LE(outer.bottom, work.bottom);
  const int width = at(940, dpi) < workWidth ? at(940, dpi) : workWidth;
  const int height = at(740, dpi) < workHeight ? at(740, dpi) : workHeight;
  EXPECT_EQ(outer.right - outer.left, width);
  EXPECT_EQ(outer.bottom - outer.top, height);
  EXPECT_EQ(outer.left - work.left, (workWidth - width) / 2) << "centred";
  EXPECT_EQ(outer.top - work.top, (workHeight - height) / 2) << "centred";
  // The status line and the to-do page's buttons lie inside too.
  RECT bar{};
  GetWindowRect(shell.control(ID_STATUS_BAR), &bar);
  EXPECT_LE(bar.bottom, work.bottom);
  RECT button{};
  GetWindowRect(shell.control(ID_TODO_TOGGLE_ALL), &button);
  EXPECT_LE(button.bottom, bar.top);
  expectLaidOutAt(dpi);
  ASSERT_TRUE(waitForDriveInfoPass());
  expectEveryTextFits(dpi);

  // Nor may the smallest size it can be dragged to be larger, at any scale.
  for (int scale : DPIS) {
    SCOPED_TRACE(std::to_string(scale) + " DPI");
    changeDpi(scale);
    MINMAXINFO limits{};
    SendMessageW(shell.window(), WM_GETMINMAXINFO, 0, (LPARAM)&limits);
    EXPECT_EQ(limits.ptMinTrackSize.x, at(800, scale) < workWidth ? at(800, scale) : workWidth);
    EXPECT_EQ(limits.ptMinTrackSize.y, at(580, scale) < workHeight ? at(580, scale) : workHeight);
  }
}

// Set at the top-level windows' WM_NCCREATE; on Windows 8.1 and 10 before 1703 the title bar,
// frame and scroll bars stayed at the DPI of sign-in on a screen of another scale.
TEST(NonClientScaling, TheMainWindowAsksForItsFrameToFollowTheDpiBeforeItsCreation) {
  const std::vector<FrameScalingAsked>& asked = watchFrameScaling();
  ShellSession shell;
  ASSERT_TRUE(shell.started());
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].window, shell.window());
  EXPECT_TRUE(asked[0].beforeChildren);
}

// Where Windows cannot tell a monitor's DPI (Windows 7 has no GetDpiForMonitor), the
// screen's is taken, the one fixed at sign-in.
TEST(MonitorDpi, IsWhatWindowsAnswersOrElseTheScreens) {
  HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  EXPECT_EQ(dpiOfMonitor(primary), prefixDpi()) << "Wine's answer: the prefix's DPI";
  testHooks.monitorDpi = -1;
  EXPECT_EQ(dpiOfMonitor(primary), prefixDpi()) << "without an answer";
}

// A monitor's DPI may differ from the one fixed at sign-in after a docking change; the
// window opened at the monitor's size, possibly below its minimum at its own DPI.
TEST(FirstSize, AWindowWhoseDpiIsNotItsMonitorsTakesTheSizeOfItsOwn) {
  // Wine's one screen and its windows have the DPI of the prefix: the monitor is given another.
  testHooks.monitorDpi = prefixDpi() == 192 ? 96 : 192;
  ShellSession shell;
  ASSERT_TRUE(shell.started());
  const int dpi = prefixDpi();
  EXPECT_EQ(windowDpi, dpi);
  RECT outer{};
  GetWindowRect(shell.window(), &outer);
  EXPECT_EQ(outer.right - outer.left, at(940, dpi));
  EXPECT_EQ(outer.bottom - outer.top, at(740, dpi));
  const SIZE large = iconSize(shownIcon(shell.window(), /*large=*/true));
  EXPECT_EQ(large.cx, at(32, dpi)) << "the icons too";
  const SIZE small = iconSize(shownIcon(shell.window(), /*large=*/false));
  EXPECT_EQ(small.cx, at(16, dpi));
}

}  // namespace
