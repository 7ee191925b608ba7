#pragma once
// The version check over HTTPS and the dialog that announces a newer version.
#include <windows.h>

#include "about/update_fetch.h"
#include "app/messages.h"

// UI thread only.
extern int updateResultSeen;   // some check delivered a result
extern int autoCheckPending;   // TIMER_UPDATE_CHECK is armed
extern int updateDialogShown;  // the dialog opened since the last click on 检测更新

// Every flag back to 0, as before start-up.
void resetUpdateCheckState();
// Start-up: the address and user agent from the build's settings, every flag cleared.
void prepareUpdateSettings();
// After a completed index build: arms the automatic check 10 s ahead, unless a check
// already delivered a result or the timer is armed.
void armAutoUpdateCheck(HWND window);
// WM_COMMAND from an about page control: the update button starts a check.
void onAboutPageCommand(HWND window, int id, int code);
// TIMER_UPDATE_CHECK: the automatic check.
void onUpdateCheckTimer();
// Starts one check on its own thread, unless there is no connection or one runs.
void startUpdateCheck();
// WM_APP_UPDATE_RESULT: updates the page, may open the dialog, frees the block. A null
// block (the thread could not allocate its result) only gives the button back.
void onUpdateResult(UpdateResult* result);
