// The mark column of the search and scan lists, clicked with the real cursor placed on
// a cell.
#include "lists/file_list.h"

#include "scan/scan_rows.h"
#include "search/search_query.h"
#include "tests/lists/file_list_fixture.h"
#include "tests/support/held_index_lock.h"

namespace {

// Clicks a cell with the cursor placed on it.
class MarkClickTest : public FileListTest {
 protected:
  void click(int listId, int row, int column) {
    ASSERT_TRUE(placeCursor(cellPoint(listId, row, column)));
    notifyFromList(listId, NM_CLICK);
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

}  // namespace
