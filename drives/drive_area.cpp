/*
 * Builds one check box and one information label per drive present and turns clicks and menu
 * choices into a new drive selection. The check boxes hold the selection: the menu reads its ticks
 * from them and writes choices back to them, and the count label is recounted from them. A changed
 * selection ends in applySelection, which refreshes the count and may rerun the search.
 * createDriveArea must run first, since it fills driveTable, whose slot numbers link control ids,
 * menu commands and the blocks of the background information pass.
 */
#include "drives/drive_area.h"

#include <commctrl.h>

#include "app/controls.h"
#include "app/dpi.h"
#include "app/ids.h"
#include "app/memory.h"
#include "app/shared_state.h"
#include "app/threads.h"
#include "drives/drive_info.h"
#include "drives/drive_selection.h"
#include "lists/format.h"
#include "search/search.h"

bool dropDownMode;

namespace {

constexpr int MENU_ITEM_UNITS = 400;

// BM_SETCHECK sends no click notification to the parent, so changing many boxes in a row starts no
// search; the caller applies the selection once afterwards.
void setChecked(int n, bool checked) {
  SendMessageW(driveTable.drives[n].checkBox, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

// A checked box becomes unchecked, any other state checked.
void toggle(int n) { setChecked(n, !isDriveChecked(n)); }

// The new selection applies to the current query, but only while the search page is shown.
void applySelection() {
  // The count is refreshed before the tab test, so it stays right even when another tab is current
  // and no search runs.
  updateDriveCountLabel();
  HWND tabs = controlById(ID_TABS);
  if (!tabs || SendMessageW(tabs, TCM_GETCURSEL, 0, 0) != 0) return;
  searchFromBox(EmptyBox::Clears);
}

void showDriveMenu() {
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  for (int n = 0; n < driveTable.driveCount; n++) {
    const DriveSlot& drive = driveTable.drives[n];
    wchar_t info[DRIVE_INFO_UNITS] = L"";
    // The details come from the label on screen, so until the pass has delivered a drive's text
    // the menu shows the same placeholder as the label. Without a label the text stays empty.
    if (drive.infoLabel) GetWindowTextW(drive.infoLabel, info, DRIVE_INFO_UNITS);
    wchar_t item[MENU_ITEM_UNITS];
    formatWide(item, ARRAYSIZE(item), L"%c:  %s   %s", drive.letter, driveTypeName(drive.letter), info);
    // The menu keeps its own copy of the string, so the buffer can be reused for the next drive.
    // The command carries the slot number, not the letter.
    AppendMenuW(menu, MF_STRING | (isDriveChecked(n) ? MF_CHECKED : MF_UNCHECKED),
                (UINT_PTR)(CMD_DRIVE_FIRST + n), item);
  }
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, CMD_DRIVES_ALL, L"全选");
  AppendMenuW(menu, MF_STRING, CMD_DRIVES_NONE, L"全不选");
  AppendMenuW(menu, MF_STRING, CMD_DRIVES_INVERT, L"反选");

  RECT button{};
  GetWindowRect(controlById(ID_DRIVE_MENU_BUTTON), &button);
  // TPM_RETURNCMD hands the choice back here instead of posting WM_COMMAND, so one
  // opening applies exactly one choice.
  int command = (int)TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD, button.left,
                                    button.bottom, /*reserved=*/0, mainWindow, nullptr);
  DestroyMenu(menu);
  onDriveMenuChoice(command);
}

}  // namespace

// Returns string literals, so the caller must not free or change the result.
const wchar_t* driveTypeName(wchar_t letter) {
  wchar_t root[DRIVE_ROOT_UNITS];
  driveRootPath(letter, root);
  switch (GetDriveTypeW(root)) {
    case DRIVE_REMOVABLE: return L"可移动磁盘";
    case DRIVE_FIXED: return L"本地磁盘";
    case DRIVE_REMOTE: return L"网络驱动器";
    case DRIVE_CDROM: return L"CD驱动器";
    case DRIVE_RAMDISK: return L"RAM磁盘";
    default: return L"未知设备";
  }
}

