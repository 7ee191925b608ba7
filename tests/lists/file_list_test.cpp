// The search and scan lists in the real window: columns, cell texts from the index and
// from scan rows, rows that are gone, the row fetch and the column check boxes.
#include "lists/file_list.h"

#include "tests/lists/file_list_fixture.h"
#include "tests/support/held_index_lock.h"

namespace {

// What the mark column shows for a mark of 0. The fixture zeroes the marks whenever it installs
// rows, so a row that exists starts with this text.
const std::wstring UNMARKED = L"☐";
// Seven texts because cells() reads columns 0 to 6. The mark column is empty here too: a row that
// is gone shows not even an empty box.
const std::vector<std::wstring> EMPTY_ROW(7, L"");

// One column as the list view reports it. Equality covers all four fields, so a whole list of
// columns can be compared in one expectation.
struct ColumnInfo {
  std::wstring header;
  int width;
  int alignment;
  int subItem;
  bool operator==(const ColumnInfo& other) const {
    return header == other.header && width == other.width && alignment == other.alignment &&
           subItem == other.subItem;
  }
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it has to stay in
// the namespace of ColumnInfo.
void PrintTo(const ColumnInfo& column, std::ostream* out) {
  *out << ::testing::PrintToString(column.header) << " width " << column.width << " fmt "
       << column.alignment << " sub-item " << column.subItem;
}

// Asks for columns until the message fails instead of stopping at seven, so a surplus column makes
// the comparison fail as surely as a missing one.
std::vector<ColumnInfo> columnsOf(HWND view) {
  std::vector<ColumnInfo> columns;
  for (int i = 0;; i++) {
    wchar_t text[64] = L"";
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    column.pszText = text;
    column.cchTextMax = 64;
    if (!SendMessageW(view, LVM_GETCOLUMNW, i, (LPARAM)&column)) break;
    // The mask keeps only the left, right or center bits of fmt; other format flags would
    // otherwise break the comparison with the plain LVCFMT values.
    columns.push_back({text, column.cx, column.fmt & LVCFMT_JUSTIFYMASK, column.iSubItem});
  }
  return columns;
}

std::vector<int> widthsOf(HWND view) {
  std::vector<int> widths;
  for (int i = 0; i < 7; i++) widths.push_back((int)SendMessageW(view, LVM_GETCOLUMNWIDTH, i, 0));
  return widths;
}

TEST_F(FileListTest, BothResultListsHaveTheSevenColumnsAndTheirStyles) {
  // A width of 0 means the column exists but is hidden, as the last two are at the start. Sub-item
  // numbers equal positions, which lets the cell helpers use one number for both.
  const std::vector<ColumnInfo> expected = {
      {L"标记", 52, LVCFMT_CENTER, 0},    {L"文件名", 220, LVCFMT_LEFT, 1},
      {L"所在路径", 300, LVCFMT_LEFT, 2}, {L"大小", 100, LVCFMT_RIGHT, 3},
      {L"修改时间", 150, LVCFMT_LEFT, 4}, {L"创建时间", 0, LVCFMT_LEFT, 5},
      {L"属性", 0, LVCFMT_LEFT, 6},
  };
  for (int id : {ID_SEARCH_LIST, ID_SCAN_LIST}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(columnsOf(list(id)), expected);
    EXPECT_EQ(SendMessageW(list(id), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0),
              LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER)
        << "grid lines, full-row selection and double buffering, no check boxes";
  }
}

TEST_F(FileListTest, SearchRowsShowTheirFilesFromTheIndex) {
  // Each path is resolved to its entry number and the numbers are installed in this order, so row
  // r shows the r-th path whatever order the index holds them in.
  showSearchFiles({ROOT_FILE, REPORT_FILE, BIG_FILE, EMPTY_FILE});
  struct Row {
    const char* name;
    std::vector<std::wstring> texts;  // columns 0 to 4, and 6
  } rows[] = {
      {"a file in the root shows the drive as its folder",
       {UNMARKED, L"top.txt", L"D:", L"1.50 KB", L"2021-03-04 05:06", L"存档 "}},
      {"two folders down",
       {UNMARKED, L"report.txt", L"D:\\docs\\deep", L"1023 B", L"1999-12-31 23:59", L"存档 "}},
      {"megabytes",
       {UNMARKED, L"big.bin", L"D:\\docs\\deep", L"2.00 MB", L"2030-06-15 12:00", L"存档 "}},
      {"empty, from the first second of 1970",
       {UNMARKED, L"empty.log", L"D:\\docs", L"0 B", L"1970-01-01 00:00", L"存档 "}},
  };
  for (int r = 0; r < 4; r++) {
    SCOPED_TRACE(rows[r].name);
    std::vector<std::wstring> texts = cells(ID_SEARCH_LIST, r);
    // Drops the creation time, which the table leaves out. The attributes then move from position
    // 6 to 5 and line up with the sixth expected text.
    texts.erase(texts.begin() + 5);
    EXPECT_EQ(texts, rows[r].texts);
  }
}

TEST_F(FileListTest, ScanRowsShowEveryColumnOfTheirRow) {
  // The name is the last 5 units, "a.txt", and the folder is what precedes the backslash. 1152
  // bytes are exactly 1.125 KB, shown as 1.12; attributes 0x21 are read-only (0x1) plus archive
  // (0x20).
  FileRow plain = makeRow(L"E:\\scan\\a.txt", 5, 1152);
  plain.lastWriteTime = fileTime(132593079670000000ull);
  plain.creationTime = fileTime(116444736000000000ull);
  plain.attributes = 0x21;
  // Path and name are both 5 units long, so nothing is left for a folder. The write time stays 0
  // from makeRow and shows as 1601-01-01, while a creation time with the top bit set has no date
  // and shows "-".
  FileRow bare = makeRow(L"whole", 5, 1073741824);
  bare.creationTime = fileTime(0x8000000000000000ull);
  bare.attributes = 0x10;
  FileRow root = makeRow(L"E:\\b.bin", 5, 1023);
  // 0x827 is 0x800 + 0x20 + 0x4 + 0x2 + 0x1: compressed, archive, system, hidden and read-only,
  // one word for each bit.
  root.attributes = 0x827;
  showScanRows({plain, bare, root});
  struct Row {
    const char* name;
    std::vector<std::wstring> texts;
  } rows[] = {
      {"every column",
       {UNMARKED, L"a.txt", L"E:\\scan", L"1.12 KB", L"2021-03-04 05:06", L"1970-01-01 00:00",
        L"只读 存档 "}},
      {"a name as long as its path has an empty folder",
       {UNMARKED, L"whole", L"", L"1.00 GB", L"1601-01-01 00:00", L"-", L"普通"}},
      {"in the root",
       {UNMARKED, L"b.bin", L"E:", L"1023 B", L"1601-01-01 00:00", L"1601-01-01 00:00",
        L"只读 隐藏 系统 存档 压缩 "}},
  };
  for (int r = 0; r < 3; r++) {
    SCOPED_TRACE(rows[r].name);
    EXPECT_EQ(cells(ID_SCAN_LIST, r), rows[r].texts);
  }
}

TEST_F(FileListTest, RowsThatAreGoneShowEmptyCells) {
  // The lock covers only the read of the entry count. It is released before entryOf and
  // showSearchEntries, which take it themselves.
  HeldIndexLock hold;
  const uint32_t entries = (uint32_t)activeStore->entryCount;
  hold.release();
  // With four entries the valid numbers are 0 to 3, so the count itself, used as a result below,
  // is the first number past the store.
  ASSERT_EQ(entries, 4u);
  // Five rows on show, three results, the second and third pointing past the store as
  // after the index was replaced under them.
  showSearchEntries({entryOf(BIG_FILE), entries, 100000}, /*itemCount=*/5);
  EXPECT_EQ(cell(ID_SEARCH_LIST, 0, 1), L"big.bin");
  // Rows 1 and 2 are results whose entry numbers, 4 and 100000, are not in the store; rows 3 and 4
  // lie past the three results. Both kinds have to come out empty.
  for (int r = 1; r < 5; r++) {
    SCOPED_TRACE(r);
    EXPECT_EQ(cells(ID_SEARCH_LIST, r), EMPTY_ROW);
  }

  // Two scan rows behind an item count of four, as while a scan refills the rows.
  showScanRows({makeRow(L"E:\\kept.txt", 8)}, /*itemCount=*/4);
  EXPECT_EQ(cell(ID_SCAN_LIST, 0, 1), L"kept.txt");
  for (int r = 1; r < 4; r++) {
    SCOPED_TRACE(r);
    EXPECT_EQ(cells(ID_SCAN_LIST, r), EMPTY_ROW);
  }
}

TEST_F(FileListTest, RowsWhoseLengthsDoNotFitTheirPathShowNothing) {
  // A copied row was shown by its lengths alone: a name longer than its path put the
  // name's start before the path, and a path length past the buffer read beyond it.
  FileRow longName = makeRow(L"E:\\x", 9);
  FileRow longPath = makeRow(L"E:\\y.txt", 5);
  // The path buffer has ROW_PATH_UNITS units including the terminator, so a length equal to it is
  // already one too many.
  longPath.pathLength = ROW_PATH_UNITS;
  FileRow unterminated = makeRow(L"E:\\z.txt", 1);
  // The name starts at pathLength - nameLength = 4 - 1 = 3, which is "z". Reading on to the
  // terminator instead would show "z.txt".
  unterminated.pathLength = 4;  // "E:\z", with more text behind it
  showScanRows({longName, longPath, unterminated});
  EXPECT_EQ(cells(ID_SCAN_LIST, 0), EMPTY_ROW);
  EXPECT_EQ(cells(ID_SCAN_LIST, 1), EMPTY_ROW);
  EXPECT_EQ(cell(ID_SCAN_LIST, 2, 1), L"z") << "the name ends where the path length says";
  EXPECT_EQ(cell(ID_SCAN_LIST, 2, 2), L"E:");
}

TEST_F(FileListTest, FetchRowTakesTheRowOfEachListByItsNumber) {
  showSearchFiles({REPORT_FILE, ROOT_FILE});
  showScanRows({makeRow(L"E:\\s0.txt", 6), makeRow(L"E:\\s1.txt", 6)});
  showTodoRows({makeRow(L"F:\\t0.txt", 6), makeRow(L"F:\\t1.txt", 6), makeRow(L"F:\\t2.txt", 6)});
  struct Row {
    const char* name;
    int listId;
    // 64 bits wide so that the table can hold rows no int could. Cut to 32 bits, both 0x100000000
    // and INT64_MIN would become 0, a to-do row that exists, so a null result shows that the full
    // number is checked.
    int64_t row;
    const wchar_t* path;  // null: no row
  } const rows[] = {
      {"search row 1", ID_SEARCH_LIST, 1, ROOT_FILE},
      {"search row 0", ID_SEARCH_LIST, 0, REPORT_FILE},
      {"past the results", ID_SEARCH_LIST, 2, nullptr},
      {"negative", ID_SEARCH_LIST, -1, nullptr},
      {"scan row 1", ID_SCAN_LIST, 1, L"E:\\s1.txt"},
      {"past the scan rows", ID_SCAN_LIST, 2, nullptr},
      {"to-do row 2", ID_TODO_LIST, 2, L"F:\\t2.txt"},
      {"past the to-do rows", ID_TODO_LIST, 3, nullptr},
      {"beyond 32 bits", ID_TODO_LIST, 0x100000000ll, nullptr},
      {"the most negative", ID_TODO_LIST, INT64_MIN, nullptr},
      {"not a list", ID_SEARCH_BOX, 0, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const FileRow* fetched = fetchRow(row.listId, row.row);
    if (!row.path) {
      EXPECT_EQ(fetched, nullptr);
      continue;
    }
    ASSERT_NE(fetched, nullptr);
    EXPECT_EQ(std::wstring(fetched->path), row.path);
    // The recorded length has to agree with the terminator, since the name and folder are located
    // by the lengths.
    EXPECT_EQ(fetched->pathLength, wcslen(row.path));
  }
}

TEST_F(FileListTest, TheCheckBoxesShowAndHideColumnsOfTheSearchListOnly) {
  HWND search = list(ID_SEARCH_LIST);
  HWND scan = list(ID_SCAN_LIST);
  const std::vector<int> atStart = {52, 220, 300, 100, 150, 0, 0};
  EXPECT_EQ(widthsOf(search), atStart);
  struct Row {
    const char* name;
    int box;
    // The widths after the press, on top of all the presses before it: the size column goes to 0
    // in the first row and returns to 100 only in the fifth. The rows therefore depend on their
    // order.
    std::vector<int> widths;
  } const rows[] = {
      {"文件大小 off", ID_SHOW_SIZE, {52, 220, 300, 0, 150, 0, 0}},
      {"创建时间 on", ID_SHOW_CREATED, {52, 220, 300, 0, 150, 150, 0}},
      {"文件属性 on", ID_SHOW_ATTRIBUTES, {52, 220, 300, 0, 150, 150, 120}},
      {"修改时间 off", ID_SHOW_MODIFIED, {52, 220, 300, 0, 0, 150, 120}},
      {"文件大小 on", ID_SHOW_SIZE, {52, 220, 300, 100, 0, 150, 120}},
      {"创建时间 off", ID_SHOW_CREATED, {52, 220, 300, 100, 0, 0, 120}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    pressButton(row.box);
    EXPECT_EQ(widthsOf(search), row.widths);
    // The scan list keeps its starting widths after every press; the boxes act on the search list
    // alone.
    EXPECT_EQ(widthsOf(scan), atStart);
  }

  // A column the user dragged follows its box again at the next click on any box.
  SendMessageW(search, LVM_SETCOLUMNWIDTH, 3, MAKELPARAM(77, 0));
  SendMessageW(search, LVM_SETCOLUMNWIDTH, 4, MAKELPARAM(66, 0));
  // The modified-time box is off after the loop, so this press turns it on and column 4 goes from
  // the dragged 66 to 150. Column 3 returns from 77 to 100 although its own box was not pressed:
  // one click sets the width of every column that has a box.
  pressButton(ID_SHOW_MODIFIED);
  EXPECT_EQ(widthsOf(search), (std::vector<int>{52, 220, 300, 100, 150, 0, 120}));
}

}  // namespace
