/*
 * Checks the starting rectangle as plain arithmetic, then a running main window: tabs, controls,
 * commands, fonts, status bar and clock. The window tests share a fixture and first require its
 * session to have started. They drive the window with the messages Windows itself would send and
 * read the result from the controls or from globals such as pageControls, statusText and
 * clockText. Painting is checked by drawing into a bitmap twice, through the window and by hand,
 * and comparing pixels. Tests that wait for a timer pump messages while they wait.
 */
#include "app/main_window.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/controls.h"
#include "app/fonts.h"
#include "app/ids.h"
#include "app/shared_state.h"
#include "app/status_line.h"
#include "app/window_scale.h"
#include "drives/drive_table.h"
#include "tests/support/shell_session.h"

namespace {

// The size 940 x 740 is scaled by dpi / 96, each side is cut to the work area, and half of the
// space left over, rounded down, goes before the window. For the work area 60..1366 at 120 DPI the
// width is 1175, the slack is 1306 - 1175 = 131, and left is 60 + 65 = 125; the height 925 is cut
// to 768, so top is 0.
TEST(InitialWindowRect, TheScaledSizeCutToTheWorkAreaAndCentredInIt) {
  struct Case {
    const char* name;
    RECT workArea;
    int dpi;
    RECT expected;
  } const cases[] = {
      {"1024 x 768", {0, 0, 1024, 768}, 96, {42, 14, 982, 754}},
      {"1920 x 1080 above a 40-pixel taskbar", {0, 0, 1920, 1040}, 96, {490, 150, 1430, 890}},
      {"800 x 600 above a taskbar: as large as the work area", {0, 0, 800, 560}, 96, {0, 0, 800, 560}},
      {"939 x 739: smaller by one", {0, 0, 939, 739}, 96, {0, 0, 939, 739}},
      {"942 x 742: larger by two", {0, 0, 942, 742}, 96, {1, 1, 941, 741}},
      {"1920 x 1080 at 144 DPI: 1410 x 1110 is cut to the height", {0, 0, 1920, 1040}, 144, {255, 0, 1665, 1040}},
      {"a taskbar at the top", {0, 40, 1920, 1080}, 144, {255, 40, 1665, 1080}},
      {"1366 x 768 at 120 DPI: 1175 x 925, a taskbar at the left", {60, 0, 1366, 768}, 120, {125, 0, 1300, 768}},
      {"1366 x 768 at 120 DPI above a taskbar", {0, 0, 1366, 728}, 120, {95, 0, 1270, 728}},
      {"a monitor left of the primary one", {-1920, 0, 0, 1040}, 96, {-1430, 150, -490, 890}},
      {"2560 x 1440 at 192 DPI: 1880 x 1480", {0, 0, 2560, 1440}, 192, {340, 0, 2220, 1440}},
      {"3840 x 2160 at 192 DPI", {0, 0, 3840, 2160}, 192, {980, 340, 2860, 1820}},
      {"1280 x 720 at 192 DPI: cut on both axes", {0, 0, 1280, 720}, 192, {0, 0, 1280, 720}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RECT box = initialWindowRect(c.workArea, c.dpi);
    EXPECT_EQ(box.left, c.expected.left);
    EXPECT_EQ(box.top, c.expected.top);
    EXPECT_EQ(box.right, c.expected.right);
    EXPECT_EQ(box.bottom, c.expected.bottom);
  }
}

// The page each control belongs to, control by control in the order of their slots.
const int SEARCH = PAGE_SEARCH, SCAN = PAGE_SCAN, TODO = PAGE_TODO, ABOUT = PAGE_ABOUT;
// Written out separately from controlInventory, so a control that moves to another page or slot
// makes the visibility tests fail until this table is changed too.
const int PAGE_OF_SLOT[] = {
    SEARCH, SEARCH, SEARCH, SEARCH,              // the four column boxes
    SEARCH, SEARCH, SEARCH, SEARCH, SEARCH,      // label, box, 搜索, 清除, 标记到待办
    SEARCH, SEARCH, SEARCH,                      // the list, 重建索引, the index label
    SCAN, SCAN, SCAN, SCAN, SCAN, SCAN,          // label, root, 浏览..., 开始扫描, 停止, 清除
    SCAN, SCAN, SCAN, SCAN, SCAN, SCAN,          // mode label and list, size label, bounds, "~"
    SCAN, SCAN, SCAN,                            // the unit list, 标记到待办, the list
    TODO, TODO, TODO, TODO, TODO, TODO, TODO,    // the list and the six buttons
    TODO,                                        // the count label
    ABOUT, ABOUT, ABOUT, ABOUT, ABOUT,           // usage, change log, version, 检测更新, MD5
};
// Catches a control added or removed without an entry here. It checks the count alone, so a wrong
// order shows up only when the tests run.
static_assert(sizeof PAGE_OF_SLOT / sizeof PAGE_OF_SLOT[0] == SLOT_COUNT, "one page per control");

// GoogleTest builds a new fixture for each test, so no ShellSession object is shared between two
// tests.
class MainWindowTest : public ::testing::Test {
 protected:
  ShellSession shell;
};

TEST_F(MainWindowTest, HasTheFixedTitleClassAndSize) {
  ASSERT_TRUE(shell.started());
  EXPECT_EQ(windowText(shell.window()), L"Tamlo  Ver1.3 — 文件搜索工具");
  wchar_t className[64] = L"";
  GetClassNameW(shell.window(), className, 64);
  EXPECT_STREQ(className, L"TamloClass");
  RECT outer;
  GetWindowRect(shell.window(), &outer);
  EXPECT_EQ(outer.right - outer.left, 940);
  EXPECT_EQ(outer.bottom - outer.top, 740);
  EXPECT_TRUE(IsWindowVisible(shell.window()));
  // WS_OVERLAPPEDWINDOW combines several style bits. Comparing with the whole mask demands all of
  // them, where a non-zero test would pass with one.
  EXPECT_EQ(GetWindowLongPtrW(shell.window(), GWL_STYLE) & WS_OVERLAPPEDWINDOW,
            (LONG_PTR)WS_OVERLAPPEDWINDOW);
}

TEST_F(MainWindowTest, TabStripHasFourPagesAndSearchIsShownFirst) {
  ASSERT_TRUE(shell.started());
  HWND tabs = shell.control(ID_TABS);
  ASSERT_NE(tabs, nullptr);
  ASSERT_EQ(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 4);
  const wchar_t* names[] = {L"文件查找", L"文件扫描", L"文件待办", L"关于"};
  for (int i = 0; i < 4; i++) EXPECT_EQ(tabText(tabs, i), names[i]) << "tab " << i;
  EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 0);
  for (int slot = 0; slot < SLOT_COUNT; slot++) {
    ASSERT_NE(pageControls[slot], nullptr) << "slot " << slot;
    // IsWindowVisible also takes the parents into account, so these checks need the main window
    // itself to be on screen.
    EXPECT_EQ(IsWindowVisible(pageControls[slot]) != 0, PAGE_OF_SLOT[slot] == PAGE_SEARCH) << "slot " << slot;
  }
}

// Clicks are sent instead of setting the selection, because TCM_SETCURSEL does not notify the
// parent and would leave the page switch untested.
TEST_F(MainWindowTest, ClickingATabShowsOnlyThatPage) {
  ASSERT_TRUE(shell.started());
  HWND tabs = shell.control(ID_TABS);
  // Tab 0 is selected at the start, so in this order every click changes the page, the last one
  // back to the first.
  for (int page : {1, 2, 3, 0}) {
    SCOPED_TRACE(page);
    RECT item;
    // The rectangle is in the tab control's client coordinates, as is the lParam of a mouse
    // message, so its centre needs no conversion.
    ASSERT_TRUE(SendMessageW(tabs, TCM_GETITEMRECT, page, (LPARAM)&item));
    LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    SendMessageW(tabs, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(tabs, WM_LBUTTONUP, 0, at);
    pumpFor(20);
    EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), page);
    for (int slot = 0; slot < SLOT_COUNT; slot++)
      EXPECT_EQ(IsWindowVisible(pageControls[slot]) != 0, PAGE_OF_SLOT[slot] == page) << "slot " << slot;
    // The drive area, the tab strip and the status bar stay on every page.
    EXPECT_TRUE(IsWindowVisible(shell.control(ID_DRIVE_GROUP)));
    EXPECT_TRUE(IsWindowVisible(tabs));
    EXPECT_TRUE(IsWindowVisible(shell.control(ID_STATUS_BAR)));
    for (int n = 0; n < driveTable.driveCount; n++)
      EXPECT_TRUE(IsWindowVisible(driveTable.drives[n].checkBox));
  }
  showTab(7);
  for (int slot = 0; slot < SLOT_COUNT; slot++)
    EXPECT_FALSE(IsWindowVisible(pageControls[slot])) << "any other index hides all four pages";
}

