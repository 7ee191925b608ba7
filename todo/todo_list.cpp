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

HWND todoList() { return pageControls[SLOT_TODO_LIST]; }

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

// Shows a row in the item of the same number; reused: that item exists and is overwritten.
void showRow(HWND list, uint64_t number, bool reused) {
  FileRow& row = todoRows[number];
  const uint32_t nameLength = row.nameLength <= row.pathLength ? row.nameLength : row.pathLength;
  LVITEMW item{};
  item.mask = LVIF_TEXT | LVIF_PARAM;
  item.iItem = (int)number;
  item.pszText = row.path + (row.pathLength - nameLength);
  item.lParam = (LPARAM)number;
  int at = item.iItem;
  if (reused) {
    SendMessageW(list, LVM_SETITEMW, 0, (LPARAM)&item);
  } else {
    // The control gives new items the empty box itself once check boxes are on; it is
    // given here all the same, since an item without a state image counts as ticked and
    // a batch command would act on it.
    item.mask |= LVIF_STATE;
    item.state = INDEXTOSTATEIMAGEMASK(UNTICKED);
    item.stateMask = LVIS_STATEIMAGEMASK;
    at = (int)SendMessageW(list, LVM_INSERTITEMW, 0, (LPARAM)&item);
    if (at < 0) return;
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
}

// Brings list 320 and the count label in line with todoRows, whose rows below firstChanged
// the items show already.
void refreshTodoView(uint64_t firstChanged) {
  HWND list = todoList();
  if (!list) return;
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  // Items are overwritten rather than deleted and inserted again: Wine's list view spends
  // time in proportion to its item count on every item it deletes, which made marking
  // into a long list grow with the square of its length.
  int items = (int)SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);
  if (todoCount == 0) {
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    items = 0;
  }
  while ((uint64_t)items > todoCount) SendMessageW(list, LVM_DELETEITEM, --items, 0);
  // Every tick, the selection and the focus go.
  LVITEMW cleared{};
  cleared.state = INDEXTOSTATEIMAGEMASK(UNTICKED);
  cleared.stateMask = LVIS_STATEIMAGEMASK | LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(list, LVM_SETITEMSTATE, (WPARAM)-1, (LPARAM)&cleared);
  // Room for every new item at once, rather than growth item by item.
  SendMessageW(list, LVM_SETITEMCOUNT, (WPARAM)todoCount, 0);
  for (uint64_t i = firstChanged < (uint64_t)items ? firstChanged : (uint64_t)items; i < todoCount; i++)
    showRow(list, i, i < (uint64_t)items);
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
  if (HWND label = pageControls[SLOT_TODO_COUNT]) {
    wchar_t text[COUNT_TEXT_UNITS];
    formatWide(text, ARRAYSIZE(text), L"待办文件：共 %llu 项", (unsigned long long)todoCount);
    SetWindowTextW(label, text);
  }
}

// Marking only appends, so the items below listedBefore show their rows already.
void finishMarking(int markedRows, int added, uint64_t listedBefore) {
  if (markedRows == 0) {
    setStatus(L"请先勾选要标记的文件（点击“标记”列）");
    return;
  }
  refreshTodoView(listedBefore);
  wchar_t text[MARK_TEXT_UNITS];
  formatWide(text, ARRAYSIZE(text), L"已标记 %d 个文件到待办（新增 %d 个）", markedRows, added);
  setStatus(text);
  SetTimer(mainWindow, TIMER_STATUS_COLOR, STATUS_COLOR_MS, nullptr);
}

bool isMarked(const uint8_t* marks, uint64_t size, uint64_t row) { return marks && row < size && marks[row]; }

// Adds every marked row of a result list with addRow (row number -> 1 when added) and
// reports. rowCount is the list's count, read under indexLock like the rows themselves.
template <typename AddRow>
void markRows(const uint64_t& rowCount, const uint8_t* marks, uint64_t marksSize, const wchar_t* emptyText,
              AddRow addRow) {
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
  // The rows may have gone meanwhile (an index swap empties the search results); that
  // counts as nothing marked.
  lockIndex();
  for (uint64_t i = 0; i < rowCount; i++) {
    if (!isMarked(marks, marksSize, i)) continue;
    markedRows++;
    added += addRow(i);
  }
  unlockIndex();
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

void rebuildTodoView() { refreshTodoView(0); }

void markScanResults() {
  markRows(scanRowCount, scanMarks, scanMarksSize, L"没有可标记的扫描结果",
           [](uint64_t i) { return addTodoRow(scanRows[i]); });
}

void markSearchResults() {
  markRows(resultCount, searchMarks, searchMarksSize, L"没有可标记的搜索结果", [](uint64_t l) {
    FileRow row;
    return entryToRow(activeStore, resultEntries[l], &row) ? addTodoRow(row) : 0;
  });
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
  switch (id) {
    case ID_SEARCH_MARK: markSearchResults(); break;
    case ID_SCAN_MARK: markScanResults(); break;
    case ID_TODO_REMOVE: removeChosen(); break;
    case ID_TODO_EMPTY: clearList(); break;
    case ID_TODO_TOGGLE_ALL: tickAllOrNone(); break;
    default: break;
  }
}
