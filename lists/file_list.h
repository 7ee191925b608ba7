#pragma once
// The virtual result lists (ID_SEARCH_LIST, ID_SCAN_LIST): columns, cell texts, the mark
// column; and the row fetch that also serves the to-do list ID_TODO_LIST. Window side, UI thread only.
#include <windows.h>
#include <commctrl.h>
#include <stdint.h>

#include "index/index_store.h"

constexpr int FILE_LIST_COLUMNS = 7;

// UI thread only: the row that the last successful fetchRow filled; each fetch
// overwrites it.
extern FileRow rowScratch;
// The moment (GetTickCount64) at which the search, scan and to-do list last showed
// replaced rows, in that order; 0 before the first replacement. UI thread only.
extern uint64_t rowsShownAt[3];

// A column of a report list view.
struct ListColumn {
  const wchar_t* header;
  int width;
  int format;  // LVCFMT_LEFT, LVCFMT_RIGHT or LVCFMT_CENTER
};
// Inserts the columns in order, each with its sub-item number and its width (given at 96
// DPI) at the window's DPI.
void insertListColumns(HWND list, const ListColumn* columns, int count);

// Gives a result list its seven columns, extended styles and theme.
void initFileList(HWND list);
// The window of the list ID_SEARCH_LIST, ID_SCAN_LIST or ID_TODO_LIST; null for any other id or a list not created.
HWND fileListWindow(int listId);
// Row `row` of one of the three lists copied or expanded into rowScratch under indexLock;
// null when there is no such row, its index entry is gone, or its lengths do not fit
// the row.
const FileRow* fetchRow(int listId, int64_t row);
// LVN_GETDISPINFOW from any list.
void onListDisplayInfo(NMLVDISPINFOW* info);
// NM_CLICK from ID_SEARCH_LIST or ID_SCAN_LIST, its input taken at inputTime (the
// GetMessageTime of the click): toggles the mark of a row clicked in column 0, hit-tested
// at the click's own point, unless the click was aimed at rows since replaced.
void onListClick(int listId, const NMITEMACTIVATE* click, DWORD inputTime);

// An owner replaced the rows of a list (ID_SEARCH_LIST, ID_SCAN_LIST or ID_TODO_LIST):
// paints the list at once, so that the screen shows the new rows, and notes that moment.
// Windows hands a thread its posted messages before its queued input, so a click taken
// while the old rows were on the screen may be handled only after new rows went in.
void showReplacedRows(int listId);
// Back to lists whose rows were never replaced.
void resetFileListState();
// A click or right click on a list whose input, taken at inputTime, came before the rows
// the list shows now were on the screen: it was aimed at other files, so it is refused
// with the status "列表已更新，请重新点击". True when refused.
bool refuseClickOnReplacedRows(int listId, DWORD inputTime);
// Whether input taken at inputTime (a 32-bit tick count) came no later than shownAt, the
// moment new rows were on the screen, both judged at now (shownAt and now 64-bit tick
// counts; shownAt 0 for rows never replaced). Input within the tick of that moment counts
// as before it: a tick lasts 10 to 16 ms on Windows, less than anyone takes to see new rows
// and click on them.
bool inputPredatesRows(DWORD inputTime, uint64_t shownAt, uint64_t now);
// BN_CLICKED from the check boxes ID_SHOW_SIZE..ID_SHOW_ATTRIBUTES.
void onColumnToggle(int id);
// The window's DPI changed from fromDpi to toDpi: every column of the report list keeps
// its width in 96-DPI pixels.
void rescaleListColumns(HWND list, int fromDpi, int toDpi);

// Gives a result list of `rows` rows its marks, none set: the mark array (searchMarks or
// scanMarks, of `size` bytes) grows by doubling from 1024 when it is too small. When it
// cannot grow it keeps its size, and its bytes are cleared all the same: left standing
// they would mark other files now.
void resetRowMarks(uint8_t*& marks, uint64_t& size, uint64_t rows);
