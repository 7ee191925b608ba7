#pragma once
// The version check over HTTPS and the dialog that announces a newer version.
#include <windows.h>

#include "about/update_result.h"

// UI thread only.
extern int updateResultSeen;   // some check delivered a result
extern int autoCheckPending;   // TIMER_UPDATE_CHECK is armed

// Fills the address and user agent of the check from the build's settings.
void prepareUpdateSettings();
// After a completed index build: arms the automatic check 10 s ahead, unless a check
// already delivered a result or the timer is armed.
void armAutoUpdateCheck(HWND window);
// WM_COMMAND 403.
void onUpdateButton();
// TIMER_UPDATE_CHECK: the automatic check.
void onUpdateCheckTimer();
// WM_APP_UPDATE_RESULT: updates the page, may open the dialog, frees the block.
void onUpdateResult(UpdateResult* result);
