#include "tests/support/shell_session.h"

#include <commctrl.h>

#include "app/ids.h"
#include "app/shared_state.h"
#include "app/startup.h"

bool pumpUntil(const std::function<bool()>& condition, DWORD timeoutMs,
               const std::function<void(MSG&)>& dispatch) {
  const DWORD start = GetTickCount();
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        PostQuitMessage((int)message.wParam);
        return condition();
      }
      if (dispatch) {
        dispatch(message);
      } else {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
      // Checked after each message too, so later messages stay queued once the condition holds.
      if (condition()) return true;
    }
    if (condition()) return true;
    DWORD elapsed = GetTickCount() - start;
    if (elapsed >= timeoutMs) return false;
    // A condition set by another thread may wake nothing, so a wait lasts at most 20 ms; with 7 ms
    // left it lasts 7.
    DWORD slice = timeoutMs - elapsed < 20 ? timeoutMs - elapsed : 20;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, slice, QS_ALLINPUT);
  }
}

void pumpFor(DWORD timeoutMs) {
  // The queue is drained before the time is checked, so even a timeout of 0 dispatches what is
  // already waiting.
  pumpUntil([] { return false; }, timeoutMs);
}

std::wstring tabText(HWND tabs, int index) {
  wchar_t text[64] = L"";
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = text;
  item.cchTextMax = 64;
  SendMessageW(tabs, TCM_GETITEMW, index, (LPARAM)&item);
  return text;
}

void pressButton(int id) {
  HWND button = GetDlgItem(mainWindow, id);
  if (!button || !IsWindowEnabled(button)) return;
  // Not BM_CLICK: it plays a press and a release of the mouse on the button, which
  // notifies only when the button kept the mouse capture and its size in between. The
  // press is what a click ends in: an automatic check box's check turned, then the command.
  if ((GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK) == BS_AUTOCHECKBOX) {
    const bool checked = SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED;
    SendMessageW(button, BM_SETCHECK, checked ? BST_UNCHECKED : BST_CHECKED, 0);
  }
  SendMessageW(mainWindow, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)button);
}

bool waitForDriveInfoPass(DWORD timeoutMs) {
  bool ended = pumpUntil([] { return driveInfoRunning == 0; }, timeoutMs);
  pumpFor(0);
  return ended;
}

ShellSession::ShellSession(IndexStart start) {
  started_ = startShell(GetModuleHandleW(nullptr), SW_SHOWNORMAL);
  // No message has been pumped since the window armed the timer, so it has not fired.
  if (started_ && start == IndexStart::Off) KillTimer(mainWindow, TIMER_INDEX_START);
}

ShellSession::~ShellSession() { close(); }

HWND ShellSession::window() const { return mainWindow; }

HWND ShellSession::control(int id) const { return mainWindow ? GetDlgItem(mainWindow, id) : nullptr; }

void ShellSession::close() {
  if (closed_) return;
  // Set first, so the destructor does nothing after an explicit close.
  closed_ = true;
  // A start that failed has released what it made already.
  if (!started_) return;
  if (mainWindow && IsWindow(mainWindow)) PostMessageW(mainWindow, WM_CLOSE, 0, 0);
  exitCode_ = runMessageLoop();
  released_ = shutdownShell();
  // Nobody joins a drive information pass; it must not run into the next session, which
  // starts from reset state.
  pollUntil([] { return driveInfoRunning == 0; }, 5000);
}

std::wstring executableFolder() {
  wchar_t path[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  // Without a separator, npos + 1 wraps to 0 and the result is empty.
  return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

RECT childRect(HWND child) {
  RECT box{};
  GetWindowRect(child, &box);
  // A RECT is laid out as two POINTs, so one call converts both corners.
  MapWindowPoints(nullptr, GetParent(child), (POINT*)&box, 2);
  return box;
}

std::string readWholeFile(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "";
  std::string content;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) content.append(buffer, got);
  CloseHandle(file);
  return content;
}

std::wstring windowText(HWND window) {
  wchar_t text[1024] = L"";
  GetWindowTextW(window, text, 1024);
  return text;
}
