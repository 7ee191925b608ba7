#pragma once
// The window side of the index build: starting builds, the index status label, the
// progress on the clock and the completion.
#include <windows.h>

// Arms the 350 ms timer of the first build. Window creation only.
void armIndexStart(HWND window);
// TIMER_INDEX_START: starts the first build, unless one has started already.
void onIndexStartTimer(HWND window);
// Asks for a build; a rebuild asked for during a build restarts it. UI thread only.
void requestIndexBuild(int rebuild);
// Called with indexBusy already set to 1 by the caller. UI thread only.
void startIndexBuild(int rebuild);
// Rewrites the index status label (ID_INDEX_STATUS).
void updateIndexStatus();
// TIMER_CLOCK while a build runs: the growing count in the label and status line.
void showIndexProgress();
// WM_COMMAND ID_REBUILD_INDEX.
void onRebuildCommand();
// WM_APP_INDEX_DONE.
void onIndexDone();
