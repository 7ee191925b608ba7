// The mark column of the search and scan lists, clicked with the real cursor placed on
// a cell.
#include "lists/file_list.h"

#include <string>

#include "scan/scan_rows.h"
#include "search/search_query.h"
#include "tests/lists/file_list_fixture.h"
#include "tests/support/held_index_lock.h"

namespace {

// Clicks a cell with the cursor placed on it.
class MarkClickTest : public FileListTest {
 protected:
  void click(int listId, int row, int column) {
    const POINT at = cellPoint(listId, row, column);
    ASSERT_TRUE(placeCursor(at));
    notifyFromList(listId, NM_CLICK, at);
  }

  std::wstring markColumn(int listId, int rows) {
    std::wstring texts;
    for (int r = 0; r < rows; r++) texts += cell(listId, r, 0);
    return texts;
  }
};

TEST_F(MarkClickTest, ColumnZeroTogglesTheMarkAndOtherColumnsDoNot) {
  struct List {
    const char* name;
    int id;
    Page page;
    uint8_t** marks;
  } const lists[] = {
      {"search list", ID_SEARCH_LIST, PAGE_SEARCH, &searchMarks},
      {"scan list", ID_SCAN_LIST, PAGE_SCAN, &scanMarks},
  };
  showSearchFiles({ROOT_FILE, REPORT_FILE, BIG_FILE, EMPTY_FILE});
  showScanRows({makeRow(L"E:\\0", 1), makeRow(L"E:\\1", 1), makeRow(L"E:\\2", 1),
                makeRow(L"E:\\3", 1)});
  for (const List& target : lists) {
    SCOPED_TRACE(target.name);
    showTab(target.page);
    const uint8_t* marks = *target.marks;
    click(target.id, 1, 0);
    EXPECT_EQ(markColumn(target.id, 4), L"☐☑☐☐");
    EXPECT_EQ(marks[1], 1);
    click(target.id, 3, 0);
    EXPECT_EQ(markColumn(target.id, 4), L"☐☑☐☑");
    click(target.id, 1, 0);
    EXPECT_EQ(markColumn(target.id, 4), L"☐☐☐☑") << "a second click toggles back";
    EXPECT_EQ(marks[1], 0);
    click(target.id, 0, 1);
    click(target.id, 2, 2);
    EXPECT_EQ(markColumn(target.id, 4), L"☐☐☐☑") << "a click beside the mark column only selects";
    EXPECT_EQ(std::vector<uint8_t>(marks, marks + 4), (std::vector<uint8_t>{0, 0, 0, 1}));
  }
}

TEST_F(MarkClickTest, RowsBeyondTheMarksOrTheRowCountCannotBeMarked) {
  // Search list: four rows on show over three results with marks for two of them.
  showSearchEntries({entryOf(ROOT_FILE), entryOf(REPORT_FILE), entryOf(BIG_FILE)},
                    /*itemCount=*/4);
  searchMarksSize = 2;
  for (int r : {2, 3}) click(ID_SEARCH_LIST, r, 0);
  EXPECT_EQ(markColumn(ID_SEARCH_LIST, 3), L"☐☐☐");
  EXPECT_EQ(std::vector<uint8_t>(searchMarks, searchMarks + 4), (std::vector<uint8_t>(4, 0)))
      << "not even the bytes the array has room for";
  click(ID_SEARCH_LIST, 1, 0);
  EXPECT_EQ(markColumn(ID_SEARCH_LIST, 3), L"☐☑☐");

  // Scan list: marks for every row, but only two of the four rows on show exist.
  showTab(PAGE_SCAN);
  showScanRows({makeRow(L"E:\\0", 1), makeRow(L"E:\\1", 1), makeRow(L"E:\\2", 1)},
               /*itemCount=*/4);
  {
    HeldIndexLock hold;
    scanRowCount = 2;
  }
  for (int r : {2, 3}) click(ID_SCAN_LIST, r, 0);
  EXPECT_EQ(std::vector<uint8_t>(scanMarks, scanMarks + 4), (std::vector<uint8_t>(4, 0)));
  click(ID_SCAN_LIST, 0, 0);
  EXPECT_EQ(markColumn(ID_SCAN_LIST, 2), L"☑☐");
}

// While the window's thread was busy, a click on row 0's mark was taken for the row under
// the pointer when the click was handled: the pointer moved on to row 1 marked row 1, and
// moved on to a name cell lost the click. Real clicks, sent while the thread is held.
TEST_F(MarkClickTest, AClickMarksTheRowItLandedOnWhereverThePointerHasGoneSince) {
  struct List {
    const char* name;
    int id;
    Page page;
  } const lists[] = {
      {"search list", ID_SEARCH_LIST, PAGE_SEARCH},
      {"scan list", ID_SCAN_LIST, PAGE_SCAN},
  };
  struct Move {
    const char* name;
    bool belowTheRows;  // the click lands below the last row rather than on row 0's mark
    int thenRow;  // the pointer then goes to this row's cell thenColumn, or out of the list (-1)
    int thenColumn;
    const wchar_t* marks;
  } const moves[] = {
      {"on to row 1's mark", false, 1, 0, L"☑☐"},
      {"on to row 1's name", false, 1, 1, L"☑☐"},
      {"out of the list", false, -1, 0, L"☑☐"},
      {"a click below the rows, then on to row 0's mark", true, 0, 0, L"☐☐"},
  };
  for (const List& target : lists) {
    for (const Move& move : moves) {
      SCOPED_TRACE(std::string(target.name) + ", " + move.name);
      showSearchFiles({ROOT_FILE, REPORT_FILE});
      showScanRows({makeRow(L"E:\\0", 1), makeRow(L"E:\\1", 1)});
      showTab(target.page);
      bringToFront(list(target.id));
      const POINT clicked = move.belowTheRows ? belowRows(target.id, 2) : cellPoint(target.id, 0, 0);
      const POINT then = move.thenRow < 0 ? outsideTheLists() : cellPoint(target.id, move.thenRow, move.thenColumn);
      ASSERT_TRUE(placeCursor(then));
      const uint8_t* marks = target.id == ID_SEARCH_LIST ? searchMarks : scanMarks;
      // Done once the click has been handled: the mark is there, or for a click that marks
      // nothing, the input is all handled.
      const bool handled = whileThreadHeld(
          [&] {
            clickAt(clicked);
            moveMouse(then);
          },
          [&] { return move.belowTheRows || marks[0]; });
      EXPECT_TRUE(handled) << "the click was lost";
      EXPECT_EQ(markColumn(target.id, 2), move.marks);
      EXPECT_EQ(std::vector<uint8_t>(marks, marks + 2),
                (std::vector<uint8_t>{(uint8_t)(move.belowTheRows ? 0 : 1), 0}));
    }
  }
}

}  // namespace

