#pragma once
// The real window with D: (file_lists_setup.sh) indexed by the real builder, and the rows
// of the three lists set up by hand the way their owners set them.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/controls.h"
#include "app/ids.h"
#include "app/memory.h"
#include "app/shared_state.h"
#include "app/status_line.h"
#include "drives/drive_table.h"
#include "index/index_store.h"
#include "lists/format.h"
#include "scan/scan_rows.h"
#include "search/search_query.h"
#include "tests/support/held_index_lock.h"
#include "tests/support/shell_session.h"
#include "tests/support/tamlo_driver.h"
#include "todo/todo_rows.h"

inline const wchar_t* const ROOT_FILE = L"D:\\top.txt";
inline const wchar_t* const REPORT_FILE = L"D:\\docs\\deep\\report.txt";
inline const wchar_t* const BIG_FILE = L"D:\\docs\\deep\\big.bin";
inline const wchar_t* const EMPTY_FILE = L"D:\\docs\\empty.log";

// A row the way the walker records one: the name is the last nameLength units.
inline FileRow makeRow(const wchar_t* path, uint32_t nameLength, uint64_t size = 0) {
  FileRow row{};
  row.pathLength = (uint32_t)formatWide(row.path, ROW_PATH_UNITS, L"%s", path);
  row.nameLength = nameLength;
  row.size = size;
  return row;
}

inline FILETIME fileTime(uint64_t ticks) {
  FILETIME time;
  time.dwLowDateTime = (DWORD)ticks;
  time.dwHighDateTime = (DWORD)(ticks >> 32);
  return time;
}

class FileListTest : public ::testing::Test {
 protected:
  ShellSession shell;

  void SetUp() override {
    ASSERT_TRUE(shell.started());
    for (int n = 0; n < driveTable.driveCount; n++)
      if (driveTable.drives[n].letter == L'C')
        SendMessageW(driveTable.drives[n].checkBox, BM_SETCHECK, BST_UNCHECKED, 0);
    pressButton(ID_REBUILD_INDEX);
    ASSERT_TRUE(pumpUntil([] { return wcscmp(statusText, L"索引建立完成，共 4 条记录") == 0; }, 60000))
        << "status: " << ::testing::PrintToString(std::wstring(statusText)) << ", indexBusy " << indexBusy
        << ", rebuildPending " << rebuildPending;
    // The version check the completed build arms has no part in these tests.
    KillTimer(shell.window(), TIMER_UPDATE_CHECK);
  }

  HWND list(int id) const { return shell.control(id); }

  // The entry of activeStore that holds path; fails the test when there is none.
  static uint32_t entryOf(const wchar_t* path) {
    uint32_t found = UINT32_MAX;
    {
      HeldIndexLock hold;
      for (uint64_t n = 0; n < activeStore->entryCount; n++) {
        FileRow row;
        if (entryToRow(activeStore, n, &row) && wcscmp(row.path, path) == 0) found = (uint32_t)n;
      }
    }
    EXPECT_NE(found, UINT32_MAX) << "not indexed";
    return found;
  }

