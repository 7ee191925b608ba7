#pragma once
// Drives a running Tamlo.exe from outside, as a user or an accessibility tool would: finds
// its window, reads texts and list cells across the process boundary, types and clicks with
// real input and answers its dialogs.
#include <windows.h>

#include <functional>
#include <string>

// One started Tamlo.exe.
struct TamloRun {
  HANDLE process = nullptr;
  HANDLE thread = nullptr;
  DWORD id = 0;
  HWND window = nullptr;  // its main window, once found
};

// How a close ended.
struct TamloExit {
  bool ended = false;      // the process ended within the wait
  DWORD exitCode = STILL_ACTIVE;
  DWORD waitedMs = 0;      // from WM_CLOSE to the end of the process
};

// Starts exe (optionally suspended); false when the process could not be made.
bool launchTamlo(const std::wstring& exe, bool suspended, TamloRun* run);
// The visible "TamloClass" windows of a process (0: of every process).
int countTamloWindows(DWORD processId);
HWND findTamloWindow(DWORD processId);
// Waits for the run's main window to be visible; false after timeoutMs.
bool waitForTamloWindow(TamloRun* run, DWORD timeoutMs = 30000);
// The exit code once the process ended within timeoutMs, else STILL_ACTIVE.
DWORD waitForExit(HANDLE process, DWORD timeoutMs);
// Posts WM_CLOSE to the main window and waits for the process to end.
TamloExit closeTamlo(TamloRun* run, DWORD timeoutMs = 15000);
// Ends the run whatever state it is in (closing, or terminating what does not close) and
// releases its handles; safe to call twice.
void endTamlo(TamloRun* run);

// Control id of the main window's child; null when there is none.
HWND tamloControl(const TamloRun& run, int id);
// A window's text as its process keeps it (WM_GETTEXT, which crosses processes).
std::wstring textOf(HWND window);
// Polls until condition() holds, up to timeoutMs; the caller's thread keeps pumping its
// own messages meanwhile.
bool waitUntil(const std::function<bool()>& condition, DWORD timeoutMs);
// Waits until the window's text satisfies the predicate; the last text seen goes to *seen.
bool waitForText(HWND window, const std::function<bool(const std::wstring&)>& accept,
                 DWORD timeoutMs, std::wstring* seen);

// List views of another process: their items live there, so the request and its text
// buffer are placed in that process's memory.
int listItemCount(HWND list);
std::wstring listCellText(HWND list, int item, int subItem);
UINT listItemState(HWND list, int item, UINT mask);
// Centre of a list item's cell in screen coordinates; false when the item has no rectangle.
bool listCellCentre(HWND list, int item, int subItem, POINT* centre);

// The text of a status bar's part 0 where the window draws the parts itself: the bar
// keeps only a pointer into the owner's memory, so the text is read there.
std::wstring ownerDrawnStatusText(HWND statusBar);
// Centre of a tab's item in screen coordinates.
bool tabCentre(HWND tabs, int index, POINT* centre);

// The window with the keyboard focus in the run's thread.
HWND focusOf(const TamloRun& run);

// Real input, as the keyboard and mouse would give it, to the foreground window.
void bringToFront(HWND window);
void moveMouse(POINT screen);
void clickAt(POINT screen, bool right = false);
void clickControl(HWND control);
void typeText(const std::wstring& text);
void pressKey(WORD virtualKey);

// A dialog ("#32770": message boxes, the folder dialog) of the process with this caption;
// null after timeoutMs.
HWND waitForDialog(DWORD processId, const std::wstring& caption, DWORD timeoutMs = 15000);
// An open pop-up menu ("#32768") of the process; null after timeoutMs.
HWND waitForPopupMenu(DWORD processId, DWORD timeoutMs = 15000);
// The text of a message box, and a press on one of its buttons (IDYES, IDNO, ...).
std::wstring messageBoxText(HWND box);
bool pressDialogButton(HWND dialog, int buttonId);
// Chooses folder in an open folder dialog of another process and presses OK.
bool chooseFolderInDialog(HWND dialog, DWORD processId, const std::wstring& folder);

// Unicode text on the clipboard, or "(no text)".
std::wstring clipboardText();
