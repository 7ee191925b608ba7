#include "lists/context_menu.h"

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include "app/ids.h"
#include "app/shared_state.h"
#include "app/status_line.h"
#include "lists/clipboard.h"
#include "lists/file_list.h"
#include "lists/format.h"

int32_t contextList;
int32_t contextRow = -1;

namespace {

// The right-clicked row as it was when the menu opened, with the list and row number it
// was taken for; kept false when the click hit no row that could be fetched. UI thread only.
FileRow contextCopy;
bool contextCopyKept;
int32_t contextCopyList;
int32_t contextCopyRow;

constexpr UINT CONFIRMATION_MS = 2500;  // the green confirmation, then the normal colour
constexpr COLORREF CONFIRMATION_COLOR = RGB(0, 140, 0);
// "/select," and the longest path between quotes take 529 units with the NUL.
constexpr int EXPLORER_PARAMETER_UNITS = 552;

int listIdOf(int32_t list) {
  switch (list) {
    case 1: return ID_SEARCH_LIST;
    case 2: return ID_SCAN_LIST;
    case 3: return ID_TODO_LIST;
    default: return 0;
  }
}

int32_t contextListOf(int listId) {
  switch (listId) {
    case ID_SEARCH_LIST: return 1;
    case ID_SCAN_LIST: return 2;
    case ID_TODO_LIST: return 3;
    default: return 0;
  }
}

void copyPath(const FileRow& row) {
  if (!copyTextToClipboard(mainWindow, row.path, row.pathLength + 1)) {
    setStatus(L"复制到剪贴板失败");
    return;
  }
  // Written directly rather than through setStatus, which would reset the colour.
  if (statusBar()) {
    formatWide(statusText, STATUS_TEXT_UNITS, L"%s", L"✔ 已复制文件路径到剪贴板");
    statusColor = CONFIRMATION_COLOR;
    refreshStatus();
  }
  SetTimer(mainWindow, TIMER_STATUS_COLOR, CONFIRMATION_MS, nullptr);
}

// Explorer opens the file's folder with the file selected. Whether it started is not
// reported.
void openFolder(const FileRow& row) {
  wchar_t parameters[EXPLORER_PARAMETER_UNITS];
  formatWide(parameters, EXPLORER_PARAMETER_UNITS, L"/select,\"%s\"", row.path);
  ShellExecuteW(nullptr, L"open", L"explorer.exe", parameters, nullptr, SW_SHOW);
}

}  // namespace

void resetContextMenuState() {
  contextList = 0;
  contextRow = -1;
  contextCopy = FileRow{};
  contextCopyKept = false;
  contextCopyList = 0;
  contextCopyRow = 0;
}

void onListRightClick(int listId, const NMITEMACTIVATE* click, DWORD inputTime) {
  const int32_t list = contextListOf(listId);
  if (!list || refuseClickOnReplacedRows(listId, inputTime)) return;
  contextList = list;
  contextCopyKept = false;
  HWND window = fileListWindow(listId);
  if (!window || !click) return;
  // The point the click landed on, in the list's client coordinates: the cursor may have
  // moved on while the window's thread was busy.
  LVHITTESTINFO hit{};
  hit.pt = click->ptAction;
  const int item = (int)SendMessageW(window, LVM_HITTEST, 0, (LPARAM)&hit);
  if (item < 0) return;
  contextRow = item;
  // The rows may be replaced while the menu is open; the command acts on this one.
  if (const FileRow* fetched = fetchRow(listId, item)) {
    contextCopy = *fetched;
    contextCopyKept = true;
    contextCopyList = list;
    contextCopyRow = item;
  }
  POINT screen = click->ptAction;
  ClientToScreen(window, &screen);
  // Added to the selection: rows selected before stay selected.
  LVITEMW state{};
  state.state = state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(window, LVM_SETITEMSTATE, item, (LPARAM)&state);

  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  AppendMenuW(menu, MF_STRING, CMD_COPY_PATH, L"复制文件路径");
  AppendMenuW(menu, MF_STRING, CMD_OPEN_FOLDER, L"打开文件所在目录");
  // The choice arrives as WM_COMMAND once the menu has closed.
  TrackPopupMenu(menu, TPM_RIGHTBUTTON, screen.x, screen.y, 0, mainWindow, nullptr);
  DestroyMenu(menu);
}

void onContextCommand(int command) {
  if (command != CMD_COPY_PATH && command != CMD_OPEN_FOLDER) return;
  if (!contextCopyKept || contextCopyList != contextList || contextCopyRow != contextRow ||
      !listIdOf(contextList))
    return;
  const FileRow row = contextCopy;
  if (command == CMD_COPY_PATH)
    copyPath(row);
  else
    openFolder(row);
}
