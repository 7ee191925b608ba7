/*
 * Works on another process's windows by three routes: messages that the system carries across,
 * memory allocated in the target for requests that contain pointers, and synthesized input, which
 * goes to the foreground window. Windows are found by one filtered enumeration, which the wait
 * functions repeat through waitUntil; that loop also keeps the calling thread's own messages
 * moving. A run is launched, waited for until its window is stored in it, then driven, and finally
 * ended, which closes its handles. Several text readers report failure as a text in parentheses.
 */
#include "tests/support/tamlo_driver.h"

#include <commctrl.h>
#include <shlobj.h>

#include <vector>

namespace {

// Capacity in UTF-16 units including the NUL, so a longer text is cut to 1023 units.
constexpr int REMOTE_TEXT_UNITS = 1024;
constexpr int STATUS_PART_UNITS = 256;
constexpr DWORD POLL_SLICE_MS = 10;
// Consecutive polls that must agree; at 10 ms a poll this is about 150 ms without movement.
constexpr int POINTER_STEADY_POLLS = 15;

// Filter and result in one: EnumWindows hands its callback a single LPARAM, so the address of this
// struct carries both.
struct WindowSearch {
  DWORD processId;
  const wchar_t* className;
  const wchar_t* caption;  // null: any
  bool (*accept)(HWND);    // null: any
  int count;
  HWND found;
};

std::wstring classOf(HWND window) {
  wchar_t name[64] = L"";
  GetClassNameW(window, name, ARRAYSIZE(name));
  return name;
}

// Returns TRUE on a match as well, so the enumeration runs to its end: count covers every match
// and found is the last one. The caption is compared after the class because textOf sends a
// message to the window and may wait for its answer.
BOOL CALLBACK collectWindow(HWND window, LPARAM parameter) {
  auto* search = (WindowSearch*)parameter;
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (search->processId != 0 && owner != search->processId) return TRUE;
  if (!IsWindowVisible(window) || classOf(window) != search->className) return TRUE;
  if (search->caption && textOf(window) != search->caption) return TRUE;
  if (search->accept && !search->accept(window)) return TRUE;
  search->count++;
  search->found = window;
  return TRUE;
}

WindowSearch searchWindows(DWORD processId, const wchar_t* className, const wchar_t* caption,
                           bool (*accept)(HWND) = nullptr) {
  WindowSearch search{processId, className, caption, accept, 0, nullptr};
  EnumWindows(collectWindow, (LPARAM)&search);
  return search;
}

// Memory in the process that owns a window, for requests whose pointers that process reads.
class RemoteBlock {
 public:
  // If the process cannot be opened or the allocation fails, base_ stays null; callers check
  // ready() before they use an address. The block must outlive the message that refers to it,
  // which holds as long as that message is sent and not posted.
  RemoteBlock(HWND window, size_t bytes) : bytes_(bytes) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, owner);
    if (process_) base_ = VirtualAllocEx(process_, nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  }
  ~RemoteBlock() {
    // MEM_RELEASE frees the whole reservation and requires a size of 0.
    if (base_) VirtualFreeEx(process_, base_, 0, MEM_RELEASE);
    if (process_) CloseHandle(process_);
  }
  RemoteBlock(const RemoteBlock&) = delete;
  RemoteBlock& operator=(const RemoteBlock&) = delete;

  bool ready() const { return base_ != nullptr; }
  // An address in the other process: it may be put into a request, but not dereferenced here.
  char* at(size_t offset) const { return (char*)base_ + offset; }
  bool write(size_t offset, const void* data, size_t bytes) const {
    return offset + bytes <= bytes_ && WriteProcessMemory(process_, at(offset), data, bytes, nullptr);
  }
  bool read(size_t offset, void* data, size_t bytes) const {
    return offset + bytes <= bytes_ && ReadProcessMemory(process_, at(offset), data, bytes, nullptr);
  }

 private:
  HANDLE process_ = nullptr;
  void* base_ = nullptr;
  size_t bytes_;
};

void sendInputs(std::vector<INPUT>& inputs) {
  if (!inputs.empty()) SendInput((UINT)inputs.size(), inputs.data(), sizeof(INPUT));
}

// A virtual key goes in wVk; for KEYEVENTF_UNICODE wVk is 0 and the character travels in wScan.
INPUT keyInput(WORD virtualKey, WORD unit, DWORD flags) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = virtualKey;
  input.ki.wScan = unit;
  input.ki.dwFlags = flags;
  return input;
}

// Message boxes share the class "#32770" with the folder dialog, so a tree view among the direct
// children tells them apart.
bool hasFolderTree(HWND dialog) { return FindWindowExW(dialog, nullptr, WC_TREEVIEWW, nullptr) != nullptr; }

}  // namespace

