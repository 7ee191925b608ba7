#include "about/update_check.h"

#include "app/memory.h"

int updateResultSeen;
int autoCheckPending;

void prepareUpdateSettings() {}

void onUpdateButton() {}

void onUpdateCheckTimer() { autoCheckPending = 0; }

void onUpdateResult(UpdateResult* result) { memFree(result); }
