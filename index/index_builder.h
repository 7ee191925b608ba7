#pragma once
// Building the index in the background, rebuilding it and swapping the stores.
#include <stdint.h>

#include "app/ids.h"

constexpr unsigned INDEX_THREAD_STACK_BYTES = 0x1000000;  // the walk recurses per level

// The drives of one build, made by the UI thread and freed by the builder thread.
struct DriveList {
  wchar_t letters[MAX_DRIVES];  // in drive table order
  int32_t count;
};

// Asks for a build; a rebuild asked for during a build restarts it. UI thread only.
void requestIndexBuild(int rebuild);
// Called with indexBusy already set to 1 by the caller. UI thread only.
void startIndexBuild(int rebuild);
// Thread body: walks the listed drives into buildingStore and frees the list; returns 0.
unsigned __stdcall indexBuilderThread(void* driveList);
// Rewrites the index status label (254).
void updateIndexStatus();
// TIMER_CLOCK while a build runs: the growing count in the label and status line.
void showIndexProgress();
// WM_COMMAND 253.
void onRebuildCommand();
// WM_APP_INDEX_DONE.
void onIndexDone();
