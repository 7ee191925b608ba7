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
#include "drives/drive_table.h"
#include "tests/support/shell_session.h"
#include "tests/support/wide_text.h"

namespace {

const int DPIS[] = {96, 120, 144, 192};

// The DPI of the prefix's screen, which the window starts at.
int prefixDpi() {
  const char* given = getenv("TAMLO_SCREEN_DPI");
  return given && *given ? atoi(given) : 96;
}

int at(int value, int dpi) { return MulDiv(value, dpi, 96); }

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

class DpiWindowTest : public ::testing::Test {
 protected:
  ShellSession shell;

  // The window as Windows leaves it after a move to a screen at `dpi`: WM_DPICHANGED with
  // the first window's size at that DPI, where the window is now. Returns that rectangle.
  RECT changeDpi(int dpi) {
    RECT now{};
    GetWindowRect(shell.window(), &now);
    RECT suggested{now.left, now.top, now.left + at(940, dpi), now.top + at(740, dpi)};
    SendMessageW(shell.window(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), (LPARAM)&suggested);
    pumpFor(20);
    return suggested;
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
  EXPECT_EQ(SendMessageW(pageControls[SLOT_SEARCH_LIST], LVM_GETCOLUMNWIDTH, 0, 0), at(52, dpi));
  EXPECT_EQ(SendMessageW(pageControls[SLOT_TODO_LIST], LVM_GETCOLUMNWIDTH, 1, 0), at(320, dpi));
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

    HWND search = pageControls[SLOT_SEARCH_LIST];
    const int widths[] = {52, 220, 300, 100, 150, 0, 0};
    for (int column = 0; column < 7; column++)
      EXPECT_EQ(SendMessageW(search, LVM_GETCOLUMNWIDTH, column, 0), at(widths[column], dpi)) << column;
    const int todoWidths[] = {240, 320, 100, 150, 120};
    for (int column = 0; column < 5; column++)
      EXPECT_EQ(SendMessageW(pageControls[SLOT_TODO_LIST], LVM_GETCOLUMNWIDTH, column, 0),
                at(todoWidths[column], dpi)) << "to-do column " << column;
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

}  // namespace
