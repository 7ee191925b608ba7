/*
 * Tests the shared scan row array through its two ways in: a staged batch that is flushed, and
 * single rows appended under the index lock. Both paths are checked for growth by doubling, for a
 * failed allocation and for the row count they leave. Rows are built from a number that shows in
 * both path and size, so an expectation can tell which row landed in which slot.
 */
#include "scan/scan_rows.h"

#include <gtest/gtest.h>

#include <string>

#include "app/memory.h"
#include "app/shared_state.h"
#include "app/test_hooks.h"
#include "lists/format.h"
#include "tests/support/held_index_lock.h"
#include "tests/support/worker_state_fixture.h"

namespace {

FileRow makeRow(int number) {
  FileRow row{};
  row.pathLength = (uint32_t)formatWide(row.path, ROW_PATH_UNITS, L"D:\\scan\\row%06d.txt", number);
  // "row000000.txt" has 13 units, which holds for numbers of up to six digits.
  row.nameLength = 13;
  row.size = (uint64_t)number * 3;
  row.attributes = FILE_ATTRIBUTE_ARCHIVE;
  return row;
}

class ScanRowsTest : public WorkerStateTest {
 protected:
  void SetUp() override {
    WorkerStateTest::SetUp();
    scanBatch = (FileRow*)memAlloc(SCAN_BATCH_ROWS * sizeof(FileRow));
    ASSERT_NE(scanBatch, nullptr);
  }

  // Stages rows numbered first .. first + count - 1 and flushes them.
  void flushRows(int first, int count) {
    // Staging more would write past the batch allocated in SetUp. A fatal assertion leaves only
    // this helper, so the calling test still runs on.
    ASSERT_LE(count, SCAN_BATCH_ROWS);
    for (int i = 0; i < count; i++) scanBatch[i] = makeRow(first + i);
    scanBatchCount = count;
    flushScanBatch();
  }

