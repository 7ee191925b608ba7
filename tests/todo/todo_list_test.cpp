// The to-do list in the real window: marking scan and search rows of the fixture files of
// D: (todo_list_setup.sh) with the real mark buttons, the list view, and the commands that
// prune it.
#include "todo/todo_list.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/controls.h"
#include "app/ids.h"
#include "app/memory.h"
#include "app/shared_state.h"
#include "app/status_line.h"
#include "index/directory_walker.h"
#include "lists/format.h"
#include "scan/scan_rows.h"
#include "search/search_query.h"
#include "tests/support/dialog_answerer.h"
#include "tests/support/held_index_lock.h"
#include "tests/support/shell_session.h"
#include "tests/support/todo_fixture.h"
#include "tests/support/wide_text.h"

namespace {

// The order is neither alphabetical nor the reverse, so a list that had been sorted would not
// compare equal to it.
const std::vector<std::wstring> THREE = {L"D:\\three\\one.txt", L"D:\\three\\two.txt", L"D:\\three\\three.txt"};
const wchar_t* const NOTHING_MARKED = L"请先勾选要标记的文件（点击“标记”列）";

// Keeps the order of paths, so a position in marked names the same file before and after the
// conversion.
std::vector<FileRow> rowsOf(const std::vector<std::wstring>& paths) {
  std::vector<FileRow> rows;
  for (const std::wstring& path : paths) rows.push_back(rowOf(path));
  return rows;
}

// The end is left out: upTo(3) gives 0, 1, 2, and upTo(0) gives nothing.
std::vector<uint64_t> upTo(uint64_t count) {
  std::vector<uint64_t> numbers;
  for (uint64_t i = 0; i < count; i++) numbers.push_back(i);
  return numbers;
}

// The buffer starts empty, so a cell that cannot be read gives an empty string rather than stray
// units. LVM_GETITEMTEXTW takes the item from wParam but the column from the structure.
std::wstring cell(int item, int column) {
  wchar_t text[ROW_PATH_UNITS] = L"";
  LVITEMW cellText{};
  cellText.iSubItem = column;
  cellText.pszText = text;
  cellText.cchTextMax = ROW_PATH_UNITS;
  SendMessageW(todoView(), LVM_GETITEMTEXTW, item, (LPARAM)&cellText);
  return text;
}

// Reads the numbers stored with the items, not their positions. LVM_GETITEMW takes the item from
// the structure, and fills in lParam only because the mask asks for it.
std::vector<LPARAM> itemData() {
  std::vector<LPARAM> data;
  const int items = (int)SendMessageW(todoView(), LVM_GETITEMCOUNT, 0, 0);
  for (int i = 0; i < items; i++) {
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = i;
    SendMessageW(todoView(), LVM_GETITEMW, 0, (LPARAM)&item);
    data.push_back(item.lParam);
  }
  return data;
}

// Indexes D:\many (300 files) into the active store as a build does.
void indexMany() {
  // The walk and the flush both run while buildingStore is set. It is reset before the count is
  // checked, so no later step of a test runs with a build still open.
  buildingStore = activeStore;
  walkDirectory(L"D:\\many", 7, /*noRecursion=*/0, /*minSize=*/0, /*maxSize=*/0, /*scanKind=*/0);
  flushIndexBatch();
  buildingStore = nullptr;
  // A failed ASSERT leaves only this helper; the calling test goes on. The tests rely on entry
  // numbers 0 to 299 being the ones that exist.
  ASSERT_EQ(activeStore->entryCount, 300u);
}

// The search results are the given entry numbers; those at the positions in marked are
// marked.
void setResults(const std::vector<uint32_t>& entries, const std::vector<uint64_t>& marked) {
  // Both checks come before the copy because std::copy knows no bounds: more entries than
  // resultCapacity would be written past the array.
  ASSERT_NE(resultEntries, nullptr);
  ASSERT_LE(entries.size(), resultCapacity);
  {
    // The entries and their count change under one hold, so whoever takes the lock never sees a
    // new count with old entries. The hold ends with the block, before the marks are set.
    HeldIndexLock hold;
    std::copy(entries.begin(), entries.end(), resultEntries);
    resultCount = entries.size();
  }
  // Marks go by position in the results, not by entry number: with entries {7, 300} the mark at 1
  // belongs to entry 300.
  setMarks(&searchMarks, &searchMarksSize, entries.size(), marked);
}

// Position and entry number coincide in this list, so marks from upTo(n) choose exactly the
// entries below n.
std::vector<uint32_t> entriesUpTo(uint32_t count) {
  std::vector<uint32_t> entries;
  for (uint32_t i = 0; i < count; i++) entries.push_back(i);
  return entries;
}

// The names D:\many\f000.txt .. f(count - 1), in order.
std::vector<std::wstring> manyNames(int count) {
  // The zero padding makes text order the same as number order (f009 before f010), which lets a
  // sorted to-do list be compared with these names directly.
  std::vector<std::wstring> names;
  for (int i = 0; i < count; i++) {
    wchar_t path[32];
    formatWide(path, ARRAYSIZE(path), L"D:\\many\\f%03d.txt", i);
    names.push_back(path);
  }
  return names;
}

// Adds to the page fixture the step most tests begin with, filling the scan list and pressing its
// mark button, and the reading of the count label.
class TodoList : public TodoPageTest {
 protected:
  // Replaces the whole scan list before the click, so marked holds positions in paths. Tests that
  // arm an allocation failure for the click alone call setScanRows and click themselves, as the
  // failure would otherwise be armed while the rows are being set up.
  void markScan(const std::vector<std::wstring>& paths, const std::vector<uint64_t>& marked) {
    setScanRows(rowsOf(paths), marked);
    click(ID_SCAN_MARK);
  }
  std::wstring countLabel() const { return windowText(shell->control(ID_TODO_COUNT)); }
};

TEST_F(TodoList, TheViewHasFiveColumnsCheckBoxesAndFullRowSelect) {
  const DWORD styles = (DWORD)SendMessageW(todoView(), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
  // The bits are tested one by one, so further styles may be set without failing the test, and a
  // missing one is named in the output.
  for (DWORD style : {LVS_EX_CHECKBOXES, LVS_EX_FULLROWSELECT, LVS_EX_GRIDLINES, LVS_EX_DOUBLEBUFFER})
    EXPECT_TRUE(styles & style) << std::hex << style;
  struct Column {
    const wchar_t* header;
    int width;
    int format;
  } columns[] = {{L"文件名", 240, LVCFMT_LEFT},
                 {L"所在路径", 320, LVCFMT_LEFT},
                 {L"大小", 100, LVCFMT_RIGHT},
                 {L"修改时间", 150, LVCFMT_LEFT},
                 {L"属性", 120, LVCFMT_LEFT}};
  for (int i = 0; i < 5; i++) {
    SCOPED_TRACE(i);
    wchar_t header[32] = L"";
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    column.pszText = header;
    column.cchTextMax = 32;
    ASSERT_TRUE(SendMessageW(todoView(), LVM_GETCOLUMNW, i, (LPARAM)&column));
    EXPECT_STREQ(header, columns[i].header);
    EXPECT_EQ(column.cx, columns[i].width);
    // The format field can carry other flags besides the alignment, so only the alignment bits are
    // compared.
    EXPECT_EQ(column.fmt & LVCFMT_JUSTIFYMASK, columns[i].format);
  }
  // Asking for column index 5 has to fail; this is what proves that there are no more than five
  // columns.
  LVCOLUMNW sixth{};
  sixth.mask = LVCF_WIDTH;
  EXPECT_FALSE(SendMessageW(todoView(), LVM_GETCOLUMNW, 5, (LPARAM)&sixth));
  EXPECT_EQ(countLabel(), L"待办文件：共 0 项");
}

TEST_F(TodoList, MarkingTheSameScanRowsTwiceAddsThemOnceAndEveryRebuildDropsTicksAndSelection) {
  // A fourth, unmarked row stays out.
  const std::vector<std::wstring> paths = {THREE[0], THREE[1], L"D:\\case\\Report.txt", THREE[2]};
  // Position 2 is Report.txt and stays unmarked, so the rows that arrive are exactly THREE, in
  // scan order.
  markScan(paths, {0, 1, 3});
  EXPECT_STREQ(statusText, L"已标记 3 个文件到待办（新增 3 个）");
  EXPECT_EQ(todoPaths(), THREE);
  EXPECT_EQ(viewNames(), (std::vector<std::wstring>{L"one.txt", L"two.txt", L"three.txt"}));
  EXPECT_EQ(cell(1, 1), L"D:\\three");
  EXPECT_EQ(cell(1, 2), L"5 B");
  EXPECT_EQ(cell(1, 3), L"2021-03-04 05:06");
  // The blank at the end belongs to the expected cell text.
  EXPECT_EQ(cell(1, 4), L"存档 ");
  EXPECT_EQ(countLabel(), L"待办文件：共 3 项");
  // State image 1 is the empty box and 2 the ticked one; the other tests use the same numbers.
  EXPECT_EQ(stateImages(), (std::vector<UINT>{1, 1, 1})) << "new items start with the empty box";
  EXPECT_EQ(itemData(), (std::vector<LPARAM>{0, 1, 2})) << "item data is the row number";
  // The status colour timer was armed: it brings a changed colour back.
  statusColor = RGB(0, 140, 0);
  // The colour changes only when the timer message is dispatched, so the wait has to pump
  // messages. The limit is 20000 ms.
  EXPECT_TRUE(pumpUntil([] { return statusColor == GetSysColor(COLOR_BTNTEXT); }, 20000));
  EXPECT_STREQ(statusText, L"已标记 3 个文件到待办（新增 3 个）") << "the text stays";

  // A tick and a selection are set beforehand so that a rebuild can be seen: the second click adds
  // no row, yet both must be gone after it.
  setTick(0, true);
  setSelected(2, true);
  click(ID_SCAN_MARK);
  EXPECT_STREQ(statusText, L"已标记 3 个文件到待办（新增 0 个）");
  EXPECT_EQ(todoPaths(), THREE);
  EXPECT_EQ(stateImages(), (std::vector<UINT>{1, 1, 1}));
  EXPECT_TRUE(selectedItems().empty());
  EXPECT_EQ(scanMarks[0], 1) << "the marks of the scan list stay";
}

// Paths are compared unit by unit, without folding case. The second marking shows that both
// spellings are found again as they stand, neither taken for the other.
TEST_F(TodoList, PathsThatDifferOnlyInLetterCaseAreTwoRows) {
  const std::vector<std::wstring> paths = {L"D:\\case\\Report.txt", L"D:\\case\\report.txt"};
  markScan(paths, {0, 1});
  EXPECT_STREQ(statusText, L"已标记 2 个文件到待办（新增 2 个）");
  markScan(paths, {0, 1});
  EXPECT_STREQ(statusText, L"已标记 2 个文件到待办（新增 0 个）");
  EXPECT_EQ(todoPaths(), paths);
}

TEST_F(TodoList, NothingToMarkIsSaidAndTheListStaysAsItWas) {
  markScan(THREE, {0, 1, 2});
  // This tick is the witness that the view was left alone: a rebuild would turn the images {1, 2,
  // 1} into {1, 1, 1}.
  setTick(1, true);
  struct Row {
    const char* name;
    bool scan;  // else the search list is marked
    uint32_t rows;
    const wchar_t* text;
  } const rows[] = {
      {"empty scan list", true, 0, L"没有可标记的扫描结果"},
      {"scan rows, none marked", true, 3, NOTHING_MARKED},
      {"empty search list", false, 0, L"没有可标记的搜索结果"},
      {"search rows, none marked", false, 5, NOTHING_MARKED},
  };
  // The search rows need entries in the index, while the scan rows are made from THREE.
  indexMany();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Reset for each case, so a message left over from the case before cannot pass for the
    // expected one.
    setStatus(L"before");
    if (row.scan) {
      // With rows at 0 the range is empty and the scan list has no rows; with 3 it has the whole
      // of THREE, unmarked.
      markScan(std::vector<std::wstring>(THREE.begin(), THREE.begin() + row.rows), /*marked=*/{});
    } else {
      setResults(entriesUpTo(row.rows), /*marked=*/{});
      click(ID_SEARCH_MARK);
    }
    EXPECT_STREQ(statusText, row.text);
    EXPECT_EQ(todoPaths(), THREE);
    EXPECT_EQ(stateImages(), (std::vector<UINT>{1, 2, 1})) << "the view is not rebuilt";
  }
}

// The list grows only when a new row finds it full. 256 rows fill the first block exactly, so the
// capacity stays 256; the next marking meets 256 known paths and one new one, and that one doubles
// the capacity to 512.
TEST_F(TodoList, TheRow257GrowsTheListFrom256To512) {
  indexMany();
  setResults(entriesUpTo(300), upTo(256));
  click(ID_SEARCH_MARK);
  EXPECT_STREQ(statusText, L"已标记 256 个文件到待办（新增 256 个）");
  EXPECT_EQ(todoCount, 256u);
  EXPECT_EQ(todoCapacity, 256u);

  setResults(entriesUpTo(300), upTo(257));
  click(ID_SEARCH_MARK);
  EXPECT_STREQ(statusText, L"已标记 257 个文件到待办（新增 1 个）");
  EXPECT_EQ(todoCount, 257u);
  EXPECT_EQ(todoCapacity, 512u);

  // 257 of the 300 are already listed, which leaves 43 new ones.
  setResults(entriesUpTo(300), upTo(300));
  click(ID_SEARCH_MARK);
  EXPECT_STREQ(statusText, L"已标记 300 个文件到待办（新增 43 个）");
  // Sorted first, because the order in which the walk numbered the files is not part of what is
  // tested.
  EXPECT_EQ(sorted(todoPaths()), manyNames(300));
  EXPECT_EQ(SendMessageW(todoView(), LVM_GETITEMCOUNT, 0, 0), 300);
  EXPECT_EQ(countLabel(), L"待办文件：共 300 项");
}

// Marking takes the rows out a piece at a time, so that the index lock is never held for
// long: every marked row must come through, in order, across the pieces' edges, those of
// the rows taken and those of the rows looked at.
TEST_F(TodoList, MarkingManyScanRowsTakesEveryMarkedRowInOrder) {
  // Large enough to pass row 65536. Marks sit on both sides of that edge (65535 and 65536) and on
  // the last row (65999); with the first 300 rows that makes 303.
  constexpr uint64_t ROWS = 66000;
  std::vector<FileRow> rows;
  rows.reserve(ROWS);
  std::vector<uint64_t> marked = upTo(300);
  for (uint64_t r : {65535ull, 65536ull, 65999ull}) marked.push_back(r);
  for (uint64_t i = 0; i < ROWS; i++) {
    // Marking reads the rows only, not the disk.
    FileRow row{};
    row.pathLength = (uint32_t)formatWide(row.path, ROW_PATH_UNITS, L"E:\\rows\\r%05llu.txt", (unsigned long long)i);
    // The name is the letter r, five digits and ".txt", 10 units. The five digits hold because the
    // row numbers stay below 100000.
    row.nameLength = 10;
    rows.push_back(row);
  }
  setScanRows(rows, marked);
  click(ID_SCAN_MARK);
  EXPECT_STREQ(statusText, L"已标记 303 个文件到待办（新增 303 个）");
  std::vector<std::wstring> expected;
  // The text is taken by its length from the same row numbers, so the comparison covers the order
  // as well as the content.
  for (uint64_t r : marked) expected.push_back(std::wstring(rows[r].path, rows[r].pathLength));
  EXPECT_EQ(todoPaths(), expected);

  click(ID_SCAN_MARK);
  EXPECT_STREQ(statusText, L"已标记 303 个文件到待办（新增 0 个）");
  EXPECT_EQ(todoPaths(), expected);
}

TEST_F(TodoList, AMarkedSearchRowWhoseEntryDoesNotExpandCountsButAddsNothing) {
  indexMany();
  // The index has entries 0 to 299, so 300 is the first number past the end and 0xFFFFFFFF the
  // largest possible. Both are counted among the 4 marked, but only entries 7 and 8 give a path.
  setResults({7, 300, 0xFFFFFFFFu, 8}, {0, 1, 2, 3});
  click(ID_SEARCH_MARK);
  EXPECT_STREQ(statusText, L"已标记 4 个文件到待办（新增 2 个）");
  ASSERT_EQ(todoCount, 2u);
  // The first 9 units are the folder, its backslash and the f that starts the file names.
  for (const std::wstring& path : todoPaths()) EXPECT_EQ(path.substr(0, 9), L"D:\\many\\f");
}

TEST_F(TodoList, RowsThePathListCouldNotCarryCountButStayOut) {
  FileRow withNul = rowOf(THREE[0]);
  // "D:\three" NUL "\one.txt": the shell would take it for the folder D:\three.
  withNul.path[8] = 0;
  FileRow empty = rowOf(THREE[1]);
  // A zero-length path would put a lone NUL into the path list, where an empty string means the
  // end of the list.
  empty.pathLength = 0;
  empty.nameLength = 0;
  FileRow overlong = rowOf(THREE[2]);
  // A path as long as the whole buffer leaves no unit for its NUL; the longest that fits is
  // ROW_PATH_UNITS - 1.
  overlong.pathLength = ROW_PATH_UNITS;
  // The good row comes last and has the same text as the overlong one, so it also shows that a
  // refused row neither stops the run nor counts as already listed.
  setScanRows({withNul, empty, overlong, rowOf(THREE[2])}, {0, 1, 2, 3});
  click(ID_SCAN_MARK);
  EXPECT_STREQ(statusText, L"已标记 4 个文件到待办（新增 1 个）");
  EXPECT_EQ(todoPaths(), std::vector<std::wstring>{THREE[2]});
}

TEST_F(TodoList, AFailedGrowthAddsNothingAndTheDuplicateCheckStaysExact) {
  // The first growth fails, so the first row is not added; the next row grows the list.
  setScanRows(rowsOf(THREE), {0, 1, 2});
  // Armed only after the rows are set, so that the first allocation of the click is the one that
  // fails.
  memFailNth(1);
  click(ID_SCAN_MARK);
  memClearFailures();
  EXPECT_STREQ(statusText, L"已标记 3 个文件到待办（新增 2 个）");
  EXPECT_EQ(todoPaths(), (std::vector<std::wstring>{THREE[1], THREE[2]}));
  EXPECT_EQ(todoCapacity, 256u);
  click(ID_SCAN_MARK);
  EXPECT_STREQ(statusText, L"已标记 3 个文件到待办（新增 1 个）");
  // The row refused before is appended at the end: new rows follow the listed ones, whatever their
  // place in the scan list.
  EXPECT_EQ(todoPaths(), (std::vector<std::wstring>{THREE[1], THREE[2], THREE[0]}));

  // The growth to 512 fails at the 257th row.
  clearTodoRows();
  indexMany();
  setResults(entriesUpTo(300), upTo(256));
  click(ID_SEARCH_MARK);
  // Rows 257 and 258 are both new. A failed growth does not end the run, as the first half shows,
  // so 0 added means that both tried to grow the list and were refused.
  setResults(entriesUpTo(300), upTo(258));
  memFailSize(512 * sizeof(FileRow));
  click(ID_SEARCH_MARK);
  memClearFailures();
  EXPECT_STREQ(statusText, L"已标记 258 个文件到待办（新增 0 个）");
  // A refused growth must leave the old block and its 256 rows in use, with the capacity
  // unchanged.
  EXPECT_EQ(todoCount, 256u);
  EXPECT_EQ(todoCapacity, 256u);
  click(ID_SEARCH_MARK);
  EXPECT_STREQ(statusText, L"已标记 258 个文件到待办（新增 2 个）");
}

TEST_F(TodoList, WithoutItsLookupTheListStillRefusesExactlyTheListedPaths) {
  // The lookup of 2 x 256 slots of 8 bytes cannot be allocated; the rows go in all the same.
  memFailSize(2 * 256 * 8);
  markScan(THREE, {0, 1, 2});
  memClearFailures();
  EXPECT_STREQ(statusText, L"已标记 3 个文件到待办（新增 3 个）");
  // Two listed paths and two new ones that differ only in case: a check that folded case would add
  // one instead of two.
  markScan({THREE[1], L"D:\\case\\Report.txt", L"D:\\case\\report.txt", THREE[0]}, {0, 1, 2, 3});
  EXPECT_STREQ(statusText, L"已标记 4 个文件到待办（新增 2 个）");
  // Row 1 is two.txt and row 3 is Report.txt. After their removal the list is one.txt, three.txt,
  // report.txt, so the next marking finds one.txt listed and appends the other two.
  const uint64_t two[] = {1, 3};
  ASSERT_TRUE(removeTodoRows(two, 2));
  markScan({THREE[0], THREE[1], L"D:\\case\\Report.txt"}, {0, 1, 2});
  EXPECT_STREQ(statusText, L"已标记 3 个文件到待办（新增 2 个）");
  EXPECT_EQ(todoPaths(), (std::vector<std::wstring>{THREE[0], THREE[2], L"D:\\case\\report.txt", THREE[1],
                                                    L"D:\\case\\Report.txt"}));
}

// In the first case rows 1 and 3 are ticked while 0, 2 and 4 are selected: only the ticked ones
// go, and the selection is ignored. Without ticks the selected rows 0 and 4 go. Both cases leave
// three rows, which the fixed loop over the cells relies on.
TEST_F(TodoList, RemoveTakesTheTickedRowsOrElseTheSelectedOnes) {
  const std::vector<std::wstring> five = {THREE[0], THREE[1], THREE[2], L"D:\\case\\Report.txt",
                                          L"D:\\case\\report.txt"};
  struct Row {
    const char* name;
    std::vector<int> ticked;
    std::vector<int> selected;
    std::vector<std::wstring> left;
    std::vector<std::wstring> names;
    std::vector<std::wstring> folders;
  } const rows[] = {
      {"ticks win", {1, 3}, {0, 2, 4}, {five[0], five[2], five[4]}, {L"one.txt", L"three.txt", L"report.txt"},
       {L"D:\\three", L"D:\\three", L"D:\\case"}},
      {"selection without ticks", {}, {0, 4}, {five[1], five[2], five[3]}, {L"two.txt", L"three.txt", L"Report.txt"},
       {L"D:\\three", L"D:\\three", L"D:\\case"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each case starts from an empty list; markScan then fills it with five rows, and the view
    // with it.
    clearTodoRows();
    markScan(five, upTo(5));
    for (int item : row.ticked) setTick(item, true);
    for (int item : row.selected) setSelected(item, true);
    EXPECT_TRUE(click(ID_TODO_REMOVE).empty()) << "no question";
    EXPECT_STREQ(statusText, L"已从待办列表移除选中项");
    EXPECT_EQ(todoPaths(), row.left);
    EXPECT_EQ(viewNames(), row.names);
    for (int i = 0; i < 3; i++) EXPECT_EQ(cell(i, 1), row.folders[i]) << i;
    EXPECT_EQ(itemData(), (std::vector<LPARAM>{0, 1, 2})) << "item data is the row number";
    EXPECT_EQ(countLabel(), L"待办文件：共 3 项");
    EXPECT_EQ(stateImages(), (std::vector<UINT>{1, 1, 1}));
    EXPECT_TRUE(selectedItems().empty());
    // Removed paths are no longer listed; the others still are.
    markScan(five, upTo(5));
    EXPECT_STREQ(statusText, L"已标记 5 个文件到待办（新增 2 个）");
  }
}

// A failure to allocate the chosen numbers looks to the user like having chosen nothing: the same
// hint appears and the list stays whole.
TEST_F(TodoList, RemoveWithNothingChosenOrNoMemoryAsksToChooseAndRemovesNothing) {
  const std::vector<std::wstring> hint = {L"提示", L"请先勾选或选中要移除的文件。"};
  struct Row {
    const char* name;
    long failCall;  // 0: none
    bool choose;
  } const rows[] = {
      {"nothing ticked or selected", 0, false},
      {"no memory for the chosen numbers", 1, true},
  };
  markScan(THREE, {0, 1, 2});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    setStatus(L"before");
    if (row.choose) setTick(1, true);
    // Armed after the tick is set, so the first allocation counted is one made by the click. A
    // value of 0 arms nothing.
    memFailNth(row.failCall);
    const auto seen = click(ID_TODO_REMOVE, {press(IDOK)});
    memClearFailures();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].scripted);
    EXPECT_EQ(seen[0].caption, hint[0]);
    EXPECT_EQ(seen[0].text, hint[1]);
    EXPECT_EQ(seen[0].buttons, std::vector<int>{IDOK});
    EXPECT_EQ(todoPaths(), THREE);
    EXPECT_STREQ(statusText, L"before");
  }
}

