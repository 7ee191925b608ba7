#pragma once
// The seams of test builds, all in one record: what a test may make fail, lower or watch
// inside the program. Zero in every field means "as the program runs"; resetProcessState
// puts the record back to that, so a seam a test left set does not reach the next test.
//
// A test sets a field before the code that reads it runs, while no thread that reads it is
// running, unless the field says otherwise. To add a seam: a field here with its rule,
// read at the one place in the program that it changes; its zero must mean "no seam".
#ifdef TAMLO_TEST_HOOKS
#include <windows.h>
#include <stdint.h>

// Declared in full by their owners; only their names are needed here.
enum class StartStep;     // app/startup.h
enum class ThreadKind;    // app/threads.h
enum class ScanPause;     // scan/scan_thread.h
struct _SHFILEOPSTRUCTW;  // shellapi.h: SHFILEOPSTRUCTW

struct TestHooks {
  // app/startup: until changed, this step of start-up fails as if Windows had refused it.
  // UI thread only.
  StartStep failingStartStep;
  // app/threads: every start of a thread of this kind fails, as _beginthreadex does when
  // Windows has no thread to give. Read by whichever thread starts one.
  ThreadKind failingThreadStart;
  // app/memory: the allocation call with this number fails once (0: none); see memFailNth.
  volatile LONG failingAllocationCall;  // interlocked
  // app/memory: every allocation call asking for exactly this many bytes fails (0: none).
  volatile LONG64 failingAllocationSize;  // interlocked
  // app/memory: the call of this ordinal in the stream that memFailInStream named fails
  // once (0: none); memFailInStream sets it.
  volatile LONG failingStreamOrdinal;  // interlocked
  // app/memory: called on the allocating thread with the key of every allocation call, its
  // stream (null for the main stream, else valid during the call only) and its ordinal.
  void (*volatile allocationCounted)(const wchar_t* stream, long ordinal);

  // index/directory_walker: called on the walking thread whenever a directory's listing
  // has opened.
  void (*volatile listingOpened)(const wchar_t* directory, int32_t length);
  // index/index_store: the pool and entry limits, lowered so that tests reach them without
  // gigabytes of memory (0: the real limit).
  uint64_t indexPoolUnitLimit;
  uint64_t indexEntryLimit;
  // index/index_store: called on the builder thread after every flush, holding no lock, so
  // a test can hold the build between two batches.
  void (*volatile indexFlushed)();
  // index/walker_pool: the walker threads of the walks from now on (0: the default).
  int32_t walkerThreads;
  // index/walker_pool: while listingBudgetLowered, the listing budget of the walks from now
  // on is listingBudgetBytes; 0 leaves room for no listing but the awaited folder's.
  bool listingBudgetLowered;
  uint64_t listingBudgetBytes;
  // index/walker_pool: in each walk, the walker thread of this number (1 for the first) and
  // every one after it cannot be started (0: every one starts).
  int32_t failingWalkerFrom;

  // scan/scan_thread: called on the scan thread at every pause of the index answer, right
  // after it let go of indexLock (Released) and right after it took it back (Retaken).
  void (*volatile scanPaused)(ScanPause moment);
  // scan/scan_rows: called on the scan thread in a flush once the waiting rows are copied
  // behind the count, before indexLock is taken to count them.
  void (*volatile scanFlushCopied)();

  // search/search_match: the AVX2 kernels are refused, as on a processor without them.
  volatile bool wideKernelsRefused;
  // search/search_worker: called after each chunk of a pass, outside indexLock, with the
  // number of the key after the chunk, on the thread that matched it: the worker, or a
  // slice thread of a pass shared out.
  void (*volatile searchChunkDone)(uint64_t nextKey);
  // search/search_slices: the threads of the passes from now on, the worker among them
  // (0: one per processor, at most MAX_SEARCH_THREADS); read by the worker as a pass
  // begins, so a test may change it between passes.
  volatile int32_t searchThreads;
  // search/search_slices: the keys a pass examines per hold of indexLock (0: the real
  // SEARCH_CHUNK_KEYS), lowered so that a few files span many chunks and slices; read as
  // searchThreads is.
  volatile uint64_t searchChunkKeys;

  // todo/batch_operations: called with every operation just before it goes to the shell.
  // UI thread only.
  void (*shellOperationStarting)(const _SHFILEOPSTRUCTW& operation);
  // todo/batch_operations: called in place of SHFileOperationW, its result taken as the
  // shell's, so that a test can have the shell report success while it did nothing.
  // UI thread only.
  int (*shellOperationReplaced)(_SHFILEOPSTRUCTW* operation);
  // todo/chosen_files: called with the attributes the file system gives for a chosen path;
  // what it returns is taken instead. UI thread only.
  uint32_t (*chosenAttributes)(const wchar_t* path, uint32_t attributes);
  // todo/chosen_files: called with every chosen path whose attributes are read; an error
  // it returns (0: none) is taken as the one Windows gave for the read. UI thread only.
  uint32_t (*chosenAttributesError)(const wchar_t* path);

  // app/dpi: the effective DPI that every monitor is taken to have, in place of what
  // GetDpiForMonitor answers (0: its answer; -1: no answer, as on Windows 7, which lacks
  // the function). UI thread only.
  int32_t monitorDpi;
  // app/dpi: called with every top-level window that asked in WM_NCCREATE for its frame to
  // follow the DPI, and with what Windows answered. UI thread only.
  void (*nonClientScalingAsked)(HWND window, BOOL enabled);

  // about/update_dialog: the dialog loop's next wait for a message fails, as GetMessageW
  // does on an error; the wait clears it. Interlocked; may be set from any thread.
  volatile LONG failNextDialogMessage;
};

extern TestHooks testHooks;

// Every seam back to "as the program runs".
void resetTestHooks();
#endif
