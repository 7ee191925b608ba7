#include "tests/support/todo_fixture.h"

#include <commctrl.h>

#include "app/controls.h"
#include "app/ids.h"
#include "app/memory.h"
#include "app/shared_state.h"
#include "scan/scan_rows.h"
#include "tests/support/held_index_lock.h"
#include "todo/todo_rows.h"

void TodoPageTest::SetUp() {
  // Counted before the session exists; TearDown counts again after destroying it, so a block left
  // behind shows as a difference.
  liveBefore = memLiveBlocks();
  shell = std::make_unique<ShellSession>();
  ASSERT_TRUE(shell->started());
  showTab(PAGE_TODO);
}

void TodoPageTest::TearDown() {
  shell->close();
  shell.reset();
  EXPECT_EQ(memLiveBlocks(), liveBefore);
}

std::vector<SeenDialog> TodoPageTest::click(int id, std::vector<Answer> script) {
  return pressAnswering(id, std::move(script));
}

FileRow rowOf(const std::wstring& path) {
  FileRow row{};
  WIN32_FILE_ATTRIBUTE_DATA facts{};
  EXPECT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &facts)) << "no file " << path;
  // Strictly less, so the zeroed row keeps a terminating NUL after the copied units.
  EXPECT_LT(path.size(), (size_t)ROW_PATH_UNITS);
  wmemcpy(row.path, path.c_str(), path.size());
  row.pathLength = (uint32_t)path.size();
  // For D:\a\b.txt the path has 10 units and the last backslash is at 4, giving 10 - 4 - 1 = 5,
  // the length of b.txt.
  row.nameLength = (uint32_t)(path.size() - path.find_last_of(L'\\') - 1);
  row.size = ((uint64_t)facts.nFileSizeHigh << 32) | facts.nFileSizeLow;
  row.lastWriteTime = facts.ftLastWriteTime;
  row.creationTime = facts.ftCreationTime;
  row.attributes = facts.dwFileAttributes;
  return row;
}

void setScanRows(const std::vector<FileRow>& rows, const std::vector<uint64_t>& marked) {
  resetScanRows();
  {
    HeldIndexLock hold;
    for (const FileRow& row : rows) ASSERT_TRUE(appendScanRow(row));
  }
  setMarks(&scanMarks, &scanMarksSize, rows.size(), marked);
}

void setMarks(uint8_t** marks, uint64_t* size, uint64_t rows, const std::vector<uint64_t>& marked) {
  // With no rows a zeroed block of one byte is still made, so the size is never 0.
  const uint64_t bytes = rows ? rows : 1;
  uint8_t* grown = (uint8_t*)memRealloc(*marks, (size_t)bytes);
  ASSERT_NE(grown, nullptr);
  memset(grown, 0, (size_t)bytes);
  for (uint64_t row : marked) grown[row] = 1;
  *marks = grown;
  *size = bytes;
}

void markIntoTodo(const std::vector<std::wstring>& paths) {
  std::vector<FileRow> rows;
  std::vector<uint64_t> all;
  for (const std::wstring& path : paths) {
    // The size before the push is the index the new row gets, so every row ends up marked.
    all.push_back(rows.size());
    rows.push_back(rowOf(path));
  }
  setScanRows(rows, all);
  pressButton(ID_SCAN_MARK);
}

HWND todoView() { return pageControls[SLOT_TODO_LIST]; }

std::vector<std::wstring> todoPaths() {
  std::vector<std::wstring> paths;
  for (uint64_t i = 0; i < todoCount; i++) paths.emplace_back(todoRows[i].path, todoRows[i].pathLength);
  return paths;
}

int itemCount() { return (int)SendMessageW(todoView(), LVM_GETITEMCOUNT, 0, 0); }

std::vector<std::wstring> viewNames() {
  std::vector<std::wstring> names;
  for (int i = 0; i < itemCount(); i++) {
    wchar_t text[ROW_PATH_UNITS] = L"";
    LVITEMW item{};
    item.iSubItem = 0;
    item.pszText = text;
    item.cchTextMax = ROW_PATH_UNITS;
    SendMessageW(todoView(), LVM_GETITEMTEXTW, i, (LPARAM)&item);
    names.push_back(text);
  }
  return names;
}

std::vector<UINT> stateImages() {
  std::vector<UINT> images;
  for (int i = 0; i < itemCount(); i++)
    images.push_back(((UINT)SendMessageW(todoView(), LVM_GETITEMSTATE, i, LVIS_STATEIMAGEMASK)) >> 12);
  return images;
}

std::vector<int> selectedItems() {
  std::vector<int> items;
  for (int i = 0; i < itemCount(); i++)
    if (SendMessageW(todoView(), LVM_GETITEMSTATE, i, LVIS_SELECTED) & LVIS_SELECTED) items.push_back(i);
  return items;
}

void setTick(int item, bool ticked) {
  LVITEMW state{};
  state.state = INDEXTOSTATEIMAGEMASK(ticked ? 2 : 1);
  // The mask confines the change to the tick and leaves the selection alone. Image 2 travels as
  // 0x2000, which stateImages shifts back down to 2.
  state.stateMask = LVIS_STATEIMAGEMASK;
  SendMessageW(todoView(), LVM_SETITEMSTATE, item, (LPARAM)&state);
}

void setSelected(int item, bool selected) {
  LVITEMW state{};
  state.state = selected ? LVIS_SELECTED : 0;
  state.stateMask = LVIS_SELECTED;
  SendMessageW(todoView(), LVM_SETITEMSTATE, item, (LPARAM)&state);
}