bool launchTamlo(const std::wstring& exe, bool suspended, TamloRun* run) {
  *run = TamloRun{};
  // CreateProcessW may write into the command line, so it gets a buffer of its own; the quotes
  // keep a path with spaces in one argument.
  std::wstring commandLine = L"\"" + exe + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE,
                      suspended ? CREATE_SUSPENDED : 0, nullptr, nullptr, &startup, &info))
    return false;
  run->process = info.hProcess;
  run->thread = info.hThread;
  run->id = info.dwProcessId;
  return true;
}

int countTamloWindows(DWORD processId) { return searchWindows(processId, L"TamloClass", nullptr).count; }

HWND findTamloWindow(DWORD processId) { return searchWindows(processId, L"TamloClass", nullptr).found; }

bool waitForTamloWindow(TamloRun* run, DWORD timeoutMs) {
  // Each poll stores its result, so after a timeout run->window is null.
  return waitUntil([&] { return (run->window = findTamloWindow(run->id)) != nullptr; }, timeoutMs);
}

DWORD waitForExit(HANDLE process, DWORD timeoutMs) {
  // A timeout and a process that exits with the value of STILL_ACTIVE (259) give the same result.
  if (!waitUntil([&] { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }, timeoutMs))
    return STILL_ACTIVE;
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(process, &code);
  return code;
}

TamloExit closeTamlo(TamloRun* run, DWORD timeoutMs) {
  TamloExit result;
  if (!run->process) return result;
  // Without a window nothing is posted, but the wait still runs, as the process may be ending by
  // itself.
  HWND window = run->window ? run->window : findTamloWindow(run->id);
  const DWORD start = GetTickCount();
  if (window) PostMessageW(window, WM_CLOSE, 0, 0);
  result.ended = waitUntil([&] { return WaitForSingleObject(run->process, 0) == WAIT_OBJECT_0; },
                           timeoutMs);
  result.waitedMs = GetTickCount() - start;
  GetExitCodeProcess(run->process, &result.exitCode);
  return result;
}

void endTamlo(TamloRun* run) {
  if (run->process && WaitForSingleObject(run->process, 0) != WAIT_OBJECT_0) {
    // A run launched suspended cannot handle WM_CLOSE until its thread runs; on a running thread
    // this has no effect.
    if (run->thread) ResumeThread(run->thread);
    if (!closeTamlo(run).ended) TerminateProcess(run->process, 1);
    // TerminateProcess returns before the process is gone, so its end is awaited before the
    // handles are closed.
    WaitForSingleObject(run->process, 5000);
  }
  // The reset below leaves null handles, which a second call skips.
  if (run->thread) CloseHandle(run->thread);
  if (run->process) CloseHandle(run->process);
  *run = TamloRun{};
}

HWND tamloControl(const TamloRun& run, int id) { return run.window ? GetDlgItem(run.window, id) : nullptr; }

std::wstring textOf(HWND window) {
  if (!window) return L"";
  // GetWindowTextW gives only the caption Windows keeps for another process's window; the
  // message asks the control itself, and the system carries the text back.
  std::vector<wchar_t> text(REMOTE_TEXT_UNITS, L'\0');
  DWORD_PTR units = 0;
  // A hung window, or one that takes over 5 seconds, leaves the zeroed buffer as it is and so
  // yields an empty text.
  SendMessageTimeoutW(window, WM_GETTEXT, REMOTE_TEXT_UNITS, (LPARAM)text.data(), SMTO_ABORTIFHUNG,
                      /*timeout=*/5000, &units);
  text[REMOTE_TEXT_UNITS - 1] = 0;
  return text.data();
}

bool waitUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    // Tested before the deadline, so the condition is evaluated at least once even with a timeout
    // of 0.
    if (condition()) return true;
    if (GetTickCount() - start >= timeoutMs) return false;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, POLL_SLICE_MS, QS_ALLINPUT);
  }
}

bool waitForText(HWND window, const std::function<bool(const std::wstring&)>& accept,
                 DWORD timeoutMs, std::wstring* seen) {
  std::wstring last;
  const bool accepted = waitUntil([&] { return accept(last = textOf(window)); }, timeoutMs);
  if (seen) *seen = last;
  return accepted;
}

int listItemCount(HWND list) { return (int)SendMessageW(list, LVM_GETITEMCOUNT, 0, 0); }

