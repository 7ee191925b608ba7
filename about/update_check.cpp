/*
 * Runs the window's side of the version check. A button click or the timer leads to
 * startUpdateCheck, which launches the worker thread; the worker's result comes back to
 * onUpdateResult, which updates the label, status and button. updateCheckRunning keeps checks from
 * overlapping: it is claimed here and cleared by the worker, or here when no thread starts.
 */
#include "about/update_check.h"

#include "about/about_page.h"
#include "about/build_settings.h"
#include "about/connection_state.h"
#include "about/update_dialog.h"
#include "about/update_fetch.h"
#include "app/controls.h"
#include "app/ids.h"
#include "app/memory.h"
#include "app/shared_state.h"
#include "app/status_line.h"
#include "app/threads.h"
#include "lists/format.h"

namespace {

constexpr UINT AUTO_CHECK_DELAY_MS = 10000;
constexpr int NEWER_LABEL_UNITS = 256;
constexpr int CURRENT_LABEL_UNITS = 200;

void showButtonIdle() {
  if (HWND button = controlById(ID_UPDATE_BUTTON)) {
    EnableWindow(button, TRUE);
    SetWindowTextW(button, L"检测更新");
  }
}

}  // namespace

int updateResultSeen;
int autoCheckPending;
int updateDialogShown;

void resetUpdateCheckState() { updateResultSeen = autoCheckPending = updateDialogShown = 0; }

// The reset has to come before the fill, which writes only those settings that are empty.
void prepareUpdateSettings() {
  resetUpdateSettings();
  resetUpdateCheckState();
  fillDefaultUpdateSettings();
}

void armAutoUpdateCheck(HWND window) {
  if (updateResultSeen || autoCheckPending) return;
  autoCheckPending = 1;
  SetTimer(window, TIMER_UPDATE_CHECK, AUTO_CHECK_DELAY_MS, nullptr);
}

void onAboutPageCommand(HWND, int id, int code) {
  if (code != 0 || id != ID_UPDATE_BUTTON || updateCheckRunning) return;
  // A click lets the dialog open again for a version it has already announced; the timer's check
  // leaves the flag alone.
  updateDialogShown = 0;
  startUpdateCheck();
}

void onUpdateCheckTimer() {
  autoCheckPending = 0;
  // A click during the delay may already have brought a result, which makes the automatic check
  // needless.
  if (!updateResultSeen) startUpdateCheck();
}

void startUpdateCheck() {
  if (!updateUrl[0]) fillDefaultUpdateSettings();
  if (!updateUrl[0]) return;
  if (!internetConnected()) return;
  // Changes 0 to 1 in one step, so a check still running on the worker's side turns this one away.
  if (InterlockedCompareExchange(&updateCheckRunning, 1, 0) != 0) return;
  HANDLE thread = startThread(ThreadKind::UpdateCheck, updateCheckThread, nullptr, /*stackBytes=*/0);
  if (!thread) {
    // No result will come to give the button back, so it stays usable.
    InterlockedExchange(&updateCheckRunning, 0);
    showButtonIdle();
    return;
  }
  // Gives up only the handle; the thread runs on.
  CloseHandle(thread);
  if (HWND button = controlById(ID_UPDATE_BUTTON)) {
    EnableWindow(button, FALSE);
    SetWindowTextW(button, L"检测中...");
  }
}

void onUpdateResult(UpdateResult* result) {
  showButtonIdle();
  if (!result) return;
  // Set for a failed check too, so a failure also keeps armAutoUpdateCheck from arming the timer;
  // a null block does not get this far.
  updateResultSeen = 1;
  if (result->failed) {
    memFree(result);
    return;
  }
  HWND label = controlById(ID_VERSION_LINE);
  if (result->newer) {
    if (label) {
      wchar_t text[NEWER_LABEL_UNITS];
      formatWide(text, NEWER_LABEL_UNITS, L"当前版本号：Ver%s  —  发现新版本 Ver%s", APP_VERSION,
                 result->version);
      SetWindowTextW(label, text);
    }
    setStatus(L"发现新版本！");
    if (!updateDialogShown) {
      // Set before the call, because the dialog's loop dispatches main window messages and another
      // result can arrive inside it.
      updateDialogShown = 1;
      // Returns when the dialog has closed; the block lives until then.
      showUpdateDialog(mainWindow, result);
    }
  } else if (label) {
    wchar_t text[CURRENT_LABEL_UNITS];
    formatWide(text, CURRENT_LABEL_UNITS, L"当前版本号：Ver%s 已是最新版本", APP_VERSION);
    SetWindowTextW(label, text);
  }
  memFree(result);
}