// The status line said the rows were removed when their bookkeeping could not be
// allocated and every row was still there.
TEST_F(TodoList, ARemovalThatCannotAllocateSaysNothingAndKeepsTheView) {
  markScan(THREE, {0, 1, 2});
  setTick(2, true);
  setStatus(L"before");
  memFailNth(2);  // the first call is the chosen numbers, the second the removal's bytes
  // No answer is scripted because no dialog may come up: the rows were chosen, so the hint to
  // choose some would be wrong here.
  const auto seen = click(ID_TODO_REMOVE);
  memClearFailures();
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(todoPaths(), THREE);
  EXPECT_EQ(stateImages(), (std::vector<UINT>{1, 1, 2})) << "not rebuilt";
  EXPECT_STREQ(statusText, L"before");
}

// Three paths through the command: an empty list is reported without a question, No leaves the
// rows and the tick, and Yes empties the list but not the disk.
TEST_F(TodoList, ClearAsksFirstAndNeverTouchesTheFiles) {
  setStatus(L"before");
  EXPECT_TRUE(click(ID_TODO_EMPTY).empty()) << "an empty list asks nothing";
  EXPECT_STREQ(statusText, L"待办列表已为空");

  markScan(THREE, {0, 1, 2});
  setTick(0, true);
  auto seen = click(ID_TODO_EMPTY, {press(IDNO)});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].scripted);
  EXPECT_EQ(seen[0].caption, L"确认清空");
  EXPECT_EQ(seen[0].text, L"确定要清空待办列表中的 3 个文件记录吗？\n（不会删除磁盘上的文件）");
  EXPECT_EQ(seen[0].buttons, (std::vector<int>{IDYES, IDNO}));
  EXPECT_EQ(todoPaths(), THREE);
  // The tick on the first row is still there after No, so the view was not rebuilt.
  EXPECT_EQ(stateImages(), (std::vector<UINT>{2, 1, 1}));

  seen = click(ID_TODO_EMPTY, {press(IDYES)});
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(todoCount, 0u);
  EXPECT_EQ(todoCapacity, 256u) << "the memory is kept";
  EXPECT_EQ(SendMessageW(todoView(), LVM_GETITEMCOUNT, 0, 0), 0);
  EXPECT_EQ(countLabel(), L"待办文件：共 0 项");
  EXPECT_STREQ(statusText, L"已清空待办列表");
  for (const std::wstring& path : THREE)
    EXPECT_NE(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << "the file stays";
  // The same three paths count as new again, so the duplicate check forgets them along with the
  // rows.
  markScan(THREE, {0, 1, 2});
  EXPECT_STREQ(statusText, L"已标记 3 个文件到待办（新增 3 个）");
}

