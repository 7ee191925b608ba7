#include "scan/scan.h"

#include "app/controls.h"
#include "lists/file_list.h"

namespace {

void fillCombo(HWND combo, const wchar_t* const* items, int count, int selected) {
  if (!combo) return;
  for (int i = 0; i < count; i++) SendMessageW(combo, CB_ADDSTRING, 0, (LPARAM)items[i]);
  SendMessageW(combo, CB_SETCURSEL, selected, 0);
}

}  // namespace

void createScanPage(HWND window, HINSTANCE instance) {
  createPageControls(window, instance, PAGE_SCAN);
  static const wchar_t* const modes[] = {L"快速（仅当前目录）", L"正常（递归子目录）"};
  fillCombo(pageControls[SLOT_SCAN_MODE], modes, 2, /*selected=*/1);
  static const wchar_t* const units[] = {L"B", L"KB", L"MB", L"GB"};
  fillCombo(pageControls[SLOT_SCAN_UNIT], units, 4, /*selected=*/2);
  if (HWND list = pageControls[SLOT_SCAN_LIST]) initFileList(list);
}

void onScanCommand(int) {}

void onScanDone(WPARAM) {}
