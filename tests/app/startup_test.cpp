#include "app/startup.h"

#include <gtest/gtest.h>

#include "about/update_result.h"
#include "app/fonts.h"
#include "app/ids.h"
#include "app/memory.h"
#include "app/shared_state.h"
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
  ASSERT_EQ(memLiveBlocks(), 0);
  {
    ShellSession shell;
    ASSERT_TRUE(shell.started());
    EXPECT_NE(searchThread, nullptr);
    EXPECT_NE(resultEntries, nullptr);
    EXPECT_EQ(resultCapacity, 500000u);
    EXPECT_GT(memLiveBlocks(), 0);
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
  EXPECT_EQ(memLiveBlocks(), 0);
}

TEST(Shutdown, DrainFreesBlocksQueuedAfterTheLoopEnded) {
  ASSERT_EQ(memLiveBlocks(), 0);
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
  EXPECT_EQ(memLiveBlocks(), 0) << "every queued block was freed";
  MSG left;
  EXPECT_FALSE(PeekMessageW(&left, nullptr, 0, 0, PM_REMOVE)) << "the queue is empty";
}

// Blocks posted to the window just before it closed were flushed from the queue unread by
// DestroyWindow, and their memory was lost.
TEST(Shutdown, BlockPostedJustBeforeTheWindowClosedIsFreed) {
  ASSERT_EQ(memLiveBlocks(), 0);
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
  EXPECT_EQ(memLiveBlocks(), 0);
}

TEST(Shutdown, WorkerPostsAfterTheWindowIsGoneFreeTheirOwnBlocks) {
  ASSERT_EQ(memLiveBlocks(), 0);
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
  EXPECT_EQ(memLiveBlocks(), 0);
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