// One ticked row of three is a mixed state, and the first click completes it to {2, 2, 2}. Only
// when no row is left unticked does a click clear them. On an empty list the click has no effect,
// and the status text is left alone.
TEST_F(TodoList, TickAllTicksEveryRowAndAgainUnticksThem) {
  setStatus(L"before");
  click(ID_TODO_TOGGLE_ALL);
  EXPECT_EQ(SendMessageW(todoView(), LVM_GETITEMCOUNT, 0, 0), 0);
  markScan(THREE, {0, 1, 2});
  setStatus(L"before");
  setTick(1, true);
  click(ID_TODO_TOGGLE_ALL);
  EXPECT_EQ(stateImages(), (std::vector<UINT>{2, 2, 2}));
  click(ID_TODO_TOGGLE_ALL);
  EXPECT_EQ(stateImages(), (std::vector<UINT>{1, 1, 1}));
  EXPECT_STREQ(statusText, L"before");
}

TEST_F(TodoList, ThePathListHoldsTheChosenPathsInOrderEndedByTwoNuls) {
  markScan(THREE, {0, 1, 2});
  // Taken before any list is built and compared at the end, so a list that is not released, or
  // memory kept by the failed call, shows up as a difference.
  const long live = memLiveBlocks();
  struct Row {
    const char* name;
    std::vector<uint64_t> numbers;
    // Built with an explicit length, since a plain literal would end at its first NUL. For two
    // rows that is 18 + 1 + 16 + 1 units for the paths with their NULs, and 1 for the closing NUL:
    // 37. The number 3 in the second case is the first one past the three rows.
    std::wstring list;
  } const rows[] = {
      {"two rows, given order", {2, 0}, std::wstring(L"D:\\three\\three.txt\0D:\\three\\one.txt\0\0", 37)},
      {"a number beyond the list is skipped", {1, 3, 99}, std::wstring(L"D:\\three\\two.txt\0\0", 18)},
      {"no row", {}, std::wstring(L"\0", 1)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    wchar_t* list = buildPathList(row.numbers.data(), row.numbers.size());
    ASSERT_NE(list, nullptr);
    // Reads as many units as expected, NULs included, so the terminators are compared as well as
    // the paths.
    EXPECT_EQ(std::wstring(list, row.list.size()), row.list);
    memFree(list);
  }
  const uint64_t one[] = {0};
  memFailNth(1);
  EXPECT_EQ(buildPathList(one, 1), nullptr);
  memClearFailures();
  EXPECT_EQ(memLiveBlocks(), live);
}

// Every item of the view shows the row of its own number (name and item data) with the
// empty box, and tick-all then ticks every one of them.
void expectViewShowsEveryRow(const char* after) {
  SCOPED_TRACE(after);
  ASSERT_EQ(SendMessageW(todoView(), LVM_GETITEMCOUNT, 0, 0), (LRESULT)todoCount);
  const std::vector<UINT> images = stateImages();
  const std::vector<std::wstring> names = viewNames();
  const std::vector<LPARAM> data = itemData();
  for (uint64_t i = 0; i < todoCount; i++) {
    const FileRow& row = todoRows[i];
    EXPECT_EQ(images[i], 1u) << "item " << i << " has no empty box";
    // The name is the tail of the path: for D:\many\f007.txt, 16 units with a name of 8, it starts
    // at unit 8.
    EXPECT_EQ(names[i], std::wstring(row.path + row.pathLength - row.nameLength, row.nameLength)) << "item " << i;
    EXPECT_EQ(data[i], (LPARAM)i) << "item " << i;
  }
  EXPECT_TRUE(selectedItems().empty());
}

// A to-do item showed no check box, so tick-all passed it by and a delete asked about one
// file fewer than the list showed: the view overwrote items in place rather than giving
// each row an item of its own.
TEST_F(TodoList, EveryWayOfChangingTheListShowsEachRowInItsOwnItemWithAnEmptyBox) {
  // The 64 names are used in turn. The list is cleared every third round and takes in at most 9
  // paths between clears, so a path is never marked while it is still listed, and each marking
  // adds rows.
  const std::vector<std::wstring> pool = manyNames(64);
  size_t nextPath = 0;
  int changes = 0;
  for (int round = 0; round < 120; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Marked from the other page, as a user does: the view is hidden meanwhile.
    std::vector<std::wstring> paths;
    for (int k = 0; k < 1 + round % 4; k++) paths.push_back(pool[nextPath++ % pool.size()]);
    showTab(PAGE_SCAN);
    markScan(paths, upTo(paths.size()));
    showTab(PAGE_TODO);
    expectViewShowsEveryRow(round % 3 == 0 ? "first fill or append after a clear" : "append");
    changes++;
    // The chosen items are distinct: with three or more rows the last is item 2 or later, and item
    // 3 is ticked only when the last is item 4 or later.
    if (round % 2 == 1 && todoCount >= 3) {
      // Rows in the middle and at the end go.
      setTick(1, true);
      setTick((int)todoCount - 1, true);
      if (todoCount >= 5) setTick(3, true);
      click(ID_TODO_REMOVE);
      expectViewShowsEveryRow("removal");
      changes++;
    }
    // No box is ticked at this point, so the first click ticks the whole list and the second
    // returns it to empty boxes.
    if (round % 5 == 4) {
      click(ID_TODO_TOGGLE_ALL);
      EXPECT_EQ(stateImages(), std::vector<UINT>(todoCount, 2u)) << "tick-all ticks every item";
      click(ID_TODO_TOGGLE_ALL);
    }
    if (round % 3 == 2) {
      click(ID_TODO_EMPTY, {press(IDYES)});
      expectViewShowsEveryRow("clear");
      changes++;
    }
    // Stops at the first round that fails, as the rounds after it build on the same list and would
    // repeat the failure.
    if (HasFailure()) return;
  }
  // Guards against the conditions quietly skipping work. The 120 rounds give 120 markings, 40
  // clears and 50 removals, 210 in all; five of every twelve rounds remove rows, since round 9 of
  // the twelve has only two.
  EXPECT_GE(changes, 200);
}

}  // namespace
