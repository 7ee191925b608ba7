#include "todo/todo_list.h"

#include <commctrl.h>
#include <uxtheme.h>
#include <wchar.h>

#include "app/controls.h"
#include "app/ids.h"
#include "app/locks.h"
#include "app/memory.h"
#include "app/shared_state.h"
#include "app/status_line.h"
#include "lists/file_list.h"
#include "lists/format.h"
#include "scan/scan_rows.h"
#include "search/search_query.h"

bool batchRunning;

void resetTodoListState() { batchRunning = false; }

namespace {

constexpr UINT STATUS_COLOR_MS = 2500;
constexpr int MARK_TEXT_UNITS = 200;
constexpr int COUNT_TEXT_UNITS = 160;
constexpr int QUESTION_TEXT_UNITS = 256;
constexpr int FOLDER_UNITS = ROW_PATH_UNITS;

// State-image indexes of the list's check boxes.
constexpr UINT UNTICKED = 1;
constexpr UINT TICKED = 2;

const ListColumn todoColumns[] = {
    {L"文件名", 240, LVCFMT_LEFT},   {L"所在路径", 320, LVCFMT_LEFT}, {L"大小", 100, LVCFMT_RIGHT},
    {L"修改时间", 150, LVCFMT_LEFT}, {L"属性", 120, LVCFMT_LEFT},
};

HWND todoList() { return controlById(ID_TODO_LIST); }

UINT stateImage(HWND list, int item) {
  return ((UINT)SendMessageW(list, LVM_GETITEMSTATE, item, LVIS_STATEIMAGEMASK) & LVIS_STATEIMAGEMASK) >> 12;
}

// Anything but the empty box counts as ticked.
bool isTicked(HWND list, int item) { return stateImage(list, item) != UNTICKED; }

void setStateImage(HWND list, int item, UINT image) {
  LVITEMW state{};
  state.state = INDEXTOSTATEIMAGEMASK(image);
  state.stateMask = LVIS_STATEIMAGEMASK;
  SendMessageW(list, LVM_SETITEMSTATE, item, (LPARAM)&state);
}

void setCellText(HWND list, int item, int column, const wchar_t* text) {
  LVITEMW cell{};
  cell.iSubItem = column;
  cell.pszText = const_cast<wchar_t*>(text);
  SendMessageW(list, LVM_SETITEMTEXTW, item, (LPARAM)&cell);
}

// Inserts the item that shows row `number` at the end of the view, with the empty box and
// neither selected nor focused; false when the control refuses it.
bool appendRowItem(HWND list, uint64_t number) {
  FileRow& row = todoRows[number];
  const uint32_t nameLength = row.nameLength <= row.pathLength ? row.nameLength : row.pathLength;
  LVITEMW item{};
  // The box is given, not left to the control: an item without the empty box counts as
  // ticked, and a batch command would act on it.
  item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
  item.iItem = (int)number;
  item.pszText = row.path + (row.pathLength - nameLength);
  item.lParam = (LPARAM)number;
  item.state = INDEXTOSTATEIMAGEMASK(UNTICKED);
  item.stateMask = LVIS_STATEIMAGEMASK | LVIS_SELECTED | LVIS_FOCUSED;
  const int at = (int)SendMessageW(list, LVM_INSERTITEMW, 0, (LPARAM)&item);
  if (at != item.iItem) {
    if (at >= 0) SendMessageW(list, LVM_DELETEITEM, at, 0);
    return false;
  }

  wchar_t folder[FOLDER_UNITS];
  int64_t folderLength = (int64_t)row.pathLength - nameLength - 1;
  if (folderLength < 0) folderLength = 0;
  if (folderLength > FOLDER_UNITS - 1) folderLength = FOLDER_UNITS - 1;
  wmemcpy(folder, row.path, (size_t)folderLength);
  folder[folderLength] = 0;
  setCellText(list, at, 1, folder);
  wchar_t text[FORMAT_TEXT_UNITS];
  formatSize(row.size, text);
  setCellText(list, at, 2, text);
  formatDate(row.lastWriteTime, text);
  setCellText(list, at, 3, text);
  wchar_t attributes[ATTRIBUTE_TEXT_UNITS];
  formatAttributes(row.attributes, attributes);
  setCellText(list, at, 4, attributes);
  return true;
}

int itemCount(HWND list) { return (int)SendMessageW(list, LVM_GETITEMCOUNT, 0, 0); }

// Ends every change of the view: the items below `items` show their rows already and
// lose their ticks, the selection and the focus; the rows from there on get new items.
// A row never takes over an item that showed another: items are only appended, and
// deleted together with their rows.
void finishViewChange(HWND list, uint64_t items) {
  LVITEMW cleared{};
  cleared.state = INDEXTOSTATEIMAGEMASK(UNTICKED);
  cleared.stateMask = LVIS_STATEIMAGEMASK | LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(list, LVM_SETITEMSTATE, (WPARAM)-1, (LPARAM)&cleared);
  // Room for every new item at once, rather than growth item by item.
  SendMessageW(list, LVM_SETITEMCOUNT, (WPARAM)todoCount, 0);
  for (uint64_t i = items; i < todoCount; i++)
    if (!appendRowItem(list, i)) break;
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
  // Items may now show other rows than before (a removal renumbers them).
  showReplacedRows(ID_TODO_LIST);
}

void showTodoCount() {
  if (HWND label = controlById(ID_TODO_COUNT)) {
    wchar_t text[COUNT_TEXT_UNITS];
    formatWide(text, ARRAYSIZE(text), L"待办文件：共 %llu 项", (unsigned long long)todoCount);
    SetWindowTextW(label, text);
  }
}

// The view, its redrawing turned off, when it holds an item for each of the rows listed
// before the change; otherwise it is built anew and there is nothing more to change (null).
HWND viewToChange(uint64_t listedBefore) {
  HWND list = todoList();
  if (!list) return nullptr;
  if ((uint64_t)itemCount(list) != listedBefore) {
    rebuildTodoView();
    return nullptr;
  }
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  return list;
}

// Marking only appends: the items of the rows listed before stay, and the new rows get
// theirs.
void showAddedRows(uint64_t listedBefore) {
  HWND list = viewToChange(listedBefore);
  if (!list) return;
  finishViewChange(list, listedBefore);
  showTodoCount();
}

// Takes the items of the removed rows out of the view (removed: a byte per row as the
// list held listedBefore rows) and renumbers those behind the first of them.
void showRemovedRows(const uint8_t* removed, uint64_t listedBefore) {
  HWND list = viewToChange(listedBefore);
  if (!list) return;
  // From the end, so the numbers of the items still to go stay as they were.
  uint64_t firstRemoved = listedBefore;
  for (uint64_t i = listedBefore; i-- > 0;) {
    if (!removed[i]) continue;
    SendMessageW(list, LVM_DELETEITEM, (WPARAM)i, 0);
    firstRemoved = i;
  }
  for (uint64_t i = firstRemoved; i < todoCount; i++) {
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = (int)i;
    item.lParam = (LPARAM)i;
    SendMessageW(list, LVM_SETITEMW, 0, (LPARAM)&item);
  }
  finishViewChange(list, todoCount);
  showTodoCount();
}

void finishMarking(int markedRows, int added, uint64_t listedBefore) {
  if (markedRows == 0) {
    setStatus(L"请先勾选要标记的文件（点击“标记”列）");
    return;
  }
  showAddedRows(listedBefore);
  wchar_t text[MARK_TEXT_UNITS];
  formatWide(text, ARRAYSIZE(text), L"已标记 %d 个文件到待办（新增 %d 个）", markedRows, added);
  setStatus(text);
  SetTimer(mainWindow, TIMER_STATUS_COLOR, STATUS_COLOR_MS, nullptr);
}

bool isMarked(const uint8_t* marks, uint64_t size, uint64_t row) { return marks && row < size && marks[row]; }

// Marked rows on their way from a result list into the to-do list: copied here under
// indexLock a chunk at a time, then added with the lock free, so that marking half a
// million rows keeps the builder, the walkers and the search waiting for one chunk at a
// time, as a search pass does. A chunk ends at this many rows staged or at
// MARK_CHUNK_EXAMINED rows looked at. UI thread only.
constexpr int MARK_CHUNK_ROWS = 256;
constexpr uint64_t MARK_CHUNK_EXAMINED = 65536;
FileRow markChunk[MARK_CHUNK_ROWS];

// Adds every marked row of a result list to the to-do list and reports. rowCount is the
// list's count, read under indexLock like the rows; stageRow (row number, row to fill)
// copies a row under the lock, false when it cannot be had.
template <typename StageRow>
void markRows(const uint64_t& rowCount, const uint8_t* marks, uint64_t marksSize, const wchar_t* emptyText,
              StageRow stageRow) {
  lockIndex();
  const uint64_t rows = rowCount;
  unlockIndex();
  if (rows == 0) {
    setStatus(emptyText);
    return;
  }
  const uint64_t listedBefore = todoCount;
  int markedRows = 0;
  int added = 0;
  for (uint64_t next = 0;;) {
    int staged = 0;
    lockIndex();
    // The count is read again for every chunk: an index swap meanwhile empties the search
    // results, and the rows still to come then count as not marked.
    const uint64_t count = rowCount;
    const uint64_t end = count > next && count - next > MARK_CHUNK_EXAMINED ? next + MARK_CHUNK_EXAMINED : count;
    for (; next < end && staged < MARK_CHUNK_ROWS; next++) {
      if (!isMarked(marks, marksSize, next)) continue;
      markedRows++;
      if (stageRow(next, &markChunk[staged])) staged++;
    }
    const bool more = next < count;
    unlockIndex();
    for (int i = 0; i < staged; i++) added += addTodoRow(markChunk[i]);
    if (!more) break;
  }
  finishMarking(markedRows, added, listedBefore);
}

void removeChosen() {
  uint64_t* numbers;
  uint64_t count;
  if (!collectTodoTargets(&numbers, &count)) {
    MessageBoxW(mainWindow, L"请先勾选或选中要移除的文件。", L"提示", MB_ICONINFORMATION);
    return;
  }
  // Claiming a removal that did not happen would leave the user trusting a list that
  // still holds the rows.
  const bool removed = removeTodoRows(numbers, count);
  memFree(numbers);
  if (removed) setStatus(L"已从待办列表移除选中项");
}

void clearList() {
  if (todoCount == 0) {
    setStatus(L"待办列表已为空");
    return;
  }
  wchar_t question[QUESTION_TEXT_UNITS];
  formatWide(question, ARRAYSIZE(question), L"确定要清空待办列表中的 %llu 个文件记录吗？\n（不会删除磁盘上的文件）",
             (unsigned long long)todoCount);
  if (MessageBoxW(mainWindow, question, L"确认清空", MB_ICONQUESTION | MB_YESNO) != IDYES) return;
  clearTodoRows();
  rebuildTodoView();
  setStatus(L"已清空待办列表");
}

void tickAllOrNone() {
  HWND list = todoList();
  if (!list) return;
  const int items = (int)SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);
  if (items <= 0) return;
  bool anyUnticked = false;
  for (int i = 0; i < items && !anyUnticked; i++) anyUnticked = stateImage(list, i) == UNTICKED;
  for (int i = 0; i < items; i++) setStateImage(list, i, anyUnticked ? TICKED : UNTICKED);
  InvalidateRect(list, nullptr, TRUE);
}

}  // namespace

