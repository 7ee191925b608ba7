#include "app/startup.h"

#include <gtest/gtest.h>

#include "app/messages.h"
#include "app/fonts.h"
#include "app/ids.h"
#include "app/memory.h"
#include "app/shared_state.h"
#include "app/test_hooks.h"
#include "app/threads.h"
#include "drives/drive_area.h"
#include "drives/drive_table.h"
#include "search/search_query.h"
#include "tests/support/shell_session.h"

namespace {

SearchResultBatch* newBatch() {
  auto* batch = (SearchResultBatch*)memAllocZeroed(sizeof(SearchResultBatch));
  batch->matchEntries = (uint32_t*)memAlloc(64 * sizeof(uint32_t));
  batch->matchCount = 0;
  return batch;
}

TEST(Shutdown, NormalCloseEndsWithCodeZeroAndReleasesEverything) {
  const long liveBefore = memLiveBlocks();
  {
    ShellSession shell;
    ASSERT_TRUE(shell.started());
    EXPECT_NE(searchThread, nullptr);
    EXPECT_NE(resultEntries, nullptr);
    EXPECT_EQ(resultCapacity, 500000u);
    EXPECT_GT(memLiveBlocks(), liveBefore);
    shell.close();
    EXPECT_EQ(shell.exitCode(), 0);
    EXPECT_TRUE(shell.released());
    EXPECT_EQ(mainWindow, nullptr);
    EXPECT_EQ(searchThread, nullptr) << "joined";
    EXPECT_EQ(quitEvent, nullptr);
    EXPECT_EQ(uiFont, nullptr) << "fonts are deleted";
    EXPECT_EQ(indexStop, 1);
    EXPECT_EQ(scanStop, 1);
  }
  EXPECT_EQ(memLiveBlocks(), liveBefore);
}

TEST(Shutdown, DrainFreesBlocksQueuedAfterTheLoopEnded) {
  const long liveBefore = memLiveBlocks();
  ASSERT_TRUE(startShell(GetModuleHandleW(nullptr), SW_SHOWNORMAL));
  ASSERT_TRUE(waitForDriveInfoPass());
  PostMessageW(mainWindow, WM_CLOSE, 0, 0);
  EXPECT_EQ(runMessageLoop(), 0);

  // Blocks a worker posted that no window will handle any more.
  const DWORD thread = GetCurrentThreadId();
  ASSERT_TRUE(PostThreadMessageW(thread, WM_APP_SEARCH_RESULTS, 0, (LPARAM)newBatch()));
  ASSERT_TRUE(PostThreadMessageW(thread, WM_APP_UPDATE_RESULT, 0,
                                 (LPARAM)memAllocZeroed(sizeof(UpdateResult))));
  ASSERT_TRUE(PostThreadMessageW(thread, WM_APP_DRIVE_INFO, 0,
                                 (LPARAM)memAllocZeroed(sizeof(DriveInfoBlock))));
  ASSERT_TRUE(PostThreadMessageW(thread, WM_APP_SEARCH_RESULTS, 0, 0)) << "a null block is skipped";
  ASSERT_TRUE(PostThreadMessageW(thread, WM_APP_INDEX_DONE, 0, 0));

  EXPECT_TRUE(shutdownShell());
  EXPECT_EQ(memLiveBlocks(), liveBefore) << "every queued block was freed";
  MSG left;
  EXPECT_FALSE(PeekMessageW(&left, nullptr, 0, 0, PM_REMOVE)) << "the queue is empty";
}

// Blocks posted to the window just before it closed were flushed from the queue unread by
// DestroyWindow, and their memory was lost.
TEST(Shutdown, BlockPostedJustBeforeTheWindowClosedIsFreed) {
  const long liveBefore = memLiveBlocks();
  {
    ShellSession shell;
    ASSERT_TRUE(shell.started());
    PostMessageW(shell.window(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(PostMessageW(shell.window(), WM_APP_SEARCH_RESULTS, 0, (LPARAM)newBatch()));
    ASSERT_TRUE(PostMessageW(shell.window(), WM_APP_DRIVE_INFO, 0,
                             (LPARAM)memAllocZeroed(sizeof(DriveInfoBlock))));
    shell.close();
    EXPECT_EQ(shell.exitCode(), 0);
    EXPECT_TRUE(shell.released());
  }
  EXPECT_EQ(memLiveBlocks(), liveBefore);
}

TEST(Shutdown, WorkerPostsAfterTheWindowIsGoneFreeTheirOwnBlocks) {
  const long liveBefore = memLiveBlocks();
  ShellSession shell;
  ASSERT_TRUE(shell.started());
  void* block = memAllocZeroed(sizeof(DriveInfoBlock));
  EXPECT_TRUE(postToMainWindow(WM_APP_DRIVE_INFO, 0, block, nullptr));
  pumpFor(50);
  shell.close();
  // The posting rule after mainWindow was cleared: not posted, freed at once.
  EXPECT_FALSE(postToMainWindow(WM_APP_UPDATE_RESULT, 0, memAllocZeroed(sizeof(UpdateResult)), nullptr));
  EXPECT_FALSE(postToMainWindow(WM_APP_SEARCH_RESULTS, 0, newBatch(),
                                [](void* batch) { freeSearchResultBatch((SearchResultBatch*)batch); }));
  EXPECT_EQ(memLiveBlocks(), liveBefore);
}

TEST(Shutdown, StopFlagsAreRaisedByCloseAndTheSearchIsInvalidated) {
  ShellSession shell;
  ASSERT_TRUE(shell.started());
  EXPECT_EQ(indexStop, 0);
  const LONG generation = searchGeneration;
  SendMessageW(shell.window(), WM_CLOSE, 0, 0);
  EXPECT_EQ(indexStop, 1);
  EXPECT_EQ(scanStop, 1);
  EXPECT_FALSE(IsWindow(shell.window()));
  shell.close();
  EXPECT_EQ(searchGeneration, generation + 1);
}

}  // namespace

// Blocks posted while the window's children were being destroyed (after WM_DESTROY had
// freed what was queued, while the window still passed the live-window check) were flushed
// unread by DestroyWindow and lost.
TEST(Shutdown, BlockPostedWhileTheChildrenAreDestroyedIsFreed) {
  const long liveBefore = memLiveBlocks();
  {
    ShellSession shell;
    ASSERT_TRUE(shell.started());
    // A child whose destruction posts as a drive information pass would at that moment.
    HWND child = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 1, 1, shell.window(), nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(child, nullptr);
    static WNDPROC original;
    static bool posted;
    posted = false;
    original = (WNDPROC)SetWindowLongPtrW(
        child, GWLP_WNDPROC, (LONG_PTR)+[](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
          if (message == WM_DESTROY)
            posted = postToMainWindow(WM_APP_DRIVE_INFO, 0, memAllocZeroed(sizeof(DriveInfoBlock)), nullptr);
          return CallWindowProcW(original, window, message, wParam, lParam);
        });
    shell.close();
    EXPECT_TRUE(posted) << "the main window was still live while its children went";
    EXPECT_EQ(shell.exitCode(), 0);
    EXPECT_TRUE(shell.released());
  }
  EXPECT_EQ(memLiveBlocks(), liveBefore);
}

// A real drive information pass running while the window closes: whatever it posts in time
// is handled or freed with the window, and what comes later it frees itself.
TEST(Shutdown, ClosingDuringADriveInformationPassLeavesNoBlock) {
  for (int round = 0; round < 5; round++) {
    SCOPED_TRACE(round);
    const long liveBefore = memLiveBlocks();
    {
      ShellSession shell;
      ASSERT_TRUE(shell.started());
      ASSERT_TRUE(waitForDriveInfoPass());
      startDriveInfoPass();
      SendMessageW(shell.window(), WM_CLOSE, 0, 0);
      shell.close();
      EXPECT_TRUE(shell.released());
    }
    EXPECT_EQ(memLiveBlocks(), liveBefore);
  }
}

// A step of start-up that Windows refuses: one of its own, or the start of its thread.
struct FailedStep {
  const char* name;
  StartStep step;
  ThreadKind thread;
};

// A start whose events, search worker, class or window could not be made either ran on
// without them or ended with exit code 0, and left what it had made behind.
TEST(StartUp, StepThatFailsEndsWithANonZeroCodeAndReleasesWhatWasMade) {
  const FailedStep steps[] = {
      {"search event", StartStep::SearchEvent, ThreadKind::None},
      {"quit event", StartStep::QuitEvent, ThreadKind::None},
      {"search worker", StartStep::None, ThreadKind::SearchWorker},
      {"window class", StartStep::WindowClass, ThreadKind::None},
      {"main window", StartStep::Window, ThreadKind::None},
  };
  for (const FailedStep& failed : steps) {
    SCOPED_TRACE(failed.name);
    const long liveBefore = memLiveBlocks();
    testHooks.failingStartStep = failed.step;
    testHooks.failingThreadStart = failed.thread;
    const int exitCode = runTamlo(GetModuleHandleW(nullptr), SW_SHOWNORMAL);
    testHooks.failingStartStep = StartStep::None;
    testHooks.failingThreadStart = ThreadKind::None;
    EXPECT_EQ(exitCode, START_FAILED_EXIT_CODE);
    WNDCLASSEXW registered{};
    registered.cbSize = sizeof registered;
    EXPECT_FALSE(GetClassInfoExW(GetModuleHandleW(nullptr), L"TamloClass", &registered))
        << "the class is unregistered";
    EXPECT_EQ(mainWindow, nullptr);
    EXPECT_EQ(searchThread, nullptr) << "the worker was stopped and joined";
    EXPECT_EQ(searchEvent, nullptr);
    EXPECT_EQ(quitEvent, nullptr);
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, INSTANCE_MUTEX_NAME);
    EXPECT_EQ(mutex, nullptr) << "the instance mutex is closed";
    if (mutex) CloseHandle(mutex);
    EXPECT_EQ(memLiveBlocks(), liveBefore);
  }
  ShellSession shell;
  EXPECT_TRUE(shell.started()) << "the next start works";
}

TEST(StartUp, AllocationThatFailsDuringStartLeavesAWindowThatClosesCleanly) {
  long calls = 0;
  {
    const long before = memCallCount();
    ShellSession shell;
    ASSERT_TRUE(shell.started());
    calls = memCallCount() - before;
  }
  ASSERT_GT(calls, 0);
  for (long n = 1; n <= calls; n++) {
    SCOPED_TRACE(n);
    const long liveBefore = memLiveBlocks();
    {
      memFailNth(n);
      ShellSession shell;
      memClearFailures();
      ASSERT_TRUE(shell.started());
      shell.close();
      EXPECT_EQ(shell.exitCode(), 0);
      EXPECT_TRUE(shell.released());
    }
    EXPECT_EQ(memLiveBlocks(), liveBefore);
  }
}
