#include "index/index_builder.h"

#include <windows.h>

#include "app/shared_state.h"

void requestIndexBuild(int) {}

// No builder exists yet: the build cannot start, so the busy flag goes back at once.
void startIndexBuild(int) { InterlockedExchange(&indexBusy, 0); }

void updateIndexStatus() {}

void showIndexProgress() {}

void onRebuildCommand() {}

void onIndexDone() {}
