#pragma once
// The version check over HTTPS and the dialog that announces a newer version.
#include <windows.h>

#include "about/update_result.h"

// "https://", a host of up to 255 units, ":" and a port, a path of up to 1023 units.
constexpr int UPDATE_URL_UNITS = 1296;
constexpr int UPDATE_AGENT_UNITS = 64;

// Written by the UI thread before a check starts, never while one runs; the check's
// thread reads them.
extern wchar_t updateUrl[UPDATE_URL_UNITS];
extern wchar_t updateUserAgent[UPDATE_AGENT_UNITS];

// UI thread only.
extern int updateResultSeen;   // some check delivered a result
extern int autoCheckPending;   // TIMER_UPDATE_CHECK is armed
extern int updateDialogShown;  // the dialog opened since the last click on 检测更新

// Start-up: the address and user agent from the build's settings, every flag cleared.
void prepareUpdateSettings();
// After a completed index build: arms the automatic check 10 s ahead, unless a check
// already delivered a result or the timer is armed.
void armAutoUpdateCheck(HWND window);
// WM_COMMAND 403.
void onUpdateButton();
// TIMER_UPDATE_CHECK: the automatic check.
void onUpdateCheckTimer();
// Starts one check on its own thread, unless there is no connection or one runs.
void startUpdateCheck();
// The check's thread: fetches and reads the version file, posts one UpdateResult.
unsigned __stdcall updateCheckThread(void* unused);
// WM_APP_UPDATE_RESULT: updates the page, may open the dialog, frees the block. A null
// block (the thread could not allocate its result) only gives the button back.
void onUpdateResult(UpdateResult* result);

#ifdef TAMLO_TEST_HOOKS
// While set, the check's thread cannot be started.
void failUpdateThreadStart(bool fail);
#endif
