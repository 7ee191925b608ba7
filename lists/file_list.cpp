#include "lists/file_list.h"

#include <uxtheme.h>
#include <string.h>

#include "app/controls.h"
#include "app/dpi.h"
#include "app/ids.h"
#include "app/locks.h"
#include "app/memory.h"
#include "app/shared_state.h"
#include "app/status_line.h"
#include "lists/format.h"
#include "scan/scan_rows.h"
#include "search/search_query.h"
#include "todo/todo_rows.h"

FileRow rowScratch;
uint64_t rowsShownAt[3];

namespace {

constexpr uint64_t FIRST_MARKS_SIZE = 1024;
constexpr ListColumn COLUMNS[FILE_LIST_COLUMNS] = {
    {L"标记", 52, LVCFMT_CENTER},     {L"文件名", 220, LVCFMT_LEFT},
    {L"所在路径", 300, LVCFMT_LEFT},  {L"大小", 100, LVCFMT_RIGHT},
    {L"修改时间", 150, LVCFMT_LEFT},  {L"创建时间", 0, LVCFMT_LEFT},
    {L"属性", 0, LVCFMT_LEFT},
};

// The check boxes ID_SHOW_SIZE..ID_SHOW_ATTRIBUTES show columns 3..6 of the search list at these widths.
constexpr int FIRST_TOGGLED_COLUMN = 3;
constexpr int TOGGLED_COLUMNS = 4;
constexpr int TOGGLED_WIDTHS[TOGGLED_COLUMNS] = {100, 150, 150, 120};

// One buffer per computed column, UI thread only: the list view copies a cell's text
// before it sends the next notification, so each buffer serves one cell at a time.
wchar_t folderText[ROW_PATH_UNITS];
wchar_t sizeText[FORMAT_TEXT_UNITS];
wchar_t modifiedText[FORMAT_TEXT_UNITS];
wchar_t createdText[FORMAT_TEXT_UNITS];
wchar_t attributeText[ATTRIBUTE_TEXT_UNITS];

int listSlot(int listId) {
  switch (listId) {
    case ID_SEARCH_LIST: return 0;
    case ID_SCAN_LIST: return 1;
    case ID_TODO_LIST: return 2;
    default: return -1;
  }
}

wchar_t markedText[] = L"☑";
wchar_t unmarkedText[] = L"☐";

// Every list takes the name from the end of the path and the folder from its start; a
// row whose lengths do not fit its path would send both outside it.
bool fitsItsPath(const FileRow& row) {
  return row.pathLength < ROW_PATH_UNITS && row.nameLength <= row.pathLength;
}

// The mark byte of a row, or null when the row cannot carry a mark. The caller holds
// indexLock, under which the builder and the scan change the row counts.
uint8_t* markOf(int listId, uint64_t row) {
  if (listId == ID_SEARCH_LIST)
    return searchMarks && row < resultCount && row < searchMarksSize ? searchMarks + row : nullptr;
  if (listId == ID_SCAN_LIST)
    return scanMarks && row < scanRowCount && row < scanMarksSize ? scanMarks + row : nullptr;
  return nullptr;
}

bool isMarked(int listId, uint64_t row) {
  lockIndex();
  const uint8_t* mark = markOf(listId, row);
  const bool marked = mark && *mark;
  unlockIndex();
  return marked;
}

wchar_t* cellText(int listId, int item, int column, const FileRow& row) {
  switch (column) {
    case 0: return isMarked(listId, (uint64_t)item) ? markedText : unmarkedText;
    case 1: return const_cast<wchar_t*>(row.path) + (row.pathLength - row.nameLength);
    case 2: {
      // The separator before the name is not part of the folder, so C:\a.txt shows C:.
      const uint32_t units = row.pathLength > row.nameLength ? row.pathLength - row.nameLength - 1 : 0;
      memcpy(folderText, row.path, units * sizeof(wchar_t));
      folderText[units] = 0;
      return folderText;
    }
    case 3: formatSize(row.size, sizeText); return sizeText;
    case 4: formatDate(row.lastWriteTime, modifiedText); return modifiedText;
    case 5: formatDate(row.creationTime, createdText); return createdText;
    default: formatAttributes(row.attributes, attributeText); return attributeText;
  }
}

}  // namespace

void insertListColumns(HWND list, const ListColumn* columns, int count) {
  for (int i = 0; i < count; i++) {
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    column.fmt = columns[i].format;
    column.cx = scaled(columns[i].width);
    column.pszText = const_cast<wchar_t*>(columns[i].header);
    column.iSubItem = i;
    SendMessageW(list, LVM_INSERTCOLUMNW, i, (LPARAM)&column);
  }
}

void initFileList(HWND list) {
  insertListColumns(list, COLUMNS, FILE_LIST_COLUMNS);
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
               LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
  SetWindowTheme(list, L"Explorer", nullptr);
}

HWND fileListWindow(int listId) {
  const bool list = listId == ID_SEARCH_LIST || listId == ID_SCAN_LIST || listId == ID_TODO_LIST;
  return list ? controlById(listId) : nullptr;
}