void createTodoPage(HWND window, HINSTANCE instance) {
  createPageControls(window, instance, PAGE_TODO);
  if (HWND list = todoList()) {
    const DWORD styles = LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_DOUBLEBUFFER;
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, styles, styles);
    SetWindowTheme(list, L"Explorer", nullptr);
    insertListColumns(list, todoColumns, (int)ARRAYSIZE(todoColumns));
  }
  rebuildTodoView();
}

void rebuildTodoView() {
  if (HWND list = todoList()) {
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    finishViewChange(list, 0);
  }
  showTodoCount();
}

bool removeTodoRows(const uint64_t* numbers, uint64_t count) {
  if (count == 0 || todoCount == 0) return false;
  uint8_t* removed = (uint8_t*)memAllocZeroed((size_t)todoCount);
  if (!removed) return false;
  for (uint64_t i = 0; i < count; i++)
    if (numbers[i] < todoCount) removed[numbers[i]] = 1;
  const uint64_t listedBefore = todoCount;
  compactTodoRows(removed);
  showRemovedRows(removed, listedBefore);
  memFree(removed);
  return true;
}

void markScanResults() {
  markRows(scanRowCount, scanMarks, scanMarksSize, L"没有可标记的扫描结果", [](uint64_t i, FileRow* row) {
    *row = scanRows[i];
    return true;
  });
}

