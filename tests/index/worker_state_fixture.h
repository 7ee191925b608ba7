#pragma once
// For tests that drive the store, walker and scan-row operations without a window: the
// shared state starts empty with indexLock ready, and at the end every block those
// operations made (stores, staging buffers, scan rows, the kept search batch) is freed
// and the count checked.
#include <gtest/gtest.h>

#include "app/memory.h"
#include "app/shared_state.h"
#include "index/index_store.h"

class WorkerStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetSharedState();
    InitializeCriticalSection(&indexLock);
    memClearFailures();
    liveBefore = memLiveBlocks();
  }
  void TearDown() override {
    memClearFailures();
    overrideIndexLimits(/*poolUnits=*/0, /*entries=*/0);
    releaseStore(&indexStores[0]);
    releaseStore(&indexStores[1]);
    memFree(indexBatch.entries);
    memFree(indexBatch.keys);
    memFree(indexBatch.keyText);
    memFree(indexBatch.pathText);
    memFree(scanBatch);
    memFree(scanRows);
    releaseSpareMatches();
    resetSharedState();
    EXPECT_EQ(memLiveBlocks(), liveBefore) << "the operations own no other block";
    DeleteCriticalSection(&indexLock);
  }
  long liveBefore = 0;
};