const FileRow* fetchRow(int listId, int64_t row) {
  if (row < 0) return nullptr;
  const uint64_t n = (uint64_t)row;
  bool filled = false;
  lockIndex();
  switch (listId) {
    case ID_SEARCH_LIST:
      // An entry number beyond the store belongs to an index that has been replaced.
      if (n < resultCount && resultEntries && activeStore &&
          resultEntries[n] < activeStore->entryCount)
        filled = entryToRow(activeStore, resultEntries[n], &rowScratch);
      break;
    case ID_SCAN_LIST:
      if (n < scanRowCount && scanRows) {
        rowScratch = scanRows[n];
        filled = true;
      }
      break;
    case ID_TODO_LIST:
      if (n < todoCount && todoRows) {
        rowScratch = todoRows[n];
        filled = true;
      }
      break;
    default: break;
  }
  unlockIndex();
  if (!filled || !fitsItsPath(rowScratch)) return nullptr;
  // Copied rows are shown and handed on as NUL-terminated text.
  rowScratch.path[rowScratch.pathLength] = 0;
  return &rowScratch;
}

void onListDisplayInfo(NMLVDISPINFOW* info) {
  LVITEMW& item = info->item;
  if (item.iItem < 0) return;
  const int listId = (int)info->hdr.idFrom;
  const FileRow* row = fetchRow(listId, item.iItem);
  if (!row) return;
  if (item.iSubItem < 0 || item.iSubItem >= FILE_LIST_COLUMNS) return;
  item.pszText = cellText(listId, item.iItem, item.iSubItem, *row);
}

bool inputPredatesRows(DWORD inputTime, uint64_t shownAt, uint64_t now) {
  if (shownAt == 0 || now < shownAt) return false;
  // The input's age from the low 32 bits, which its time shares with the tick count: the
  // difference is right across the count's wrap, and a time a little ahead of now (the
  // two clocks read apart) is an age of 0.
  const int32_t inputAge = (int32_t)((DWORD)now - inputTime);
  return (uint64_t)(inputAge > 0 ? inputAge : 0) >= now - shownAt;
}

void resetFileListState() { memset(rowsShownAt, 0, sizeof rowsShownAt); }

void showReplacedRows(int listId) {
  const int slot = listSlot(listId);
  HWND list = fileListWindow(listId);
  if (slot < 0 || !list) return;
  // Input comes before WM_PAINT: a list that only invalidated would still show the old
  // rows to a click taken after this moment.
  UpdateWindow(list);
  rowsShownAt[slot] = GetTickCount64();
}

bool refuseClickOnReplacedRows(int listId, DWORD inputTime) {
  const int slot = listSlot(listId);
  if (slot < 0 || !inputPredatesRows(inputTime, rowsShownAt[slot], GetTickCount64())) return false;
  setStatus(L"列表已更新，请重新点击");
  return true;
}

void onListClick(int listId, const NMITEMACTIVATE* click, DWORD inputTime) {
  HWND list = fileListWindow(listId);
  if (!list || !click) return;
  if (refuseClickOnReplacedRows(listId, inputTime)) return;
  // Where the click landed, in the list's client coordinates; the cursor may be elsewhere
  // by the time a busy window's thread handles it.
  LVHITTESTINFO hit{};
  hit.pt = click->ptAction;
  const int item = (int)SendMessageW(list, LVM_SUBITEMHITTEST, 0, (LPARAM)&hit);
  if (item < 0 || hit.iSubItem != 0) return;
  lockIndex();
  if (uint8_t* mark = markOf(listId, (uint64_t)item)) *mark = *mark ? 0 : 1;
  unlockIndex();
  SendMessageW(list, LVM_REDRAWITEMS, item, item);
  UpdateWindow(list);
}

// Whichever box was clicked, all four columns follow their boxes again, undoing any
// width the user dragged.
void onColumnToggle(int) {
  HWND list = controlById(ID_SEARCH_LIST);
  if (!list) return;
  for (int i = 0; i < TOGGLED_COLUMNS; i++) {
    HWND box = controlById(ID_SHOW_SIZE + i);
    const bool checked = box && SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
    SendMessageW(list, LVM_SETCOLUMNWIDTH, FIRST_TOGGLED_COLUMN + i,
                 MAKELPARAM(checked ? scaled(TOGGLED_WIDTHS[i]) : 0, 0));
  }
  InvalidateRect(list, nullptr, /*erase=*/TRUE);
}

void resetRowMarks(uint8_t*& marks, uint64_t& size, uint64_t rows) {
  if (size < rows) {
    const uint64_t grown = grownCapacity(size, rows, FIRST_MARKS_SIZE, SIZE_MAX);
    uint8_t* moved = grown ? (uint8_t*)memRealloc(marks, (size_t)grown) : nullptr;
    if (moved) {
      memset(moved + size, 0, (size_t)(grown - size));
      marks = moved;
      size = grown;
    }
  }
  if (marks) memset(marks, 0, (size_t)(rows < size ? rows : size));
}

void rescaleListColumns(HWND list, int fromDpi, int toDpi) {
  if (!list || fromDpi <= 0) return;
  HWND header = (HWND)SendMessageW(list, LVM_GETHEADER, 0, 0);
  const int columns = header ? (int)SendMessageW(header, HDM_GETITEMCOUNT, 0, 0) : 0;
  // A hidden column stays at 0, and one the user dragged keeps its size on the screen.
  for (int i = 0; i < columns; i++) {
    const int width = (int)SendMessageW(list, LVM_GETCOLUMNWIDTH, i, 0);
    SendMessageW(list, LVM_SETCOLUMNWIDTH, i, MAKELPARAM(MulDiv(width, toDpi, fromDpi), 0));
  }
}