  static std::wstring pathAt(uint64_t row) { return scanRows[row].path; }
};

TEST_F(ScanRowsTest, FirstFlushMakesRoomFor16384RowsAndLaterFlushesDouble) {
  flushRows(0, 100);
  EXPECT_EQ(scanRowCount, 100u);
  EXPECT_EQ(scanRowCapacity, 16384u);
  EXPECT_EQ(scanBatchCount, 0);
  EXPECT_EQ(pathAt(0), L"D:\\scan\\row000000.txt");
  EXPECT_EQ(pathAt(99), L"D:\\scan\\row000099.txt");

  flushRows(100, 8192);
  // 100 + 8192 + 8092 = 16384 rows, so the next single row is the one that forces growth.
  flushRows(8292, 8092);
  EXPECT_EQ(scanRowCount, 16384u);
  EXPECT_EQ(scanRowCapacity, 16384u) << "exactly full, no growth yet";
  flushRows(16384, 1);
  EXPECT_EQ(scanRowCount, 16385u);
  EXPECT_EQ(scanRowCapacity, 32768u);
  EXPECT_EQ(pathAt(16384), L"D:\\scan\\row016384.txt");
  // Row 8291 is the last of the second flush: 8291 * 3 = 24873.
  EXPECT_EQ(scanRows[8291].size, 24873u);
}

// A flush copies its rows behind the count with the lock free; a Clear in that time
// leaves fewer rows, and the batch must follow those rather than stay where the count was.
TEST_F(ScanRowsTest, AClearWhileAFlushCopiesPutsTheBatchBehindTheRowsLeft) {
  flushRows(0, 100);
  // The three rows were copied to slots 100 to 102 when the hook empties the array, so they have
  // to end up in slots 0 to 2.
  testHooks.scanFlushCopied = [] { resetScanRows(); };
  flushRows(100, 3);
  // Left set, the hook would also empty the array during the flush of row 103.
  testHooks.scanFlushCopied = nullptr;
  EXPECT_EQ(scanRowCount, 3u);
  EXPECT_EQ(pathAt(0), L"D:\\scan\\row000100.txt");
  EXPECT_EQ(pathAt(2), L"D:\\scan\\row000102.txt");
  EXPECT_EQ(scanRows[2].size, 306u);
  flushRows(103, 1);
  EXPECT_EQ(scanRowCount, 4u);
  EXPECT_EQ(pathAt(3), L"D:\\scan\\row000103.txt");
}

TEST_F(ScanRowsTest, AppendStartsAt16384AndDoublesOnTheNextRow) {
  {
    // The append expects the caller to hold the lock, while a flush takes it itself.
    HeldIndexLock hold;
    for (int i = 0; i < 16385; i++) {
      ASSERT_TRUE(appendScanRow(makeRow(i))) << "row " << i;
      if (i == 0 || i == 16383) {
        EXPECT_EQ(scanRowCapacity, 16384u) << "after row " << i;
      }
    }
  }
  EXPECT_EQ(scanRowCount, 16385u);
  EXPECT_EQ(scanRowCapacity, 32768u);
  EXPECT_EQ(pathAt(16384), L"D:\\scan\\row016384.txt");
  EXPECT_EQ(pathAt(0), L"D:\\scan\\row000000.txt");
}

TEST_F(ScanRowsTest, FailedGrowthInAFlushDropsTheWaitingRowsAndKeepsTheOldOnes) {
  flushRows(0, 8192);
  flushRows(8192, 8192);
  FileRow* before = scanRows;
  memFailNth(1);
  flushRows(16384, 8192);
  memClearFailures();
  EXPECT_EQ(scanBatchCount, 0) << "the waiting rows are dropped";
  EXPECT_EQ(scanRowCount, 16384u);
  EXPECT_EQ(scanRowCapacity, 16384u);
  EXPECT_EQ(scanRows, before);
  EXPECT_EQ(pathAt(16383), L"D:\\scan\\row016383.txt");

  // The array is still full, so these ten rows need the same growth again, and this time it
  // succeeds.
  flushRows(16384, 10);
  EXPECT_EQ(scanRowCount, 16394u) << "the walk goes on with the next batch";
  EXPECT_EQ(scanRowCapacity, 32768u);
  EXPECT_EQ(pathAt(16393), L"D:\\scan\\row016393.txt");
}

TEST_F(ScanRowsTest, FailedGrowthInAnAppendReturnsFalseAndKeepsTheRows) {
  {
    HeldIndexLock hold;
    memFailNth(1);
    EXPECT_FALSE(appendScanRow(makeRow(0)));
    EXPECT_EQ(scanRows, nullptr);
    EXPECT_EQ(scanRowCapacity, 0u);
    // The injected failure was used up by the one append, so these succeed without clearing it.
    for (int i = 0; i < 16384; i++) ASSERT_TRUE(appendScanRow(makeRow(i)));
    memFailNth(1);
    EXPECT_FALSE(appendScanRow(makeRow(16384)));
  }
  EXPECT_EQ(scanRowCount, 16384u);
  EXPECT_EQ(scanRowCapacity, 16384u);
  EXPECT_EQ(pathAt(16383), L"D:\\scan\\row016383.txt");
}

TEST_F(ScanRowsTest, ResetKeepsTheMemoryAndTheNextScanWritesFromRowZero) {
  flushRows(0, 300);
  FileRow* memory = scanRows;
  resetScanRows();
  EXPECT_EQ(scanRowCount, 0u);
  EXPECT_EQ(scanRowCapacity, 16384u);
  // Numbers from 5000 differ from those of the first scan, so leftover rows 0 and 1 could not pass
  // for new ones.
  flushRows(5000, 2);
  EXPECT_EQ(scanRows, memory);
  EXPECT_EQ(scanRowCount, 2u);
  EXPECT_EQ(pathAt(0), L"D:\\scan\\row005000.txt");
  EXPECT_EQ(pathAt(1), L"D:\\scan\\row005001.txt");
}

}  // namespace
