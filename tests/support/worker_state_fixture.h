#pragma once
// For tests that drive the store, walker and scan-row operations without a window: the
// shared state starts empty with indexLock ready and no test seam armed, and at the end
// every block those operations made (stores, staging buffers, scan rows, the kept search
// batch) is freed and the count checked, and every seam the test armed is disarmed.
#include <gtest/gtest.h>

#include "app/memory.h"
#include "app/shared_state.h"
#include "app/process_state.h"
#include "app/test_hooks.h"
#include "index/index_store.h"
#include "scan/scan_rows.h"
#include "search/search_query.h"

class WorkerStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetProcessState();
    InitializeCriticalSection(&indexLock);
    liveBefore = memLiveBlocks();
  }
  void TearDown() override {
    releaseProcessMemory();
    resetProcessState();
    EXPECT_EQ(memLiveBlocks(), liveBefore) << "the operations own no other block";
    DeleteCriticalSection(&indexLock);
  }
  long liveBefore = 0;
};
