#include "app/startup.h"

#include "about/update_check.h"
#include "app/dpi.h"
#include "app/fonts.h"
#include "app/ids.h"
#include "app/main_window.h"
#include "app/message_blocks.h"
#include "app/memory.h"
#include "app/process_state.h"
#include "app/shared_state.h"
#include "app/test_hooks.h"
#include "app/threads.h"
#include "app/window_icons.h"
#include "app/window_scale.h"
#include "app/window_state.h"
#include "search/search_worker.h"

namespace {

constexpr DWORD INDEX_THREAD_WAIT_MS = 3000;
constexpr DWORD SCAN_THREAD_WAIT_MS = 3000;
constexpr DWORD SEARCH_THREAD_WAIT_MS = 1500;

HINSTANCE shellInstance;
bool classRegistered;

#ifdef TAMLO_TEST_HOOKS
bool stepFails(StartStep step) { return testHooks.failingStartStep == step; }
#else
constexpr bool stepFails(StartStep) { return false; }
#endif

// Waits for a thread and closes its handle; true when it ended in time (or never ran).
bool joinThread(HANDLE* thread, DWORD milliseconds) {
  if (!*thread) return true;
  bool ended = WaitForSingleObject(*thread, milliseconds) == WAIT_OBJECT_0;
  CloseHandle(*thread);
  *thread = nullptr;
  return ended;
}

void closeEvent(HANDLE* event) {
  if (*event) CloseHandle(*event);
  *event = nullptr;
}

void releaseClassAndIcons() {
  // The class holds the icons, so it goes first.
  if (classRegistered) UnregisterClassW(MAIN_CLASS_NAME, shellInstance);
  classRegistered = false;
  releaseWindowIcons();
}

void closeInstanceMutex() {
  if (instanceMutex) CloseHandle(instanceMutex);
  instanceMutex = nullptr;
}

void releaseEverything() {
  DeleteCriticalSection(&queryLock);
  DeleteCriticalSection(&indexLock);
  releaseProcessMemory();
  deleteFonts();
  releaseClassAndIcons();
  closeInstanceMutex();
}

// Start-up could not finish: the worker is stopped and everything made so far released.
// Returns false, the result of the failed start.
bool abandonStart() {
  mainWindow = nullptr;
  if (quitEvent) SetEvent(quitEvent);
  const bool workerEnded = joinThread(&searchThread, SEARCH_THREAD_WAIT_MS);
  closeEvent(&searchEvent);
  closeEvent(&quitEvent);
  releaseClassAndIcons();
  // A worker that has not ended may still take the locks.
  if (workerEnded) {
    DeleteCriticalSection(&queryLock);
    DeleteCriticalSection(&indexLock);
  }
  return false;
}

}  // namespace

bool claimSingleInstance() {
  HANDLE mutex = CreateMutexW(nullptr, /*initialOwner=*/TRUE, INSTANCE_MUTEX_NAME);
  if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
    if (HWND first = FindWindowW(MAIN_CLASS_NAME, nullptr)) {
      if (IsIconic(first)) ShowWindow(first, SW_RESTORE);
      SetForegroundWindow(first);
    }
    CloseHandle(mutex);
    return false;
  }
  // Without a mutex the program simply runs as the first instance.
  instanceMutex = mutex;
  return true;
}

bool startShell(HINSTANCE instance, int showCommand) {
  // The seams a test armed for this start stay armed: they are part of it.
  HANDLE mutex = instanceMutex;
  resetProgramState();
  instanceMutex = mutex;
  resetWindowState();
  shellInstance = instance;

  InitializeCriticalSection(&indexLock);
  InitializeSRWLock(&indexReaders);
  indexLockWanted = 0;
  InitializeCriticalSection(&queryLock);
  prepareUpdateSettings();
  if (!stepFails(StartStep::SearchEvent))
    searchEvent = CreateEventW(nullptr, /*manualReset=*/FALSE, /*initialState=*/FALSE, nullptr);
  if (!stepFails(StartStep::QuitEvent))
    quitEvent = CreateEventW(nullptr, /*manualReset=*/TRUE, /*initialState=*/FALSE, nullptr);
  // The worker waits on both events; without them it could not even be told to stop.
  if (!searchEvent || !quitEvent) return abandonStart();
  searchThread = startThread(ThreadKind::SearchWorker, searchWorkerThread, nullptr, /*stackBytes=*/0);
  if (!searchThread) return abandonStart();

  // The window opens centred on the primary monitor, at that monitor's DPI.
  HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  const RECT workArea = workAreaOf(monitor);
  const int dpi = dpiOfMonitor(monitor);
  classIcons = makeWindowIcons(dpi);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = mainWindowProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = classIcons.large;
  windowClass.hIconSm = classIcons.small;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = MAIN_CLASS_NAME;
  classRegistered = !stepFails(StartStep::WindowClass) && RegisterClassExW(&windowClass);
  if (!classRegistered) return abandonStart();

  const RECT box = initialWindowRect(workArea, dpi);
  // The window is made at this DPI: its sizes while it is made (its smallest among them)
  // are those of this DPI, not of a window made before it.
  windowDpi = dpi;
  HWND window = stepFails(StartStep::Window)
                    ? nullptr
                    : CreateWindowExW(0, MAIN_CLASS_NAME, MAIN_WINDOW_TITLE, WS_OVERLAPPEDWINDOW, box.left,
                                      box.top, box.right - box.left, box.bottom - box.top, nullptr,
                                      nullptr, instance, nullptr);
  if (!window) return abandonStart();
  mainWindow = window;
  // The window made everything at its own DPI; where that is not the monitor's, its size
  // and icons follow as after a move to a screen of that scale.
  if (windowDpi != dpi) {
    const RECT suggested = initialWindowRect(workArea, windowDpi);
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(windowDpi, windowDpi), (LPARAM)&suggested);
  }
  ShowWindow(window, showCommand);
  UpdateWindow(window);
  return true;
}

int runMessageLoop() {
  MSG message;
  BOOL got;
  while ((got = GetMessageW(&message, nullptr, 0, 0)) != 0) {
    if (got == -1) break;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return got == -1 ? 0 : (int)message.wParam;
}

bool shutdownShell() {
  InterlockedExchange(&indexStop, 1);
  InterlockedExchange(&scanStop, 1);
  // A search under way gives up at its next generation check.
  InterlockedIncrement(&searchGeneration);

  bool allEnded = joinThread(&indexThread, INDEX_THREAD_WAIT_MS);
  allEnded = joinThread(&scanThread, SCAN_THREAD_WAIT_MS) && allEnded;
  if (quitEvent) SetEvent(quitEvent);
  allEnded = joinThread(&searchThread, SEARCH_THREAD_WAIT_MS) && allEnded;
  closeEvent(&searchEvent);
  closeEvent(&quitEvent);
  mainWindow = nullptr;

  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) releaseQueuedPayload(message);

  // A worker that did not end may still use any of it; process exit reclaims it then.
  if (allEnded) releaseEverything();
  return allEnded;
}

int runTamlo(HINSTANCE instance, int showCommand) {
  if (!claimSingleInstance()) return 0;
  if (!startShell(instance, showCommand)) {
    closeInstanceMutex();
    return START_FAILED_EXIT_CODE;
  }
  int exitCode = runMessageLoop();
  shutdownShell();
  return exitCode;
}
