#pragma once
// The version check over HTTPS and the dialog that announces a newer version.
#include "about/update_result.h"

// UI thread only.
extern int updateResultSeen;   // some check delivered a result
extern int autoCheckPending;   // TIMER_UPDATE_CHECK is armed

// Fills the address and user agent of the check from the build's settings.
void prepareUpdateSettings();
// WM_COMMAND 403.
void onUpdateButton();
// TIMER_UPDATE_CHECK: the automatic check.
void onUpdateCheckTimer();
// WM_APP_UPDATE_RESULT: updates the page, may open the dialog, frees the block.
void onUpdateResult(UpdateResult* result);
