#pragma once
// Runs the real main window inside a test process and pumps its messages.
#include <windows.h>

#include <functional>
#include <string>

// Dispatches messages until condition() holds or timeoutMs passes; returns condition().
// A WM_QUIT that arrives meanwhile is put back for the loop that owns it. dispatch, when
// given, handles each message in place of TranslateMessage and DispatchMessageW.
bool pumpUntil(const std::function<bool()>& condition, DWORD timeoutMs,
               const std::function<void(MSG&)>& dispatch = nullptr);
// Dispatches whatever is queued now, for at most timeoutMs.
void pumpFor(DWORD timeoutMs);
// Polls condition() every few milliseconds until it holds or timeoutMs passes, without
// pumping; returns whether it held. For a thread that is not the window's, and for a wait
// that leaves the window's queue as it is. Defined here, so that tests of the ground
// library alone can wait too.
inline bool pollUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  while (!condition()) {
    if (GetTickCount() - start >= timeoutMs) return false;
    Sleep(5);
  }
  return true;
}

// Presses the main window's control id as a click ends: an automatic check box's check
// turns, and the control's command (BN_CLICKED) has been handled when this returns; a
// disabled control does nothing. A real mouse click on a window of another process is
// clickControl (tamlo_driver.h).
void pressButton(int id);

// The text of tab `index` of a tab control (at most 63 units).
std::wstring tabText(HWND tabs, int index);

// Pumps until no drive information pass runs (at most timeoutMs), then handles the blocks
// it posted; true when the pass ended. Nobody joins that thread, so tests that count heap
// blocks wait for it.
bool waitForDriveInfoPass(DWORD timeoutMs = 5000);

// Whether the 350 ms start timer may begin a real build of the prefix's drives. Only
// tests about the index build want it; under every other test it would change the
// status line and the index while the test looks at them.
enum class IndexStart { Off, Timer };

// Starts the shell (locks, worker, class, window) and closes it in order on destruction.
class ShellSession {
 public:
  explicit ShellSession(IndexStart start = IndexStart::Off);
  ~ShellSession();
  ShellSession(const ShellSession&) = delete;
  ShellSession& operator=(const ShellSession&) = delete;

  bool started() const { return started_; }
  HWND window() const;
  HWND control(int id) const;
  // Posts WM_CLOSE, runs the loop to its end and shuts down, then lets a running drive
  // information pass end; safe to call twice. No pass outlives the session.
  void close();
  int exitCode() const { return exitCode_; }
  bool released() const { return released_; }

 private:
  bool started_ = false;
  bool closed_ = false;
  int exitCode_ = -1;
  bool released_ = false;
};

// Folder of the running test executable, with a trailing backslash.
std::wstring executableFolder();
// Position of a child window in its parent's client coordinates.
RECT childRect(HWND child);
std::wstring windowText(HWND window);
// The bytes of a file, or empty when it cannot be read; others may write it meanwhile.
std::string readWholeFile(const std::wstring& path);