void createDriveArea(HWND window, HINSTANCE instance) {
  driveTable = DriveTable{};
  DWORD present = GetLogicalDrives();
  int count = 0;
  // Counted ahead of the creation loop because the caption needs the total before any drive has a
  // slot.
  for (int bit = 0; bit < MAX_DRIVES; bit++)
    if (present & (1u << bit)) count++;
  dropDownMode = count > 6;

  wchar_t caption[200];
  if (dropDownMode)
    formatWide(caption, ARRAYSIZE(caption),
               L"磁盘区域（共 %d 个磁盘/驱动器，点击「选择磁盘 ▼」按钮展开勾选）", count);
  else
    formatWide(caption, ARRAYSIZE(caption), L"磁盘区域（默认全选）");
  // The group box, the menu button and the count label are found again by their ids.
  (void)CreateWindowExW(0, L"BUTTON", caption, WS_CHILD | WS_VISIBLE | BS_GROUPBOX, scaled(8), scaled(4),
                        scaled(900), scaled(54), window, (HMENU)(INT_PTR)ID_DRIVE_GROUP, instance, nullptr);

  for (int bit = 0; bit < MAX_DRIVES; bit++) {
    if (!(present & (1u << bit))) continue;
    // Slots are packed without gaps: with drives A, C and D present (bits 0, 2 and 3), D gets slot
    // 2, and its check box the id ID_DRIVE_CHECK_FIRST + 2.
    const int n = driveTable.driveCount;
    const wchar_t letter = (wchar_t)(L'A' + bit);
    wchar_t text[48];
    formatWide(text, ARRAYSIZE(text), L"%c: %s", letter, driveTypeName(letter));
    HWND box = CreateWindowExW(0, L"BUTTON", text, WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX,
                               scaled(24), scaled(26), scaled(118), scaled(22), window,
                               (HMENU)(INT_PTR)(ID_DRIVE_CHECK_FIRST + n),
                               instance, nullptr);
    if (box) SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
    HWND label = CreateWindowExW(0, L"STATIC", L"（读取中...）",
                                 WS_CHILD | WS_VISIBLE | SS_CENTERIMAGE | SS_NOPREFIX, scaled(148),
                                 scaled(26), scaled(200), scaled(22), window, (HMENU)(INT_PTR)(ID_DRIVE_INFO_FIRST + n), instance,
                                 nullptr);
    // The slot is stored even if a control could not be created, which is why users of infoLabel
    // test it for null.
    driveTable.drives[n] = {letter, box, label};
    driveTable.driveCount = n + 1;
  }

  (void)CreateWindowExW(0, L"BUTTON", L"选择磁盘 ▼", WS_CHILD, scaled(24), scaled(18), scaled(150),
                        scaled(26), window,
                        (HMENU)(INT_PTR)ID_DRIVE_MENU_BUTTON, instance, nullptr);
  (void)CreateWindowExW(0, L"STATIC", L"", WS_CHILD | SS_CENTERIMAGE, scaled(182), scaled(18),
                        scaled(300), scaled(26), window,
                        (HMENU)(INT_PTR)ID_DRIVE_COUNT_LABEL, instance, nullptr);
  // Comes after the label and all slots exist: the label is looked up by id, and the total is
  // driveTable.driveCount.
  updateDriveCountLabel();
  startDriveInfoPass();
}

void updateDriveCountLabel() {
  HWND label = controlById(ID_DRIVE_COUNT_LABEL);
  if (!label) return;
  int checked = 0;
  for (int n = 0; n < driveTable.driveCount; n++)
    if (isDriveChecked(n)) checked++;
  wchar_t text[200];
  formatWide(text, ARRAYSIZE(text), L"已选 %d / %d 个磁盘（点击左侧按钮可展开全部）", checked,
             driveTable.driveCount);
  SetWindowTextW(label, text);
}

void startDriveInfoPass() {
  // The exchange claims the flag in one step: only the caller that finds 0 goes on, so two calls
  // cannot both start a pass.
  if (InterlockedCompareExchange(&driveInfoRunning, 1, 0) != 0) return;
  HANDLE thread = startThread(ThreadKind::DriveInfo, driveInfoThread, nullptr, /*stackBytes=*/0);
  if (!thread) {
    // With no thread to run, the claim is given back; otherwise every later call would return
    // early.
    InterlockedExchange(&driveInfoRunning, 0);
    return;
  }
  // Nobody waits for a pass; it ends on its own and frees what it cannot post.
  CloseHandle(thread);
}

bool applyDriveMenuCommand(int command) {
  // The upper bound follows the actual drive count: with three drives, CMD_DRIVE_FIRST + 2 toggles
  // the last one and CMD_DRIVE_FIRST + 3 matches no drive.
  if (command >= CMD_DRIVE_FIRST && command < CMD_DRIVE_FIRST + driveTable.driveCount) {
    toggle(command - CMD_DRIVE_FIRST);
    return true;
  }
  if (command != CMD_DRIVES_ALL && command != CMD_DRIVES_NONE && command != CMD_DRIVES_INVERT)
    return false;
  for (int n = 0; n < driveTable.driveCount; n++) {
    // Inverting looks at each box separately, so C checked and D unchecked become C unchecked and
    // D checked. The other two commands set every box alike: checked for all, unchecked for none.
    if (command == CMD_DRIVES_INVERT)
      toggle(n);
    else
      setChecked(n, command == CMD_DRIVES_ALL);
  }
  return true;
}

void onDriveMenuChoice(int command) {
  if (applyDriveMenuCommand(command)) applySelection();
}

void onDriveAreaCommand(HWND, int id, int code) {
  // Zero is BN_CLICKED; other button notifications, such as focus changes, must not start a
  // search.
  if (code != 0) return;
  if (id == ID_DRIVE_MENU_BUTTON)
    showDriveMenu();
  else if (id >= ID_DRIVE_CHECK_FIRST && id <= ID_DRIVE_CHECK_LAST)
    applySelection();  // the auto check box has already toggled itself
}

void onDriveInfo(DriveInfoBlock* block) {
  if (!block) return;
  // The label never shows more than 219 units, whatever the block holds.
  block->text[DRIVE_INFO_UNITS - 1] = 0;
  // The index is checked against the table before use, and a block that matches no slot or no
  // label is dropped without being shown.
  if (block->index >= 0 && block->index < driveTable.driveCount &&
      driveTable.drives[block->index].infoLabel)
    SetWindowTextW(driveTable.drives[block->index].infoLabel, block->text);
  // This function owns the block, so it is freed on the dropped path too.
  memFree(block);
}
