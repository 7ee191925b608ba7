#include "scan/scan.h"

#include <commctrl.h>
#include <objbase.h>
#include <shlobj.h>
#include <string.h>
#include <wchar.h>

#include "app/controls.h"
#include "app/ids.h"
#include "app/locks.h"
#include "app/memory.h"
#include "app/shared_state.h"
#include "app/status_line.h"
#include "app/threads.h"
#include "index/ascii_fold.h"
#include "lists/file_list.h"
#include "lists/format.h"
#include "scan/scan_rows.h"
#include "scan/scan_thread.h"
#include "todo/todo_list.h"

namespace {

constexpr int BOUND_TEXT_UNITS = 64;  // 63 units and the NUL
constexpr int DONE_TEXT_UNITS = 200;
constexpr uint64_t LARGEST_SIZE = UINT64_MAX;

// From a Start that started a thread until the handling of that scan's completion: a
// second thread meanwhile would fill the same rows and staging batch. UI thread only.
bool scanUnderWay;

void fillCombo(HWND combo, const wchar_t* const* items, int count, int selected) {
  if (!combo) return;
  for (int i = 0; i < count; i++) SendMessageW(combo, CB_ADDSTRING, 0, (LPARAM)items[i]);
  SendMessageW(combo, CB_SETCURSEL, selected, 0);
}

int comboSelection(int id) {
  HWND combo = controlById(id);
  return combo ? (int)SendMessageW(combo, CB_GETCURSEL, 0, 0) : CB_ERR;
}

void enableControl(int id, bool enabled) {
  if (HWND control = controlById(id)) EnableWindow(control, enabled ? TRUE : FALSE);
}

void showIdleButtons() {
  enableControl(ID_SCAN_START, true);
  enableControl(ID_SCAN_STOP, false);
}

uint64_t unitBytes(int selection) {
  switch (selection) {
    case 1: return 1024;        // KB
    case 2: return 1048576;     // MB
    case 3: return 1073741824;  // GB
    default: return 1;          // B, or nothing selected
  }
}

uint64_t readBound(int id, uint64_t unit) {
  wchar_t text[BOUND_TEXT_UNITS] = L"";
  if (HWND edit = controlById(id)) GetWindowTextW(edit, text, BOUND_TEXT_UNITS);
  return parseSizeBound(text, unit);
}

void showScanRowCount(uint64_t rows) {
  HWND list = controlById(ID_SCAN_LIST);
  if (!list) return;
  SendMessageW(list, LVM_SETITEMCOUNT, (WPARAM)rows, LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
  InvalidateRect(list, nullptr, /*erase=*/TRUE);
}

void browseForRoot() {
  // The new dialog style needs COM in a single-threaded apartment on the calling thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  BROWSEINFOW info{};
  info.hwndOwner = mainWindow;
  info.lpszTitle = L"请选择要扫描的目录";
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  if (PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info)) {
    wchar_t path[MAX_PATH];
    if (SHGetPathFromIDListW(chosen, path))
      if (HWND edit = controlById(ID_SCAN_DIR)) SetWindowTextW(edit, path);
    CoTaskMemFree(chosen);
  }
  if (SUCCEEDED(com)) CoUninitialize();
}

// Removes the separators the root ends in; "D:\" keeps "D:". Returns the length left.
int32_t trimSeparators(wchar_t* root, int32_t length) {
  while (length > 0 && isPathSeparator(root[length - 1])) root[--length] = 0;
  return length;
}

// The typed root as a full path, without trailing separators: a relative root would give
// rows with relative paths, which the shell and Explorer read against whatever folder is
// current. "X:" alone is the drive's root, not the folder current on that drive. Returns
// the length, or 0 when the root cannot be made a full path that fits a row.
int32_t resolveRoot(wchar_t* root, int32_t length) {
  if (length == 2 && root[1] == L':') {
    root[length++] = L'\\';
    root[length] = 0;
  }
  wchar_t full[ROW_PATH_UNITS];
  const DWORD units = GetFullPathNameW(root, ROW_PATH_UNITS, full, nullptr);
  if (units == 0 || units >= (DWORD)ROW_PATH_UNITS) return 0;
  const int32_t trimmed = trimSeparators(full, (int32_t)units);
  memcpy(root, full, (size_t)(trimmed + 1) * sizeof(wchar_t));
  return trimmed;
}

void startScan() {
  if (scanUnderWay || scanRunning) return;
  wchar_t root[ROW_PATH_UNITS] = L"";
  if (HWND edit = controlById(ID_SCAN_DIR)) GetWindowTextW(edit, root, ROW_PATH_UNITS);
  // A root of separators alone would list the current drive's root, so it is refused like
  // an empty one.
  int32_t length = trimSeparators(root, (int32_t)wcsnlen(root, ROW_PATH_UNITS - 1));
  if (length == 0) {
    MessageBoxW(mainWindow, L"请先选择要扫描的目录。", L"提示", MB_ICONINFORMATION);
    return;
  }
  length = resolveRoot(root, length);
  if (length == 0) {
    MessageBoxW(mainWindow, L"无法识别扫描目录，请输入完整的目录路径。", L"提示", MB_ICONINFORMATION);
    return;
  }
  ScanRequest* request = (ScanRequest*)memAllocZeroed(sizeof(ScanRequest));
  if (!request) return;
  memcpy(request->root, root, (size_t)(length + 1) * sizeof(wchar_t));
  request->rootLength = length;
  request->noRecursion = comboSelection(ID_SCAN_MODE) == 0 ? 1 : 0;
  const uint64_t unit = unitBytes(comboSelection(ID_SCAN_UNIT));
  request->minSize = readBound(ID_SCAN_MIN_SIZE, unit);
  request->maxSize = readBound(ID_SCAN_MAX_SIZE, unit);

  enableControl(ID_SCAN_START, false);
  enableControl(ID_SCAN_STOP, true);
  const bool indexed = isDriveRoot(root, length) && indexHasDrive(root, length);
  setStatus(indexed ? L"正在从索引中快速筛选..." : L"正在扫描...");
  // Prepared here rather than by the thread, so that a Stop or a close that comes before
  // the thread runs is not undone by it, and so that the thread starts without waiting
  // for indexLock.
  InterlockedExchange(&scanStop, 0);
  InterlockedExchange(&scanRunning, 1);
  lockIndex();
  const uint64_t shownRows = scanRowCount;
  scanRowCount = 0;
  unlockIndex();
  HANDLE thread = startThread(ThreadKind::ScanThread, scanThreadMain, request, SCAN_THREAD_STACK_BYTES);
  if (!thread) {
    // No thread touched the rows: the list keeps showing them.
    lockIndex();
    scanRowCount = shownRows;
    unlockIndex();
    InterlockedExchange(&scanRunning, 0);
    memFree(request);
    showIdleButtons();
    setStatus(L"无法启动扫描线程");
    return;
  }
  if (scanThread) CloseHandle(scanThread);
  scanThread = thread;
  scanUnderWay = true;
  // The marks belong to the rows that were shown; the new scan's rows fill those places,
  // and a mark command meanwhile must not take them.
  if (scanMarks && scanMarksSize) memset(scanMarks, 0, (size_t)scanMarksSize);
  if (HWND list = controlById(ID_SCAN_LIST)) InvalidateRect(list, nullptr, /*erase=*/FALSE);
  // The rows on show are gone from here on: the new scan's rows take their numbers.
  showReplacedRows(ID_SCAN_LIST);
}

void stopScan() {
  if (!scanUnderWay) return;
  InterlockedExchange(&scanStop, 1);
  enableControl(ID_SCAN_STOP, false);
  setStatus(L"正在停止扫描...");
}

void clearScan() {
  resetScanRows();
  if (scanMarks && scanMarksSize) memset(scanMarks, 0, (size_t)scanMarksSize);
  showScanRowCount(0);
  setStatus(L"已清除扫描结果");
}

}  // namespace

