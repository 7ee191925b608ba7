#pragma once
// The handles, flags and counters shared between the user-interface thread and the
// workers, each with its guard; the data they share is declared by its owner (the index,
// the scan rows, the search results, the to-do rows).
//
// Lock rules: indexLock and queryLock are never held together; both are taken through
// app/locks.h, which checks that in test builds. Interlocked values are
// 32-bit and change only by InterlockedExchange, InterlockedCompareExchange or
// InterlockedAdd/Increment; other threads read them plainly.
#include <windows.h>
#include <stdint.h>

#include "app/locks.h"

extern HANDLE instanceMutex;         // UI thread only
extern HANDLE searchEvent;           // auto-reset: a new query is ready
extern HANDLE quitEvent;             // manual-reset: set once at shutdown
extern HANDLE searchThread;          // UI thread only
extern HANDLE indexThread;           // UI thread only: the latest index builder
extern HANDLE scanThread;            // UI thread only: the latest scan thread

// Written by the UI thread only: set when the window's creation begins, cleared as the
// window's last message is handled and again during shutdown. Workers read it before
// posting (see postToMainWindow), holding postLock shared; the UI thread clears it holding
// postLock exclusive.
extern HWND volatile mainWindow;
extern SRWLOCK postLock;

extern volatile LONG indexStop;         // interlocked
extern volatile LONG scanStop;          // interlocked
extern volatile LONG scanRunning;       // interlocked
extern volatile LONG rebuildPending;    // interlocked
extern volatile LONG indexBusy;         // interlocked
extern volatile LONG indexGeneration;   // interlocked counter
extern volatile LONG searchGeneration;  // interlocked counter
extern volatile LONG driveInfoRunning;  // interlocked
extern volatile LONG updateCheckRunning;  // interlocked

// Posting rule of every worker: posts only to a live main window; when the message is
// not posted, frees the payload itself (with release, or memFree when release is null).
bool postToMainWindow(UINT message, WPARAM wParam, void* payload, void (*release)(void*));
// The UI thread, at the window's last message: from here on no worker posts to it. A post
// under way when it is called has reached the queue once it returns.
void stopPostsToMainWindow();


// Puts every value above back to its state before start-up.
void resetSharedState();
