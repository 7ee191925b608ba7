#include "about/update_check.h"

#include "app/ids.h"
#include "app/memory.h"

namespace {
constexpr UINT AUTO_CHECK_DELAY_MS = 10000;
}  // namespace

int updateResultSeen;
int autoCheckPending;

void prepareUpdateSettings() {}

void armAutoUpdateCheck(HWND window) {
  if (updateResultSeen || autoCheckPending) return;
  autoCheckPending = 1;
  SetTimer(window, TIMER_UPDATE_CHECK, AUTO_CHECK_DELAY_MS, nullptr);
}

void onUpdateButton() {}

void onUpdateCheckTimer() { autoCheckPending = 0; }

void onUpdateResult(UpdateResult* result) { memFree(result); }