std::wstring listCellText(HWND list, int item, int subItem) {
  // One block holds the request at offset 0 and the text buffer right behind it; pszText must be
  // the buffer's address in the other process.
  RemoteBlock remote(list, sizeof(LVITEMW) + REMOTE_TEXT_UNITS * sizeof(wchar_t));
  if (!remote.ready()) return L"(no remote memory)";
  LVITEMW request{};
  request.iSubItem = subItem;
  request.pszText = (wchar_t*)remote.at(sizeof(LVITEMW));
  request.cchTextMax = REMOTE_TEXT_UNITS;
  const wchar_t empty = 0;
  remote.write(sizeof(LVITEMW), &empty, sizeof empty);
  if (!remote.write(0, &request, sizeof request)) return L"(not written)";
  const LRESULT units = SendMessageW(list, LVM_GETITEMTEXTW, item, (LPARAM)remote.at(0));
  std::vector<wchar_t> text(REMOTE_TEXT_UNITS, L'\0');
  if (!remote.read(sizeof(LVITEMW), text.data(), REMOTE_TEXT_UNITS * sizeof(wchar_t))) return L"(not read)";
  text[REMOTE_TEXT_UNITS - 1] = 0;
  // The returned length limits the copy, and 0 gives an empty string whatever the buffer holds.
  return std::wstring(text.data(), wcsnlen(text.data(), units > 0 ? (size_t)units : 0));
}

UINT listItemState(HWND list, int item, UINT mask) {
  return (UINT)SendMessageW(list, LVM_GETITEMSTATE, item, mask);
}

bool listCellCentre(HWND list, int item, int subItem, POINT* centre) {
  RemoteBlock remote(list, sizeof(RECT));
  if (!remote.ready()) return false;
  RECT box{};
  // LVM_GETSUBITEMRECT takes its input in the rectangle itself: the column in top, the wanted part
  // in left. For column 0 LVIR_BOUNDS would mean the entire row, so the label is asked for
  // instead.
  box.top = subItem;
  box.left = subItem == 0 ? LVIR_LABEL : LVIR_BOUNDS;
  if (!remote.write(0, &box, sizeof box)) return false;
  if (!SendMessageW(list, LVM_GETSUBITEMRECT, item, (LPARAM)remote.at(0))) return false;
  if (!remote.read(0, &box, sizeof box)) return false;
  POINT point{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
  MapWindowPoints(list, nullptr, &point, 1);
  *centre = point;
  return true;
}

std::wstring ownerDrawnStatusText(HWND statusBar) {
  // For an owner-drawn part the message returns the value stored with the part, here the address
  // of the text, and not a length.
  const LRESULT address = SendMessageW(statusBar, SB_GETTEXTW, 0, 0);
  if (!address) return L"";
  DWORD owner = 0;
  GetWindowThreadProcessId(statusBar, &owner);
  HANDLE process = OpenProcess(PROCESS_VM_READ, FALSE, owner);
  if (!process) return L"(not opened)";
  // Tamlo keeps at most 255 units and a NUL there.
  wchar_t text[STATUS_PART_UNITS] = L"";
  const bool read = ReadProcessMemory(process, (const void*)address, text, sizeof text, nullptr) != FALSE;
  CloseHandle(process);
  text[STATUS_PART_UNITS - 1] = 0;
  return read ? text : L"(not read)";
}

bool tabCentre(HWND tabs, int index, POINT* centre) {
  RemoteBlock remote(tabs, sizeof(RECT));
  RECT box{};
  if (!remote.ready() || !SendMessageW(tabs, TCM_GETITEMRECT, index, (LPARAM)remote.at(0)) ||
      !remote.read(0, &box, sizeof box))
    return false;
  POINT point{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
  MapWindowPoints(tabs, nullptr, &point, 1);
  *centre = point;
  return true;
}

HWND focusOf(const TamloRun& run) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  // Thread id 0 would make GetGUIThreadInfo report the foreground thread, so a run without a
  // window is answered with null instead.
  const DWORD thread = run.window ? GetWindowThreadProcessId(run.window, nullptr) : 0;
  return thread && GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
}

void bringToFront(HWND window) {
  HWND top = GetAncestor(window, GA_ROOT);
  SetForegroundWindow(top);
  // The switch may take effect later, and input sent before it would reach another window.
  waitUntil([&] { return GetForegroundWindow() == top; }, 5000);
}

// The move travels in the input queue with the buttons that follow it, so a window sees the
// press where the move put the pointer.
INPUT mouseMove(POINT screen) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  const LONG width = GetSystemMetrics(SM_CXSCREEN);
  const LONG height = GetSystemMetrics(SM_CYSCREEN);
  // Absolute positions count 65536 steps across the screen.
  input.mi.dx = (LONG)(((LONGLONG)screen.x * 65536 + width / 2) / width);
  // Half the height is added to round to nearest. With 1080 rows, y = 1 gives (65536 + 540) / 1080
  // = 61; plain truncation gives 60, which still falls in row 0.
  input.mi.dy = (LONG)(((LONGLONG)screen.y * 65536 + height / 2) / height);
  input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  return input;
}

