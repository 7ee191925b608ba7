/*
 * Closes the shell while a builder thread refuses to end, and checks that shutdown stops waiting,
 * closes the handle and keeps shared state allocated.
 */
#include <process.h>

#include <gtest/gtest.h>

#include "app/fonts.h"
#include "app/ids.h"
#include "app/memory.h"
#include "app/shared_state.h"
#include "app/startup.h"
#include "search/search_query.h"
#include "tests/support/shell_session.h"

namespace {

volatile LONG stragglerMayEnd = 0;

// An index builder that ignores indexStop for longer than shutdown waits for it.
unsigned __stdcall stubbornBuilder(void*) {
  while (!stragglerMayEnd) Sleep(10);
  return 0;
}

TEST(ShutdownTimeout, WorkerThatDoesNotEndInTimeLeavesSharedStateAlone) {
  ShellSession shell;
  ASSERT_TRUE(shell.started());
  // Stored in the global indexThread, which is where shutdown finds the builder to wait for.
  indexThread = (HANDLE)_beginthreadex(nullptr, 0, stubbornBuilder, nullptr, 0, nullptr);
  ASSERT_NE(indexThread, nullptr);
  // Blocks of a running pass would shift the live count taken next.
  ASSERT_TRUE(waitForDriveInfoPass());
  const long liveBefore = memLiveBlocks();

  const DWORD start = GetTickCount();
  shell.close();
  const DWORD waited = GetTickCount() - start;

  EXPECT_EQ(shell.exitCode(), 0);
  EXPECT_FALSE(shell.released());
  // The 100 ms of slack allow for the coarse steps of GetTickCount.
  EXPECT_GE(waited, 2900u) << "waited its 3000 ms for the builder";
  EXPECT_LT(waited, 3000u + 3000u + 1500u + 1000u);
  EXPECT_EQ(indexThread, nullptr) << "the handle is closed all the same";
  EXPECT_EQ(searchThread, nullptr) << "the search worker still ended";
  EXPECT_NE(uiFont, nullptr) << "nothing is released while a worker may still run";
  EXPECT_NE(resultEntries, nullptr);
  EXPECT_EQ(memLiveBlocks(), liveBefore);
  // Raised last, so the builder outlives every check above.
  InterlockedExchange(&stragglerMayEnd, 1);
}

}  // namespace
