// The right-click menu of the three lists, tracked for real: the cursor is placed on a
// row, the list's NM_RCLICK opens the menu, a timer inside the menu's modal loop reads
// and steers it, and the command it posts is dispatched by the main window.
#include "lists/context_menu.h"

#include <winternl.h>
#include <tlhelp32.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "lists/clipboard.h"
#include "lists/file_list.h"
#include "app/memory.h"
#include "app/messages.h"
#include "tests/lists/file_list_fixture.h"
#include "tests/support/menu_watch.h"

namespace {

const wchar_t* const COPIED = L"✔ 已复制文件路径到剪贴板";
const wchar_t* const COPY_FAILED = L"复制到剪贴板失败";
const wchar_t* const BEFORE = L"菜单之前";
const std::wstring EARLIER_CLIPBOARD = L"earlier text";
const COLORREF GREEN = RGB(0, 140, 0);

// What the test does with the menu once it shows, and what it saw there.
struct MenuVisit {
  UINT choose = 0;                  // the command to choose; 0 dismisses the menu
  std::function<void()> whileOpen;  // runs once, while the menu is open
  bool seen = false;
  POINT corner{};
  std::vector<std::wstring> texts;
  std::vector<UINT> ids;
  int waits = 0;
};

MenuVisit* visit;

// Runs inside the menu's modal loop, which dispatches timer messages.
void CALLBACK onMenuTimer(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND popup = shownPopupMenu(timer, &visit->waits);
  if (!popup) return;
  HMENU menu = (HMENU)SendMessageW(popup, MN_GETHMENU, 0, 0);
  const int count = GetMenuItemCount(menu);
  if (!visit->seen) {
    visit->seen = true;
    RECT box;
    GetWindowRect(popup, &box);
    visit->corner = {box.left, box.top};
    const MenuContents items = readMenu(menu);
    visit->texts = items.texts;
    visit->ids = items.ids;
    if (visit->whileOpen) visit->whileOpen();
    if (!visit->choose) {
      KillTimer(nullptr, timer);
      EndMenu();
      return;
    }
  }
  // One arrow key per tick until the wanted item is highlighted: the key is handled
  // before the next tick, and wherever the highlight starts, it comes round.
  for (int i = 0; i < count; i++) {
    if ((GetMenuState(menu, i, MF_BYPOSITION) & MF_HILITE) && GetMenuItemID(menu, i) == visit->choose) {
      KillTimer(nullptr, timer);
      PostMessageW(popup, WM_KEYDOWN, VK_RETURN, 0);
      return;
    }
  }
  PostMessageW(popup, WM_KEYDOWN, VK_DOWN, 0);
}

// Polls from a thread that is not the window's; the window's thread keeps pumping.
bool openClipboardSoon() { return pollUntil([] { return OpenClipboard(nullptr) != FALSE; }, 5000); }

// The clipboard's text and the size of its block in bytes.
std::pair<std::wstring, size_t> clipboardText() {
  if (!openClipboardSoon()) return {L"(not opened)", 0};
  std::pair<std::wstring, size_t> text{L"(no text)", 0};
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (auto* units = (const wchar_t*)GlobalLock(data)) {
      text = {units, GlobalSize(data)};
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

// Keeps the clipboard open from a thread of its own until released.
class ClipboardHolder {
 public:
  ClipboardHolder() {
    release_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    opened_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = CreateThread(nullptr, 0, &ClipboardHolder::hold, this, 0, nullptr);
  }
  ClipboardHolder(const ClipboardHolder&) = delete;
  ClipboardHolder& operator=(const ClipboardHolder&) = delete;
  ~ClipboardHolder() {
    SetEvent(release_);
    WaitForSingleObject(thread_, 10000);
    CloseHandle(thread_);
    CloseHandle(opened_);
    CloseHandle(release_);
  }
  bool holding() const { return WaitForSingleObject(opened_, 10000) == WAIT_OBJECT_0; }

 private:
  static DWORD WINAPI hold(void* self) {
    auto* holder = (ClipboardHolder*)self;
    if (!openClipboardSoon()) return 1;
    SetEvent(holder->opened_);
    WaitForSingleObject(holder->release_, INFINITE);
    CloseClipboard();
    return 0;
  }
  HANDLE release_, opened_, thread_;
};

struct ExplorerWindow {
  HWND window = nullptr;
  DWORD process = 0;
};

std::vector<ExplorerWindow> explorerWindows() {
  std::vector<ExplorerWindow> found;
  EnumWindows(
      [](HWND window, LPARAM list) -> BOOL {
        wchar_t name[64] = L"";
        GetClassNameW(window, name, 64);
        if (wcscmp(name, L"ExplorerWClass") == 0 && IsWindowVisible(window)) {
          ExplorerWindow entry{window, 0};
          GetWindowThreadProcessId(window, &entry.process);
          ((std::vector<ExplorerWindow>*)list)->push_back(entry);
        }
        return TRUE;
      },
      (LPARAM)&found);
  return found;
}

// The command line another process was started with, read from its process parameters.
std::wstring commandLineOf(HANDLE process) {
  PROCESS_BASIC_INFORMATION basic{};
  ULONG length = 0;
  if (NtQueryInformationProcess(process, ProcessBasicInformation, &basic, sizeof basic, &length) != 0)
    return L"(no information)";
  PEB peb{};
  RTL_USER_PROCESS_PARAMETERS parameters{};
  SIZE_T read = 0;
  if (!ReadProcessMemory(process, basic.PebBaseAddress, &peb, sizeof peb, &read) ||
      !ReadProcessMemory(process, peb.ProcessParameters, &parameters, sizeof parameters, &read))
    return L"(unreadable)";
  std::wstring text(parameters.CommandLine.Length / sizeof(wchar_t), L'\0');
  if (!ReadProcessMemory(process, parameters.CommandLine.Buffer, &text[0],
                         parameters.CommandLine.Length, &read))
    return L"(unreadable)";
  return text;
}

class ContextMenuTest : public FileListTest {
 protected:
  void SetUp() override {
    FileListTest::SetUp();
    startAgain();
  }

  // Known texts on the clipboard and in the status line, for a command to replace.
  static void startAgain() {
    ASSERT_TRUE(copyTextToClipboard(nullptr, EARLIER_CLIPBOARD.c_str(), EARLIER_CLIPBOARD.size() + 1));
    setStatus(BEFORE);
  }

  void showRows() {
    showSearchFiles({ROOT_FILE, REPORT_FILE, BIG_FILE});
    showScanRows({makeRow(L"E:\\scan\\s0.txt", 6), makeRow(L"E:\\scan\\s1.txt", 6),
                  makeRow(L"E:\\s2.txt", 6)});
    showTodoRows({makeRow(L"F:\\todo\\t0.txt", 6), makeRow(L"F:\\todo\\t1.txt", 6),
                  makeRow(L"F:\\t2.txt", 6)});
  }

  // Places the cursor, lets the list report the right click and handles the menu until
  // it closes. Returns the command the menu posted to the window, 0 for none, still
  // queued.
  UINT rightClick(int listId, POINT at, MenuVisit& plan) {
    showTab(listId == ID_SEARCH_LIST ? PAGE_SEARCH : listId == ID_SCAN_LIST ? PAGE_SCAN : PAGE_TODO);
    EXPECT_TRUE(placeCursor(at));
    visit = &plan;
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, onMenuTimer);
    EXPECT_NE(timer, 0u);
    notifyFromList(listId, NM_RCLICK, at);
    KillTimer(nullptr, timer);
    visit = nullptr;
    MSG command;
    if (!PeekMessageW(&command, shell.window(), WM_COMMAND, WM_COMMAND, PM_NOREMOVE)) return 0;
    return LOWORD(command.wParam);
  }

  // Chooses a command on a row and lets the window handle it.
  void choose(int listId, int row, UINT command, std::function<void()> whileOpen = nullptr) {
    MenuVisit plan;
    plan.choose = command;
    plan.whileOpen = std::move(whileOpen);
    ASSERT_EQ(rightClick(listId, onName(listId, row), plan), command);
    ASSERT_TRUE(plan.seen);
    MSG message;
    ASSERT_TRUE(PeekMessageW(&message, shell.window(), WM_COMMAND, WM_COMMAND, PM_REMOVE));
    DispatchMessageW(&message);
  }

  // The to-do list's first column holds the name.
  POINT onName(int listId, int row) const {
    return cellPoint(listId, row, listId == ID_TODO_LIST ? 0 : 1);
  }

  UINT itemState(int listId, int row) const {
    return (UINT)SendMessageW(list(listId), LVM_GETITEMSTATE, row, LVIS_SELECTED | LVIS_FOCUSED);
  }
};

struct ListCase {
  const char* name;
  int id;
  int32_t contextList;
  const wchar_t* row1Path;
};
const ListCase LISTS[] = {
    {"search list", ID_SEARCH_LIST, 1, REPORT_FILE},
    {"scan list", ID_SCAN_LIST, 2, L"E:\\scan\\s1.txt"},
    {"to-do list", ID_TODO_LIST, 3, L"F:\\todo\\t1.txt"},
};

TEST_F(ContextMenuTest, ARightClickedRowJoinsTheSelectionWithFocusAndTheMenuShowsTwoItems) {
  showRows();
  for (const ListCase& target : LISTS) {
    SCOPED_TRACE(target.name);
    LVITEMW selected{};
    selected.state = selected.stateMask = LVIS_SELECTED;
    SendMessageW(list(target.id), LVM_SETITEMSTATE, 0, (LPARAM)&selected);
    const POINT at = onName(target.id, 2);
    MenuVisit plan;
    EXPECT_EQ(rightClick(target.id, at, plan), 0u) << "dismissed: no command";
    ASSERT_TRUE(plan.seen) << "the menu did not show";
    EXPECT_EQ(plan.texts, (std::vector<std::wstring>{L"复制文件路径", L"打开文件所在目录"}));
    EXPECT_EQ(plan.ids, (std::vector<UINT>{5001, 5002}));
    EXPECT_EQ(plan.corner.x, at.x) << "the menu opens at the cursor";
    EXPECT_EQ(plan.corner.y, at.y);
    EXPECT_EQ(itemState(target.id, 2), (UINT)(LVIS_SELECTED | LVIS_FOCUSED));
    EXPECT_EQ(itemState(target.id, 0) & LVIS_SELECTED, (UINT)LVIS_SELECTED) << "stays selected";
    EXPECT_EQ(itemState(target.id, 1), 0u);
    EXPECT_EQ(contextList, target.contextList);
    EXPECT_EQ(contextRow, 2);
    EXPECT_STREQ(statusText, BEFORE);
  }
}

// While the window's thread was busy, a right click on row 0 opened the menu for the row
// under the pointer when the click was handled: with the pointer moved on to row 1, 复制文件路径
// copied row 1's path. Real right clicks, sent while the thread is held.
TEST_F(ContextMenuTest, ARightClickActsOnTheRowItLandedOnWhereverThePointerHasGoneSince) {
  struct List {
    const char* name;
    int id;
    Page page;
    const wchar_t* row0Path;
  } const lists[] = {
      {"search list", ID_SEARCH_LIST, PAGE_SEARCH, ROOT_FILE},
      {"scan list", ID_SCAN_LIST, PAGE_SCAN, L"E:\\scan\\s0.txt"},
      {"to-do list", ID_TODO_LIST, PAGE_TODO, L"F:\\todo\\t0.txt"},
  };
  struct Move {
    const char* name;
    int thenRow;  // the pointer then goes to this row's cell thenColumn, or out of the list (-1)
    int thenColumn;
  } const moves[] = {
      {"on to row 1's first cell", 1, 0},
      {"on to row 1's second cell", 1, 1},
      {"out of the list", -1, 0},
  };
  showRows();
  for (const List& target : lists) {
    for (const Move& move : moves) {
      SCOPED_TRACE(std::string(target.name) + ", " + move.name);
      startAgain();
      showTab(target.page);
      bringToFront(list(target.id));
      const POINT clicked = onName(target.id, 0);
      const POINT then = move.thenRow < 0 ? outsideTheLists() : cellPoint(target.id, move.thenRow, move.thenColumn);
      ASSERT_TRUE(placeCursor(then));
      MenuVisit plan;
      plan.choose = CMD_COPY_PATH;
      visit = &plan;
      const UINT_PTR timer = SetTimer(nullptr, 0, 20, onMenuTimer);
      ASSERT_NE(timer, 0u);
      const bool copied = whileThreadHeld(
          [&] {
            clickAt(clicked, /*right=*/true);
            moveMouse(then);
          },
          [] { return wcscmp(statusText, COPIED) == 0; });
      KillTimer(nullptr, timer);
      visit = nullptr;
      EXPECT_TRUE(plan.seen) << "no menu";
      // Absolute input counts 65536 steps across the screen, and the cursor read back after
      // the click and the point the list reports were seen a pixel apart: two are allowed.
      // The pointer's later place is a row or more away.
      EXPECT_LE(std::abs(plan.corner.x - clicked.x), 2) << "the menu opens where the click landed";
      EXPECT_LE(std::abs(plan.corner.y - clicked.y), 2) << "the menu opens where the click landed";
      EXPECT_TRUE(copied);
      EXPECT_EQ(clipboardText().first, target.row0Path);
      EXPECT_EQ(contextRow, 0);
    }
  }
}

// Windows hands a thread its posted messages before its queued input: new rows that came
// while a click waited went in first, and the click then marked, or copied the path of, the
// file that had taken its row's number. Real clicks, sent while the thread is held, with
// the new rows posted behind them as their owner posts them.
TEST_F(ContextMenuTest, AClickTakenBeforeItsRowsWereReplacedDoesNothingAndTheSameClickAfterActs) {
  const wchar_t* const REFUSED = L"列表已更新，请重新点击";
  struct Case {
    const char* name;
    int id;
    Page page;
    bool right;
    const wchar_t* newRow0;  // row 0's path once the new rows are in
  } const cases[] = {
      {"search list, left click", ID_SEARCH_LIST, PAGE_SEARCH, false, REPORT_FILE},
      {"search list, right click", ID_SEARCH_LIST, PAGE_SEARCH, true, REPORT_FILE},
      {"scan list, left click", ID_SCAN_LIST, PAGE_SCAN, false, L"E:\\new\\n0.txt"},
      {"scan list, right click", ID_SCAN_LIST, PAGE_SCAN, true, L"E:\\new\\n0.txt"},
      {"to-do list, right click", ID_TODO_LIST, PAGE_TODO, true, L"F:\\todo\\t1.txt"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    showRows();
    showSearchFiles({ROOT_FILE, REPORT_FILE});
    startAgain();
    showTab(row.page);
    bringToFront(list(row.id));
    // A left click marks in the mark column; a right click opens the menu on a name.
    const POINT clicked = row.right ? onName(row.id, 0) : cellPoint(row.id, 0, 0);
    ASSERT_TRUE(placeCursor(clicked));
    const uint8_t* const* marks = row.id == ID_SEARCH_LIST ? &searchMarks : &scanMarks;
    // The new rows as their owner hands them over: a result batch, the end of a scan that
    // refilled the rows, a removal from the to-do list that renumbers them.
    const std::function<void()> replaceRows = [&] {
      if (row.id == ID_SEARCH_LIST) {
        auto* batch = (SearchResultBatch*)memAllocZeroed(sizeof(SearchResultBatch));
        batch->matchEntries = (uint32_t*)memAlloc(2 * sizeof(uint32_t));
        batch->matchEntries[0] = entryOf(REPORT_FILE);
        batch->matchEntries[1] = entryOf(ROOT_FILE);
        batch->matchCount = batch->matchCapacity = 2;
        batch->matchGeneration = searchGeneration;
        PostMessageW(shell.window(), WM_APP_SEARCH_RESULTS, 0, (LPARAM)batch);
      } else if (row.id == ID_SCAN_LIST) {
        {
          HeldIndexLock hold;
          scanRows[0] = makeRow(L"E:\\new\\n0.txt", 6);
          scanRows[1] = makeRow(L"E:\\new\\n1.txt", 6);
          scanRowCount = 2;
        }
        PostMessageW(shell.window(), WM_APP_SCAN_DONE, 0, 0);
      } else {
        PostMessageW(shell.window(), WM_COMMAND, MAKEWPARAM(ID_TODO_REMOVE, 0), 0);
      }
    };
    if (row.id == ID_TODO_LIST) {
      // 移除选中 takes the selected row 0 away, and t1 becomes row 0.
      LVITEMW selected{};
      selected.state = selected.stateMask = LVIS_SELECTED;
      SendMessageW(list(row.id), LVM_SETITEMSTATE, 0, (LPARAM)&selected);
    }

    MenuVisit plan;
    plan.choose = CMD_COPY_PATH;
    visit = &plan;
    UINT_PTR timer = SetTimer(nullptr, 0, 20, onMenuTimer);
    ASSERT_NE(timer, 0u);
    const bool handled = whileThreadHeld(
        [&] {
          clickAt(clicked, row.right);
          replaceRows();
        },
        [&] {
          const FileRow* row0 = fetchRow(row.id, 0);
          return wcscmp(statusText, BEFORE) != 0 && row0 && wcscmp(row0->path, row.newRow0) == 0;
        });
    KillTimer(nullptr, timer);
    visit = nullptr;
    EXPECT_TRUE(handled) << "the new rows did not go in, or the click was not handled";
    EXPECT_STREQ(statusText, REFUSED);
    EXPECT_FALSE(plan.seen) << "a menu for the file that took the row's number";
    EXPECT_EQ(clipboardText().first, EARLIER_CLIPBOARD);
    if (!row.right) {
      EXPECT_EQ(std::vector<uint8_t>(*marks, *marks + 2), (std::vector<uint8_t>{0, 0}));
    }

    // The same click once the new rows are on the screen acts on what it lands on now.
    startAgain();
    MenuVisit again;
    again.choose = CMD_COPY_PATH;
    visit = &again;
    timer = SetTimer(nullptr, 0, 20, onMenuTimer);
    ASSERT_NE(timer, 0u);
    const bool acted = whileThreadHeld([&] { clickAt(clicked, row.right); },
                                       [&] { return row.right ? wcscmp(statusText, COPIED) == 0 : (*marks)[0] != 0; });
    KillTimer(nullptr, timer);
    visit = nullptr;
    EXPECT_TRUE(acted);
    if (row.right) {
      EXPECT_TRUE(again.seen);
      EXPECT_EQ(clipboardText().first, row.newRow0);
    } else {
      EXPECT_EQ(std::vector<uint8_t>(*marks, *marks + 2), (std::vector<uint8_t>{1, 0}));
      EXPECT_EQ(cell(row.id, 0, 0), L"☑");
    }
  }
}

TEST_F(ContextMenuTest, ARightClickBelowTheLastRowShowsNoMenu) {
  showRows();
  for (const ListCase& target : LISTS) {
    SCOPED_TRACE(target.name);
    contextList = 0;
    contextRow = 1;
    MenuVisit plan;
    EXPECT_EQ(rightClick(target.id, belowRows(target.id, 3), plan), 0u);
    EXPECT_FALSE(plan.seen);
    EXPECT_EQ(contextList, target.contextList) << "the list is noted even without a row";
    EXPECT_EQ(contextRow, 1) << "the row is not";
    for (int r = 0; r < 3; r++) EXPECT_EQ(itemState(target.id, r), 0u) << "row " << r;
  }
}

TEST_F(ContextMenuTest, CopyPathPutsExactlyThePathOnTheClipboardAndConfirmsInGreen) {
  showRows();
  for (const ListCase& target : LISTS) {
    SCOPED_TRACE(target.name);
    setStatus(BEFORE);
    choose(target.id, 1, CMD_COPY_PATH);
    const std::pair<std::wstring, size_t> copied = clipboardText();
    EXPECT_EQ(copied.first, target.row1Path);
    EXPECT_EQ(copied.second, (wcslen(target.row1Path) + 1) * sizeof(wchar_t))
        << "the path and its NUL, nothing more";
    EXPECT_STREQ(statusText, COPIED);
    EXPECT_EQ(statusColor, GREEN);
  }
  ASSERT_TRUE(pumpUntil([] { return statusColor == GetSysColor(COLOR_BTNTEXT); }, 15000))
      << "the timer returns the colour";
  EXPECT_STREQ(statusText, COPIED) << "and keeps the text";
}

TEST_F(ContextMenuTest, CopyPathWhileAnotherThreadHoldsTheClipboardReportsTheFailure) {
  showRows();
  {
    ClipboardHolder holder;
    ASSERT_TRUE(holder.holding());
    choose(ID_SEARCH_LIST, 0, CMD_COPY_PATH);
    EXPECT_STREQ(statusText, COPY_FAILED);
    EXPECT_EQ(statusColor, GetSysColor(COLOR_BTNTEXT));
  }
  EXPECT_EQ(clipboardText().first, EARLIER_CLIPBOARD);
}

// The menu kept only a row number and fetched the row when a command was chosen: rows
// replaced while the menu was open made it copy another file's path, or nothing.
TEST_F(ContextMenuTest, ACommandActsOnTheRightClickedFileWhateverTheListBecameMeanwhile) {
  struct Row {
    const char* name;
    int listId;
    std::function<void()> change;
    const wchar_t* clipboard;  // row 2's path when it was right-clicked
  } const rows[] = {
      // cppcheck-suppress constStatement ; it reads the table's braced lists as comma expressions.
      {"new search results", ID_SEARCH_LIST,
       [this] { showSearchFiles({BIG_FILE, EMPTY_FILE, ROOT_FILE}); }, BIG_FILE},
      {"search list cleared", ID_SEARCH_LIST, [this] { showSearchEntries({}); }, BIG_FILE},
      {"the index replaced under the results", ID_SEARCH_LIST,
       [this] { showSearchEntries({0, 1, 99}); }, BIG_FILE},
      {"a new scan", ID_SCAN_LIST,
       [this] {
         showScanRows({makeRow(L"E:\\n0", 2), makeRow(L"E:\\n1", 2), makeRow(L"E:\\n2", 2)});
       },
       L"E:\\s2.txt"},
      {"fewer scan rows", ID_SCAN_LIST, [this] { showScanRows({makeRow(L"E:\\n0", 2)}); }, L"E:\\s2.txt"},
      {"to-do rows removed", ID_TODO_LIST, [this] { showTodoRows({makeRow(L"F:\\only", 4)}); }, L"F:\\t2.txt"},
      {"to-do rows replaced", ID_TODO_LIST,
       [this] {
         showTodoRows({makeRow(L"F:\\m0", 2), makeRow(L"F:\\m1", 2), makeRow(L"F:\\m2", 2)});
       },
       L"F:\\t2.txt"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    showRows();
    startAgain();
    choose(row.listId, 2, CMD_COPY_PATH, row.change);
    EXPECT_EQ(clipboardText().first, row.clipboard);
    EXPECT_STREQ(statusText, COPIED);
  }
}

TEST_F(ContextMenuTest, CommandsWithoutARightClickedRowDoNothing) {
  showRows();
  struct Row {
    const char* name;
    int32_t list;
    int32_t row;
    int command;
  } const rows[] = {
      {"before the first right click", 0, -1, CMD_COPY_PATH},
      {"a list but no row", 1, -1, CMD_COPY_PATH},
      {"no list", 4, 0, CMD_COPY_PATH},
      {"another command", 1, 0, 5003},
      {"open, before the first right click", 0, -1, CMD_OPEN_FOLDER},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    contextList = row.list;
    contextRow = row.row;
    onContextCommand(row.command);
    EXPECT_EQ(clipboardText().first, EARLIER_CLIPBOARD);
    EXPECT_STREQ(statusText, BEFORE);
  }
}

// The copy of the right-clicked row outlived the test that made it: a later test that
// named the same list and row acted on the earlier test's file.
TEST_F(ContextMenuTest, TheResetForgetsTheRightClickedRowAndItsCopy) {
  showRows();
  MenuVisit dismiss;
  ASSERT_EQ(rightClick(ID_SEARCH_LIST, onName(ID_SEARCH_LIST, 1), dismiss), 0u);
  ASSERT_TRUE(dismiss.seen);
  ASSERT_EQ(contextList, 1);
  ASSERT_EQ(contextRow, 1);
  resetContextMenuState();
  EXPECT_EQ(contextList, 0) << "before the first right click";
  EXPECT_EQ(contextRow, -1);
  // The same target named again, with no right click since the reset: no copy is left to
  // act on, so the clipboard and the status stay as they were.
  contextList = 1;
  contextRow = 1;
  onContextCommand(CMD_COPY_PATH);
  EXPECT_EQ(clipboardText().first, EARLIER_CLIPBOARD);
  EXPECT_STREQ(statusText, BEFORE);
}

TEST_F(ContextMenuTest, OpenContainingFolderStartsExplorerOnTheFile) {
  showRows();
  struct Row {
    const char* name;
    int row;
    const wchar_t* parameters;
    const wchar_t* title;  // null: not checked
  } const rows[] = {
      {"two folders down", 1, L" /select,\"D:\\docs\\deep\\report.txt\"", L"deep"},
      {"in the root of the drive", 0, L" /select,\"D:\\top.txt\"", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(explorerWindows().empty());
    choose(ID_SEARCH_LIST, row.row, CMD_OPEN_FOLDER);
    std::vector<ExplorerWindow> opened;
    ASSERT_TRUE(pumpUntil([&] { return !(opened = explorerWindows()).empty(); }, 60000))
        << "no Explorer window";
    ASSERT_EQ(opened.size(), 1u);
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | SYNCHRONIZE, FALSE,
                                 opened[0].process);
    ASSERT_NE(process, nullptr);
    const std::wstring commandLine = commandLineOf(process);
    const std::wstring parameters = row.parameters;
    ASSERT_GT(commandLine.size(), parameters.size()) << ::testing::PrintToString(commandLine);
    EXPECT_EQ(commandLine.substr(commandLine.size() - parameters.size()), parameters);
    EXPECT_NE(commandLine.find(L"explorer.exe"), std::wstring::npos)
        << ::testing::PrintToString(commandLine);
    if (row.title) {
      EXPECT_TRUE(pumpUntil([&] { return windowText(opened[0].window) == row.title; }, 20000))
          << ::testing::PrintToString(windowText(opened[0].window));
    }
    EXPECT_STREQ(statusText, BEFORE) << "nothing is reported";
    PostMessageW(opened[0].window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(pumpUntil([&] { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }, 30000))
        << "Explorer did not close";
    CloseHandle(process);
  }
}


// Makes the file and its folders; past MAX_PATH through the "\\?\" form.
void makeFileWithFolders(const std::wstring& path) {
  const std::wstring full = L"\\\\?\\" + path;
  for (size_t at = full.find(L'\\', 7); at != std::wstring::npos; at = full.find(L'\\', at + 1))
    CreateDirectoryW(full.substr(0, at).c_str(), nullptr);
  HANDLE file = CreateFileW(full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << ::testing::PrintToString(path);
  CloseHandle(file);
}

// Started Explorer processes that were asked to select a file, by process id.
std::vector<DWORD> selectingExplorers() {
  std::vector<DWORD> found;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return found;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (_wcsicmp(entry.szExeFile, L"explorer.exe") != 0) continue;
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, entry.th32ProcessID);
    if (!process) continue;
    if (commandLineOf(process).find(L"/select,") != std::wstring::npos) found.push_back(entry.th32ProcessID);
    CloseHandle(process);
  }
  CloseHandle(snapshot);
  return found;
}

// Waits for the Explorer that the command started, checks that it was told to select
// `path`, and ends it.
void expectExplorerSelecting(const std::wstring& path) {
  std::vector<DWORD> started;
  ASSERT_TRUE(pumpUntil([&] { return !(started = selectingExplorers()).empty(); }, 60000)) << "no Explorer";
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | PROCESS_TERMINATE | SYNCHRONIZE,
                               FALSE, started[0]);
  ASSERT_NE(process, nullptr);
  const std::wstring commandLine = commandLineOf(process);
  const std::wstring parameters = L" /select,\"" + path + L"\"";
  ASSERT_GT(commandLine.size(), parameters.size()) << ::testing::PrintToString(commandLine);
  EXPECT_EQ(commandLine.substr(commandLine.size() - parameters.size()), parameters);
  TerminateProcess(process, 0);
  EXPECT_EQ(WaitForSingleObject(process, 30000), WAIT_OBJECT_0);
  CloseHandle(process);
  for (const ExplorerWindow& window : explorerWindows()) PostMessageW(window.window, WM_CLOSE, 0, 0);
}

// The path goes to Explorer between quotes, whole, whatever it holds: blanks and commas
// that Explorer would otherwise split at, other scripts, and the longest path a row holds.
// Wine's Explorer shows no window for some of them, so its command line is read from the
// process itself.
TEST_F(ContextMenuTest, OpenContainingFolderGivesExplorerTheWholePathOfAnyFile) {
  const std::wstring longFolder = L"C:\\" + std::wstring(200, L'a') + L"\\" + std::wstring(200, L'b');
  const std::wstring longPath = longFolder + L"\\" + std::wstring(518 - longFolder.size() - 5, L'c') + L".txt";
  ASSERT_EQ(longPath.size(), 518u);
  // On C:, which the index of these tests leaves out.
  const std::vector<std::wstring> paths = {L"C:\\with blanks, and commas\\a b, c.txt", L"C:\\中文目录\\报告 1.txt",
                                           longPath};
  std::vector<FileRow> rows;
  for (const std::wstring& path : paths) {
    makeFileWithFolders(path);
    rows.push_back(makeRow(path.c_str(), (uint32_t)(path.size() - path.find_last_of(L'\\') - 1)));
  }
  showTodoRows(rows);
  for (int row = 0; row < (int)paths.size(); row++) {
    SCOPED_TRACE(::testing::PrintToString(paths[row]));
    ASSERT_TRUE(selectingExplorers().empty());
    choose(ID_TODO_LIST, row, CMD_OPEN_FOLDER);
    expectExplorerSelecting(paths[row]);
  }

  // A row gone while the menu was open: Explorer still opens on the right-clicked file.
  ASSERT_TRUE(selectingExplorers().empty());
  choose(ID_TODO_LIST, 1, CMD_OPEN_FOLDER, [this, &rows] { showTodoRows({rows[0]}); });
  expectExplorerSelecting(paths[1]);
}

}  // namespace
