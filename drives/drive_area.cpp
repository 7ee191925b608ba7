#include "drives/drive_area.h"

#include "app/memory.h"
#include "app/shared_state.h"
#include "lists/format.h"

DriveTable driveTable;
bool dropDownMode;

const wchar_t* driveTypeName(wchar_t letter) {
  wchar_t root[4] = {letter, L':', L'\\', 0};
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
  for (int bit = 0; bit < MAX_DRIVES; bit++)
    if (present & (1u << bit)) count++;
  dropDownMode = count > 6;

  wchar_t caption[200];
  if (dropDownMode)
    formatWide(caption, ARRAYSIZE(caption),
               L"磁盘区域（共 %d 个磁盘/驱动器，点击「选择磁盘 ▼」按钮展开勾选）", count);
  else
    formatWide(caption, ARRAYSIZE(caption), L"磁盘区域（默认全选）");
  CreateWindowExW(0, L"BUTTON", caption, WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 8, 4, 900, 54,
                  window, (HMENU)(INT_PTR)ID_DRIVE_GROUP, instance, nullptr);

  for (int bit = 0; bit < MAX_DRIVES; bit++) {
    if (!(present & (1u << bit))) continue;
    const int n = driveTable.driveCount;
    const wchar_t letter = (wchar_t)(L'A' + bit);
    wchar_t text[48];
    formatWide(text, ARRAYSIZE(text), L"%c: %s", letter, driveTypeName(letter));
    HWND box = CreateWindowExW(0, L"BUTTON", text, WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX,
                               24, 26, 118, 22, window, (HMENU)(INT_PTR)(ID_DRIVE_CHECK_FIRST + n),
                               instance, nullptr);
    if (box) SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
    HWND label = CreateWindowExW(0, L"STATIC", L"（读取中...）",
                                 WS_CHILD | WS_VISIBLE | SS_CENTERIMAGE | SS_NOPREFIX, 148, 26, 200,
                                 22, window, (HMENU)(INT_PTR)(ID_DRIVE_INFO_FIRST + n), instance,
                                 nullptr);
    driveTable.drives[n] = {letter, box, label};
    driveTable.driveCount = n + 1;
  }

  CreateWindowExW(0, L"BUTTON", L"选择磁盘 ▼", WS_CHILD, 24, 18, 150, 26, window,
                  (HMENU)(INT_PTR)ID_DRIVE_MENU_BUTTON, instance, nullptr);
  CreateWindowExW(0, L"STATIC", L"", WS_CHILD | SS_CENTERIMAGE, 182, 18, 300, 26, window,
                  (HMENU)(INT_PTR)ID_DRIVE_COUNT_LABEL, instance, nullptr);
  updateDriveCountLabel();
  startDriveInfoPass();
}

void updateDriveCountLabel() {
  HWND label = mainWindow ? GetDlgItem(mainWindow, ID_DRIVE_COUNT_LABEL) : nullptr;
  if (!label) return;
  int checked = 0;
  for (int n = 0; n < driveTable.driveCount; n++)
    if (SendMessageW(driveTable.drives[n].checkBox, BM_GETCHECK, 0, 0) == BST_CHECKED) checked++;
  wchar_t text[200];
  formatWide(text, ARRAYSIZE(text), L"已选 %d / %d 个磁盘（点击左侧按钮可展开全部）", checked,
             driveTable.driveCount);
  SetWindowTextW(label, text);
}

void startDriveInfoPass() {}

void onDriveCommand(int) {}

void onDriveInfo(DriveInfoBlock* block) {
  if (!block) return;
  if (block->index >= 0 && block->index < driveTable.driveCount &&
      driveTable.drives[block->index].infoLabel)
    SetWindowTextW(driveTable.drives[block->index].infoLabel, block->text);
  memFree(block);
}