// Slot X holds the control of row X: the window made for a slot carries the row's id and
// class, and the id names that same window, looked up as a user's tool would and as the
// program does.
TEST_F(MainWindowTest, EverySlotHoldsTheControlOfItsRow) {
  ASSERT_TRUE(shell.started());
  for (int slot = 0; slot < SLOT_COUNT; slot++) {
    SCOPED_TRACE("slot " + std::to_string(slot));
    const ControlDefinition& row = controlInventory[slot];
    HWND control = pageControls[slot];
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(GetDlgCtrlID(control), row.id);
    wchar_t className[64] = L"";
    GetClassNameW(control, className, 64);
    // Window class names are case-insensitive, so the spelling reported may differ from the one in
    // the row.
    EXPECT_EQ(_wcsicmp(className, row.className), 0) << "a window of another class";
    if (row.id == 0) continue;
    EXPECT_EQ(shell.control(row.id), control);
    EXPECT_EQ(controlById(row.id), control);
  }
  EXPECT_EQ(controlById(0), nullptr) << "the labels without an id are reached by no id";
}

// A page's command acts on notification code 0 only, whichever page or area it comes from:
// the same control sending another code, as it does when it takes the focus, changes nothing.
TEST_F(MainWindowTest, CommandsActOnNotificationCodeZeroOnly) {
  ASSERT_TRUE(shell.started());
  ASSERT_GT(driveTable.driveCount, 0);
  // With no index, a search of this text says so.
  SetWindowTextW(shell.control(ID_SEARCH_BOX), L"zz");
  struct Case {
    const char* name;
    int id;
    const wchar_t* status;
  } const cases[] = {
      {"the drive area's first box", ID_DRIVE_CHECK_FIRST, L"尚无索引"},
      {"the search page's 搜索", ID_SEARCH_BUTTON, L"尚无索引"},
      {"the scan page's 清除", ID_SCAN_CLEAR, L"已清除扫描结果"},
      {"the to-do page's 清空列表, the list empty", ID_TODO_EMPTY, L"待办列表已为空"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset for each case: the first two expect the same text, and a leftover from one would
    // otherwise pass for the result of the next.
    setStatus(L"unchanged");
    HWND control = shell.control(c.id);
    ASSERT_NE(control, nullptr);
    // The low word of wParam carries the id and the high word the notification code. BN_SETFOCUS
    // is non-zero and BN_CLICKED is 0, so the two messages differ in that word alone.
    SendMessageW(shell.window(), WM_COMMAND, MAKEWPARAM(c.id, BN_SETFOCUS), (LPARAM)control);
    EXPECT_STREQ(statusText, L"unchanged");
    SendMessageW(shell.window(), WM_COMMAND, MAKEWPARAM(c.id, BN_CLICKED), (LPARAM)control);
    EXPECT_STREQ(statusText, c.status);
  }
}

TEST_F(MainWindowTest, ControlsStartWithTheirTextsAndStates) {
  ASSERT_TRUE(shell.started());
  EXPECT_EQ(windowText(shell.control(ID_SCAN_DIR)), L"C:\\");
  EXPECT_EQ(windowText(shell.control(ID_INDEX_STATUS)), L"索引状态：未建立");
  EXPECT_EQ(windowText(shell.control(ID_TODO_COUNT)), L"待办文件：共 0 项");
  EXPECT_EQ(SendMessageW(shell.control(ID_SHOW_SIZE), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageW(shell.control(ID_SHOW_MODIFIED), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageW(shell.control(ID_SHOW_CREATED), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageW(shell.control(ID_SHOW_ATTRIBUTES), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_FALSE(IsWindowEnabled(shell.control(ID_SCAN_STOP)));

  HWND mode = shell.control(ID_SCAN_MODE);
  ASSERT_EQ(SendMessageW(mode, CB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(SendMessageW(mode, CB_GETCURSEL, 0, 0), 1);
  // CB_GETLBTEXT takes no buffer size and copies the whole entry with its terminator, so this must
  // be longer than the texts read into it.
  wchar_t text[64] = L"";
  SendMessageW(mode, CB_GETLBTEXT, 1, (LPARAM)text);
  EXPECT_STREQ(text, L"正常（递归子目录）");
  HWND unit = shell.control(ID_SCAN_UNIT);
  ASSERT_EQ(SendMessageW(unit, CB_GETCOUNT, 0, 0), 4);
  EXPECT_EQ(SendMessageW(unit, CB_GETCURSEL, 0, 0), 2);
  SendMessageW(unit, CB_GETLBTEXT, 2, (LPARAM)text);
  EXPECT_STREQ(text, L"MB");

  // LVS_OWNERDATA makes a list virtual: it knows its row count and asks its parent for the text to
  // show. The to-do list must instead store its own items.
  for (int id : {ID_SEARCH_LIST, ID_SCAN_LIST})
    EXPECT_TRUE(GetWindowLongPtrW(shell.control(id), GWL_STYLE) & LVS_OWNERDATA) << id;
  EXPECT_FALSE(GetWindowLongPtrW(shell.control(ID_TODO_LIST), GWL_STYLE) & LVS_OWNERDATA);
  EXPECT_TRUE(GetWindowLongPtrW(shell.control(ID_USAGE_TEXT), GWL_STYLE) & ES_READONLY);
}

TEST_F(MainWindowTest, FontsFollowTheFontTable) {
  ASSERT_TRUE(shell.started());
  ASSERT_NE(uiFont, nullptr);
  ASSERT_NE(strongFont, nullptr);
  ASSERT_NE(readingFont, nullptr);
  ASSERT_NE(timingFont, nullptr);
  struct FontCase {
    HFONT font;
    int points;
    LONG weight;
  } const fonts[] = {{uiFont, 9, 400}, {strongFont, 10, 600}, {readingFont, 10, 400}, {timingFont, 9, 600}};
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  for (const FontCase& f : fonts) {
    LOGFONTW description{};
    ASSERT_TRUE(GetObjectW(f.font, sizeof description, &description));
    // A negative lfHeight asks for a character height, not a cell height. At 96 DPI, 9 points give
    // -12 and 10 points give -13, which is 13.33 rounded.
    EXPECT_EQ(description.lfHeight, -MulDiv(f.points, dpi, 72)) << f.points;
    EXPECT_EQ(description.lfWeight, f.weight);
    EXPECT_STREQ(description.lfFaceName, L"Microsoft YaHei UI");
  }
  // WM_GETFONT returns a handle, so the comparisons below require the shared font objects
  // themselves; a second font with equal properties would not match.
  auto fontOf = [&](int id) { return (HFONT)SendMessageW(shell.control(id), WM_GETFONT, 0, 0); };
  for (int id : {ID_TABS, ID_DRIVE_GROUP, ID_DRIVE_MENU_BUTTON, ID_REBUILD_INDEX, ID_SEARCH_MARK,
                 ID_SCAN_MARK, ID_TODO_COPY, ID_TODO_TOGGLE_ALL, ID_VERSION_LINE, ID_UPDATE_BUTTON})
    EXPECT_EQ(fontOf(id), strongFont) << id;
  for (int id : {ID_USAGE_TEXT, ID_CHANGE_LOG, ID_MD5_LINE}) EXPECT_EQ(fontOf(id), readingFont) << id;
  for (int id : {ID_SEARCH_BOX, ID_SEARCH_BUTTON, ID_DRIVE_COUNT_LABEL, ID_STATUS_BAR, ID_SEARCH_LIST})
    EXPECT_EQ(fontOf(id), uiFont) << id;
  EXPECT_EQ((HFONT)SendMessageW(shell.window(), WM_GETFONT, 0, 0), nullptr)
      << "a plain window class keeps no font of its own";
}

TEST_F(MainWindowTest, StatusTextIsCutAt255Units) {
  ASSERT_TRUE(shell.started());
  EXPECT_STREQ(statusText, L"文件搜索: 0 个结果");
  std::wstring longText(300, L'长');
  // Index 254 is the 255th unit, the last one kept, so a cut one unit early or late is noticed.
  longText[254] = L'末';
  setStatus(longText.c_str());
  EXPECT_EQ(wcslen(statusText), 255u);
  EXPECT_EQ(statusText[254], L'末');
  EXPECT_EQ(statusColor, GetSysColor(COLOR_BTNTEXT));

  // The bar's part 0 points at the same text, drawn by the window.
  HWND bar = shell.control(ID_STATUS_BAR);
  // The reply holds the text length in its low word and the drawing type in its high word;
  // SBT_OWNERDRAW means the parent paints the part.
  LRESULT info = SendMessageW(bar, SB_GETTEXTLENGTHW, 0, 0);
  EXPECT_EQ(HIWORD(info) & SBT_OWNERDRAW, SBT_OWNERDRAW);
  EXPECT_EQ(SendMessageW(bar, SB_GETPARTS, 0, 0), 2);
}

constexpr int PART_WIDTH = 500;
constexpr int PART_HEIGHT = 24;

// Pixels of a 500 x 24 bitmap after `draw` painted into it.
std::vector<COLORREF> render(HWND bar, const std::function<void(HDC, RECT)>& draw) {
  HDC screen = GetDC(bar);
  HDC memory = CreateCompatibleDC(screen);
  // Made from the window's DC because a new memory DC holds a monochrome bitmap, and one
  // compatible with that would lose the colours.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, PART_WIDTH, PART_HEIGHT);
  HGDIOBJ old = SelectObject(memory, bitmap);
  draw(memory, RECT{0, 0, PART_WIDTH, PART_HEIGHT});
  std::vector<COLORREF> pixels;
  for (int y = 0; y < PART_HEIGHT; y++)
    for (int x = 0; x < PART_WIDTH; x++) pixels.push_back(GetPixel(memory, x, y));
  // A bitmap cannot be deleted while it is selected into a DC, so the original goes back first.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(bar, screen);
  return pixels;
}

// The status bar's part 0 as the window paints it for this text.
std::vector<COLORREF> statusPainting(HWND bar, const wchar_t* text) {
  // The draw request below carries no text, so the window paints from the current status, which
  // has to be set first.
  setStatus(text);
  return render(bar, [&](HDC dc, RECT box) {
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_STATIC;
    item.CtlID = ID_STATUS_BAR;
    item.itemID = 0;
    item.hwndItem = bar;
    item.hDC = dc;
    item.rcItem = box;
    EXPECT_EQ(SendMessageW(GetParent(bar), WM_DRAWITEM, ID_STATUS_BAR, (LPARAM)&item), TRUE);
  });
}

// The same text drawn by hand with a chosen font and flags inside 4-pixel margins.
std::vector<COLORREF> handPainting(HWND bar, const wchar_t* text, HFONT font, UINT flags) {
  return render(bar, [&](HDC dc, RECT box) {
    // The whole box is filled before it is narrowed, so the margins get the background colour too.
    FillRect(dc, &box, GetSysColorBrush(COLOR_BTNFACE));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    SelectObject(dc, font);
    box.left += 4;
    box.right -= 4;
    DrawTextW(dc, text, -1, &box, flags);
  });
}

// An equality could hold by accident if both fonts drew the same pixels, so each match is paired
// with a mismatch: against the wrong font, or without the ellipsis flag.
TEST_F(MainWindowTest, StatusPartIsPaintedWithTheRightFontAndEllipsis) {
  ASSERT_TRUE(shell.started());
  HWND bar = shell.control(ID_STATUS_BAR);
  const UINT flags = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS;

  const wchar_t* timed = L"文件搜索: 3 个结果（耗时 5 ms，索引共 10 条）";
  EXPECT_EQ(statusPainting(bar, timed), handPainting(bar, timed, timingFont, flags));
  EXPECT_NE(statusPainting(bar, timed), handPainting(bar, timed, uiFont, flags));

  const wchar_t* plain = L"文件搜索: 0 个结果";
  EXPECT_EQ(statusPainting(bar, plain), handPainting(bar, plain, uiFont, flags));
  EXPECT_NE(statusPainting(bar, plain), handPainting(bar, plain, timingFont, flags));

  // Far longer than the part: it ends in an ellipsis rather than being clipped.
  const std::wstring wide(120, L'宽');
  // At 96 DPI, 120 full-width characters of about 12 pixels need some 1440, against 492 between
  // the margins.
  EXPECT_EQ(statusPainting(bar, wide.c_str()), handPainting(bar, wide.c_str(), uiFont, flags));
  EXPECT_NE(statusPainting(bar, wide.c_str()),
            handPainting(bar, wide.c_str(), uiFont, DT_SINGLELINE | DT_VCENTER));

  DRAWITEMSTRUCT other{};
  other.hwndItem = shell.control(ID_TABS);
  EXPECT_EQ(SendMessageW(shell.window(), WM_DRAWITEM, ID_TABS, (LPARAM)&other), 0)
      << "only the status bar is drawn by the window";
}

TEST_F(MainWindowTest, ClockShowsLocalTimeFromTheFirstTick) {
  ASSERT_TRUE(shell.started());
  EXPECT_STREQ(clockText, L"");
  // WM_TIMER arrives through the message queue, so this wait has to pump messages for the clock to
  // fill.
  ASSERT_TRUE(pumpUntil([] { return clockText[0] != 0; }, 3000));
  const std::wstring clock = clockText;
  ASSERT_EQ(clock.rfind(L"当前时间: ", 0), 0u) << "starts with the label";
  // "当前时间: " then "YYYY-MM-DD HH:MM:SS".
  const std::wstring stamp = clock.substr(6);
  // The label takes 6 units: four characters, a colon and a space. The rest is 10 for the date, 1
  // space and 8 for the time, 19 together.
  ASSERT_EQ(stamp.size(), 19u);
  SYSTEMTIME now;
  GetLocalTime(&now);
  // Of the time values only the year is compared, because the seconds may have moved on since the
  // tick.
  EXPECT_EQ(std::stoi(stamp.substr(0, 4)), now.wYear);
  EXPECT_EQ(stamp[4], L'-');
  EXPECT_EQ(stamp[10], L' ');
  EXPECT_EQ(stamp[13], L':');
  EXPECT_GE(clockTicks, 1);
}

TEST_F(MainWindowTest, StatusColourReturnsToNormalWhenItsTimerFires) {
  ASSERT_TRUE(shell.started());
  setStatus(L"已复制");
  // Must differ from the normal text colour, or the wait below would succeed before the timer had
  // fired.
  statusColor = RGB(0, 140, 0);
  // With no callback given, the tick reaches the window procedure as WM_TIMER with this id, so the
  // window's own handler is what gets tested.
  SetTimer(shell.window(), TIMER_STATUS_COLOR, 10, nullptr);
  ASSERT_TRUE(pumpUntil([] { return statusColor == GetSysColor(COLOR_BTNTEXT); }, 2000));
  EXPECT_STREQ(statusText, L"已复制") << "the text stays";
}

}  // namespace