namespace {

// Whether a click was taken before the list showed the rows it holds: input times are
// 32-bit tick counts that wrap every 49.7 days, the moment the rows went in a 64-bit one.
TEST(InputPredatesRows, ComparesAcrossTheWrapOfTheTickCount) {
  constexpr uint64_t WRAP = 1ull << 32;
  struct Row {
    const char* name;
    DWORD inputTime;
    uint64_t shownAt;
    uint64_t now;
    bool before;
  } const rows[] = {
      {"rows never replaced", 5000, 0, 9000, false},
      {"taken before the rows went in", 4000, 5000, 9000, true},
      {"taken in the tick the rows went in", 5000, 5000, 9000, true},
      {"taken a tick after", 5001, 5000, 9000, false},
      {"taken just now", 9000, 5000, 9000, false},
      {"the rows went in this very tick, input before", 8999, 9000, 9000, true},
      {"before the wrap, rows in after it", 0xFFFFFFF0u, WRAP + 0x10, WRAP + 0x20, true},
      {"after the wrap, rows in before it", 0x5u, WRAP - 0x10, WRAP + 0x20, false},
      {"both before the wrap, judged after it", 0xFFFFFF00u, WRAP - 0x10, WRAP + 0x20, true},
      {"both after the wrap", 0x30u, WRAP + 0x10, WRAP + 0x40, false},
      {"a second wrap later", 0x10u, 2 * WRAP + 0x20, 2 * WRAP + 0x30, true},
      // A signed 32-bit difference of input and moment alone turns over after 24.8 days
      // and would refuse every click on rows that stood that long.
      {"rows standing for 30 days", (DWORD)(1000 + 30ull * 86400000 - 5), 1000, 1000 + 30ull * 86400000, false},
      {"rows standing for 60 days", (DWORD)(1000 + 60ull * 86400000 - 5), 1000, 1000 + 60ull * 86400000, false},
      {"input a little ahead of the clock read after it", 9003, 5000, 9000, false},
      {"a clock that went back", 9000, 9500, 9000, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(inputPredatesRows(row.inputTime, row.shownAt, row.now), row.before);
  }
}

}  // namespace
