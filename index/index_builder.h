#pragma once
// Building the index in the background, rebuilding it and swapping the stores.

// Asks for a build; a rebuild asked for during a build restarts it.
void requestIndexBuild(int rebuild);
// Called with indexBusy already set to 1 by the caller.
void startIndexBuild(int rebuild);
// Rewrites the index status label (254).
void updateIndexStatus();
// TIMER_CLOCK while a build runs: the growing count in the label and status line.
void showIndexProgress();
// WM_COMMAND 253.
void onRebuildCommand();
// WM_APP_INDEX_DONE.
void onIndexDone();