INPUT mouseButton(DWORD flags) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  return input;
}

// Wine follows the pointer of the display too, and for a moment after a move it may still
// report, or put back, the old position: the pointer counts as placed once it has stayed
// where it was put for a while.
void moveMouse(POINT screen) {
  SetCursorPos(screen.x, screen.y);
  int steady = 0;
  waitUntil([&] {
    POINT now{};
    GetCursorPos(&now);
    if (now.x != screen.x || now.y != screen.y) {
      // A single deviation restarts the count, so only an unbroken series of matches ends the wait
      // early.
      steady = 0;
      SetCursorPos(screen.x, screen.y);
      return false;
    }
    return ++steady >= POINTER_STEADY_POLLS;
  }, 5000);
}

void clickAt(POINT screen, bool right) {
  moveMouse(screen);
  // Sent as one batch, so no other input can come between the move, the press and the release.
  std::vector<INPUT> inputs{mouseMove(screen),
                            mouseButton(right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN),
                            mouseButton(right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP)};
  sendInputs(inputs);
}

void clickControl(HWND control) {
  RECT box{};
  GetWindowRect(control, &box);
  bringToFront(control);
  clickAt(POINT{(box.left + box.right) / 2, (box.top + box.bottom) / 2});
}

void typeText(const std::wstring& text) {
  std::vector<INPUT> inputs;
  // Goes by UTF-16 unit, so a character outside the BMP is sent as its two surrogates, each with
  // its own press and release.
  for (wchar_t unit : text) {
    inputs.push_back(keyInput(0, unit, KEYEVENTF_UNICODE));
    inputs.push_back(keyInput(0, unit, KEYEVENTF_UNICODE | KEYEVENTF_KEYUP));
  }
  sendInputs(inputs);
}

void pressKey(WORD virtualKey) {
  std::vector<INPUT> inputs{keyInput(virtualKey, 0, 0), keyInput(virtualKey, 0, KEYEVENTF_KEYUP)};
  sendInputs(inputs);
}

HWND waitForDialog(DWORD processId, const std::wstring& caption, DWORD timeoutMs) {
  HWND found = nullptr;
  waitUntil([&] { return (found = searchWindows(processId, L"#32770", caption.c_str()).found) != nullptr; },
            timeoutMs);
  return found;
}

HWND waitForPopupMenu(DWORD processId, DWORD timeoutMs) {
  HWND found = nullptr;
  waitUntil([&] { return (found = searchWindows(processId, L"#32768", nullptr).found) != nullptr; }, timeoutMs);
  return found;
}

std::wstring messageBoxText(HWND box) {
  // A message box shows its text in the static control with id 0xFFFF.
  return textOf(GetDlgItem(box, 0xFFFF));
}

bool pressDialogButton(HWND dialog, int buttonId) {
  HWND button = GetDlgItem(dialog, buttonId);
  if (!button) return false;
  // Returns once the click has been handled; a handler that opens another modal window keeps the
  // caller waiting here.
  SendMessageW(button, BM_CLICK, 0, 0);
  return true;
}

bool chooseFolderInDialog(HWND dialog, DWORD processId, const std::wstring& folder) {
  // processId matters only here, when the caller has no dialog yet and the one with a folder tree
  // is looked for.
  if (!dialog) {
    waitUntil([&] { return (dialog = searchWindows(processId, L"#32770", nullptr, hasFolderTree).found) != nullptr; },
              15000);
    if (!dialog) return false;
  }
  // Includes the NUL: a path of 4 units takes (4 + 1) * 2 = 10 bytes.
  const size_t bytes = (folder.size() + 1) * sizeof(wchar_t);
  RemoteBlock remote(dialog, bytes);
  if (!remote.ready() || !remote.write(0, folder.c_str(), bytes)) return false;
  // TRUE says that the last argument is a path string and not an item id list. The call returns
  // after the dialog has read it, so the remote block can then be freed.
  SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, (LPARAM)remote.at(0));
  return pressDialogButton(dialog, IDOK);
}

std::wstring clipboardText() {
  // Opening fails while another window has the clipboard open, hence the retries.
  if (!waitUntil([] { return OpenClipboard(nullptr) != FALSE; }, 5000)) return L"(not opened)";
  std::wstring text = L"(no text)";
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (auto* units = (const wchar_t*)GlobalLock(data)) {
      // Copied while locked, since the memory belongs to the clipboard and may go away after it is
      // closed.
      text = units;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}