void markSearchResults() {
  markRows(resultCount, searchMarks, searchMarksSize, L"没有可标记的搜索结果",
           [](uint64_t l, FileRow* row) { return entryToRow(activeStore, resultEntries[l], row); });
}

bool collectTodoTargets(uint64_t** numbers, uint64_t* count) {
  *numbers = nullptr;
  *count = 0;
  HWND list = todoList();
  if (!list) return false;
  const int items = (int)SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);
  if (items <= 0) return false;
  bool tickedMode = false;
  for (int i = 0; i < items && !tickedMode; i++) tickedMode = isTicked(list, i);
  uint64_t* chosen = (uint64_t*)memAlloc((size_t)items * sizeof(uint64_t));
  if (!chosen) return false;
  uint64_t taken = 0;
  for (int i = 0; i < items; i++) {
    const bool wanted = tickedMode ? isTicked(list, i)
                                   : (SendMessageW(list, LVM_GETITEMSTATE, i, LVIS_SELECTED) & LVIS_SELECTED) != 0;
    if (!wanted) continue;
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = i;
    if (SendMessageW(list, LVM_GETITEMW, 0, (LPARAM)&item) && (uint64_t)item.lParam < todoCount)
      chosen[taken++] = (uint64_t)item.lParam;
  }
  if (taken == 0) {
    memFree(chosen);
    return false;
  }
  *numbers = chosen;
  *count = taken;
  return true;
}

void onTodoCommand(int id) {
  if (batchRunning) return;
  switch (id) {
    case ID_SEARCH_MARK: markSearchResults(); break;
    case ID_SCAN_MARK: markScanResults(); break;
    case ID_TODO_REMOVE: removeChosen(); break;
    case ID_TODO_EMPTY: clearList(); break;
    case ID_TODO_TOGGLE_ALL: tickAllOrNone(); break;
    default: break;
  }
}
