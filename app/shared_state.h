#pragma once
// State shared between the user-interface thread and the workers, each with its guard.
//
// Lock rules: indexLock and queryLock are never held together; both are taken through
// app/locks.h, which checks that in test builds. Interlocked values are
// 32-bit and change only by InterlockedExchange, InterlockedCompareExchange or
// InterlockedAdd/Increment; other threads read them plainly.
#include <windows.h>
#include <stdint.h>

#include "index/index_store.h"
#include "search/search_query.h"

extern HANDLE instanceMutex;         // UI thread only
extern CRITICAL_SECTION indexLock;   // guards the stores, results, scan rows, row fetches
extern CRITICAL_SECTION queryLock;   // guards searchQuery only
extern HANDLE searchEvent;           // auto-reset: a new query is ready
extern HANDLE quitEvent;             // manual-reset: set once at shutdown
extern HANDLE searchThread;          // UI thread only
extern HANDLE indexThread;           // UI thread only: the latest index builder
extern HANDLE scanThread;            // UI thread only: the latest scan thread

// Written by the UI thread only: set when the window's creation begins, cleared during
// shutdown. Workers read it before posting (see postToMainWindow).
extern HWND volatile mainWindow;

extern volatile LONG indexStop;         // interlocked
extern volatile LONG scanStop;          // interlocked
extern volatile LONG scanRunning;       // interlocked
extern volatile LONG rebuildPending;    // interlocked
extern volatile LONG indexBusy;         // interlocked
extern volatile LONG indexGeneration;   // interlocked counter
extern volatile LONG searchGeneration;  // interlocked counter
extern volatile LONG driveInfoRunning;  // interlocked
extern volatile LONG updateCheckRunning;  // interlocked

// The two stores and their pointers: under indexLock, except where the index builder
// touches them before its thread exists or after every reader has let go.
extern IndexStore indexStores[2];
extern IndexStore* activeStore;
extern IndexStore* buildingStore;
// storeDrives[n] summarises indexStores[n]; written with its store, under the same rule.
extern StoreDrives storeDrives[2];
// storeNames[n] notes where the names of indexStores[n] end; the same rule.
extern StoreNames storeNames[2];

extern SearchQuery searchQuery;  // under queryLock

// The batch of an earlier pass, kept for the next one (search/search_query.h): taken and
// put back whole with InterlockedExchangePointer, by the search worker and the UI thread.
extern SearchResultBatch* volatile spareMatches;

// Current search results: entry numbers of activeStore. Under indexLock.
extern uint32_t* resultEntries;
extern uint64_t resultCount;
extern uint64_t resultCapacity;

// Scan results: under indexLock.
extern FileRow* scanRows;
extern uint64_t scanRowCount;
extern uint64_t scanRowCapacity;

// Mark bytes per result row. UI thread only (scanMarks toggled inside indexLock).
extern uint8_t* searchMarks;
extern uint64_t searchMarksSize;
extern uint8_t* scanMarks;
extern uint64_t scanMarksSize;

// The to-do rows: written by the UI thread, read by row fetches under indexLock.
extern FileRow* todoRows;
extern uint64_t todoCount;
extern uint64_t todoCapacity;

// Staging of the walker: indexBatch is touched by the index builder thread only,
// scanBatch and scanBatchCount by the scan thread only.
extern IndexBatch indexBatch;
extern FileRow* scanBatch;
extern int32_t scanBatchCount;

constexpr uint64_t RESULT_CAPACITY_AT_START = 500000;

// Posting rule of every worker: posts only to a live main window; when the message is
// not posted, frees the payload itself (with release, or memFree when release is null).
bool postToMainWindow(UINT message, WPARAM wParam, void* payload, void (*release)(void*));

// Frees the heap block a private message carries; other messages are left alone.
void releaseQueuedPayload(const MSG& message);
// Removes the private messages still queued for a window that is being destroyed and
// frees their blocks: DestroyWindow flushes them from the queue unread.
void releasePendingPayloads(HWND window);

// Puts every value above back to its state before start-up.
void resetSharedState();