uint64_t parseSizeBound(const wchar_t* text, uint64_t unitBytes) {
  while (*text == L' ' || *text == L'\t') text++;
  if (*text == L'-') return 0;
  if (*text == L'+') text++;
  uint64_t value = 0;
  for (; *text >= L'0' && *text <= L'9'; text++) {
    const uint64_t digit = (uint64_t)(*text - L'0');
    if (value > (LARGEST_SIZE - digit) / 10) return LARGEST_SIZE;
    value = value * 10 + digit;
  }
  if (unitBytes > 1 && value > LARGEST_SIZE / unitBytes) return LARGEST_SIZE;
  return value * unitBytes;
}

void createScanPage(HWND window, HINSTANCE instance) {
  scanUnderWay = false;
  createPageControls(window, instance, PAGE_SCAN);
  static const wchar_t* const modes[] = {L"快速（仅当前目录）", L"正常（递归子目录）"};
  fillCombo(controlById(ID_SCAN_MODE), modes, 2, /*selected=*/1);
  static const wchar_t* const units[] = {L"B", L"KB", L"MB", L"GB"};
  fillCombo(controlById(ID_SCAN_UNIT), units, 4, /*selected=*/2);
  if (HWND list = controlById(ID_SCAN_LIST)) initFileList(list);
}

void onScanPageCommand(HWND, int id, int code) {
  if (code != 0) return;
  switch (id) {
    case ID_SCAN_BROWSE: browseForRoot(); break;
    case ID_SCAN_START: startScan(); break;
    case ID_SCAN_STOP: stopScan(); break;
    case ID_SCAN_CLEAR: clearScan(); break;
    case ID_SCAN_MARK: onTodoCommand(id); break;
    default: break;
  }
}

void onScanDone(WPARAM fromIndex) {
  scanUnderWay = false;
  showIdleButtons();
  lockIndex();
  const uint64_t rows = scanRowCount;
  unlockIndex();
  resetRowMarks(scanMarks, scanMarksSize, rows);
  showScanRowCount(rows);
  showReplacedRows(ID_SCAN_LIST);
  wchar_t text[DONE_TEXT_UNITS];
  formatWide(text, DONE_TEXT_UNITS, fromIndex == 1 ? L"扫描完成（复用索引），共 %llu 个文件" : L"扫描完成，共 %llu 个文件",
             (unsigned long long)rows);
  setStatus(text);
}