  static void setItemCount(HWND view, uint64_t count) {
    SendMessageW(view, LVM_SETITEMCOUNT, (WPARAM)count, LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
    InvalidateRect(view, nullptr, TRUE);
  }

  // Installs entry numbers as the search results, with zeroed marks, and shows
  // itemCount rows (the result count when it is 0).
  void showSearchEntries(const std::vector<uint32_t>& entries, uint64_t itemCount = 0) {
    ASSERT_GE(resultCapacity, entries.size());
    {
      HeldIndexLock hold;
      if (!entries.empty()) memcpy(resultEntries, entries.data(), entries.size() * sizeof(uint32_t));
      resultCount = entries.size();
    }
    replaceMarks(&searchMarks, &searchMarksSize, entries.size());
    setItemCount(list(ID_SEARCH_LIST), itemCount ? itemCount : entries.size());
  }
  void showSearchFiles(const std::vector<const wchar_t*>& paths) {
    std::vector<uint32_t> entries;
    for (const wchar_t* path : paths) entries.push_back(entryOf(path));
    showSearchEntries(entries);
  }

  void showScanRows(const std::vector<FileRow>& rows, uint64_t itemCount = 0) {
    {
      HeldIndexLock hold;
      replaceRows(&scanRows, &scanRowCount, &scanRowCapacity, rows);
      replaceMarks(&scanMarks, &scanMarksSize, rows.size());
    }
    setItemCount(list(ID_SCAN_LIST), itemCount ? itemCount : rows.size());
  }

  // The to-do list holds one real item per row, carrying its row number.
  void showTodoRows(const std::vector<FileRow>& rows) {
    {
      HeldIndexLock hold;
      replaceRows(&todoRows, &todoCount, &todoCapacity, rows);
    }
    HWND view = list(ID_TODO_LIST);
    // Rows need a column to have a place on the screen.
    HWND header = (HWND)SendMessageW(view, LVM_GETHEADER, 0, 0);
    if (SendMessageW(header, HDM_GETITEMCOUNT, 0, 0) <= 0) {
      LVCOLUMNW column{};
      column.mask = LVCF_WIDTH | LVCF_TEXT;
      column.cx = 240;
      column.pszText = const_cast<wchar_t*>(L"文件名");
      SendMessageW(view, LVM_INSERTCOLUMNW, 0, (LPARAM)&column);
    }
    SendMessageW(view, LVM_DELETEALLITEMS, 0, 0);
    for (size_t i = 0; i < rows.size(); i++) {
      LVITEMW item{};
      item.mask = LVIF_TEXT | LVIF_PARAM;
      item.iItem = (int)i;
      item.pszText = todoRows[i].path + (todoRows[i].pathLength - todoRows[i].nameLength);
      item.lParam = (LPARAM)i;
      SendMessageW(view, LVM_INSERTITEMW, 0, (LPARAM)&item);
    }
  }

  // The text the list view shows in a cell; it asks the window for it like a painted cell.
  std::wstring cell(int listId, int row, int column) const {
    wchar_t text[ROW_PATH_UNITS] = L"";
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = ROW_PATH_UNITS;
    SendMessageW(list(listId), LVM_GETITEMTEXTW, row, (LPARAM)&item);
    return text;
  }
  std::vector<std::wstring> cells(int listId, int row) const {
    std::vector<std::wstring> texts;
    for (int column = 0; column < 7; column++) texts.push_back(cell(listId, row, column));
    return texts;
  }

  // The middle of a cell in screen coordinates; the cursor goes there.
  POINT cellPoint(int listId, int row, int column) const {
    HWND view = list(listId);
    RECT rowBox{};
    rowBox.left = LVIR_BOUNDS;
    SendMessageW(view, LVM_GETITEMRECT, row, (LPARAM)&rowBox);
    RECT columnBox{};
    HWND header = (HWND)SendMessageW(view, LVM_GETHEADER, 0, 0);
    SendMessageW(header, HDM_GETITEMRECT, column, (LPARAM)&columnBox);
    POINT at{(columnBox.left + columnBox.right) / 2, (rowBox.top + rowBox.bottom) / 2};
    ClientToScreen(view, &at);
    return at;
  }
  // Below the last row of a list holding `rows` rows, in the first column.
  POINT belowRows(int listId, int rows) const {
    POINT at = cellPoint(listId, rows - 1, 0);
    RECT rowBox{};
    rowBox.left = LVIR_BOUNDS;
    SendMessageW(list(listId), LVM_GETITEMRECT, 0, (LPARAM)&rowBox);
    at.y += 3 * (rowBox.bottom - rowBox.top);
    return at;
  }

  // Moves the cursor and waits until it stays there. For 100 ms after a move Wine answers
  // from the position its server was last given, which Wine's desktop process can still
  // overwrite with the pointer's place before the move (after a window appeared under
  // it); only later readings come from the display itself.
  static bool placeCursor(POINT at) {
    DWORD movedAt = GetTickCount();
    SetCursorPos(at.x, at.y);
    return pumpUntil(
        [&] {
          POINT now{};
          GetCursorPos(&now);
          if (now.x != at.x || now.y != at.y) {
            SetCursorPos(at.x, at.y);
            movedAt = GetTickCount();
            return false;
          }
          return GetTickCount() - movedAt > 150;
        },
        10000);
  }

  // Holds the window's thread in the handler of a posted message, as a long result install
  // or a lock held for many rows does, while `meanwhile` sends real input from a thread of
  // its own; then lets the thread handle what was queued, until no input is left and
  // `done` holds. False when that did not happen within the wait.
  static bool whileThreadHeld(const std::function<void()>& meanwhile, const std::function<bool()>& done) {
    constexpr UINT HOLD_MESSAGE = WM_APP + 77;
    // A click soon after the one before, at the same place, would arrive as a double click,
    // which the list does not report as a click.
    static DWORD lastInputAt = GetTickCount() - GetDoubleClickTime();
    pumpUntil([] { return GetTickCount() - lastInputAt > GetDoubleClickTime(); }, 5000);
    HANDLE held = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE released = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread input([&] {
      WaitForSingleObject(held, 30000);
      meanwhile();
      lastInputAt = GetTickCount();
      SetEvent(released);
    });
    bool holdOver = false;
    PostThreadMessageW(GetCurrentThreadId(), HOLD_MESSAGE, 0, 0);
    const bool handled = pumpUntil(
        [&] { return holdOver && HIWORD(GetQueueStatus(QS_INPUT)) == 0 && done(); }, 15000,
        [&](MSG& message) {
          if (!message.hwnd && message.message == HOLD_MESSAGE) {
            SetEvent(held);
            WaitForSingleObject(released, 30000);
            holdOver = true;
            return;
          }
          TranslateMessage(&message);
          DispatchMessageW(&message);
        });
    SetEvent(held);
    input.join();
    CloseHandle(held);
    CloseHandle(released);
    return handled;
  }

  // A point of the main window outside every list: the status bar's middle.
  static POINT outsideTheLists() {
    RECT bar{};
    GetWindowRect(statusBar(), &bar);
    return POINT{(bar.left + bar.right) / 2, (bar.top + bar.bottom) / 2};
  }

  // A click at a screen point as the list reports it to the window, with the point in the
  // list's client coordinates. The list view's own handling of button messages tracks the
  // mouse for a drag, which the moves of the cursor would disturb.
  void notifyFromList(int listId, UINT code, POINT at) const {
    NMITEMACTIVATE note{};
    note.hdr.hwndFrom = list(listId);
    note.hdr.idFrom = (UINT_PTR)listId;
    note.hdr.code = code;
    note.iItem = -1;
    note.ptAction = at;
    ScreenToClient(list(listId), &note.ptAction);
    SendMessageW(shell.window(), WM_NOTIFY, (WPARAM)listId, (LPARAM)&note);
  }

 private:
  // The owners' arrays come from memAlloc, and the shell frees them at its end.
  static void replaceRows(FileRow** array, uint64_t* count, uint64_t* capacity,
                          const std::vector<FileRow>& rows) {
    memFree(*array);
    *array = (FileRow*)memAlloc((rows.size() + 1) * sizeof(FileRow));
    ASSERT_NE(*array, nullptr);
    if (!rows.empty()) memcpy(*array, rows.data(), rows.size() * sizeof(FileRow));
    *count = rows.size();
    *capacity = rows.size() + 1;
  }
  static void replaceMarks(uint8_t** marks, uint64_t* size, size_t count) {
    memFree(*marks);
    *marks = (uint8_t*)memAllocZeroed(count + 1);
    *size = *marks ? count : 0;
  }
};
