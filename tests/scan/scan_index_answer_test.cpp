// The index answer of the scan over an index made in memory, larger than one slice of
// 65,536 entries. The pause hook holds the scan thread at its first pause, with indexLock
// free, so that a Stop, a Clear or a store swap lands exactly there. D: has no medium: a
// scan that goes to the disk finds nothing.
#include "scan/scan_thread.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "app/memory.h"
#include "app/shared_state.h"
#include "app/status_line.h"
#include "app/test_hooks.h"
#include "lists/format.h"
#include "index/directory_walker.h"
#include "scan/scan.h"
#include "scan/scan_rows.h"
#include "todo/todo_rows.h"
#include "tests/scan/made_index.h"
#include "tests/support/held_index_lock.h"
#include "tests/support/scan_page_driver.h"
#include "tests/support/shell_session.h"

namespace {

constexpr uint64_t BULK_FILES = 100000;

HANDLE pausedEvent;
HANDLE resumeEvent;
std::atomic<int> pauses{0};
std::atomic<uint64_t> heldRows{0};

// Holds the scan thread, with indexLock free, at the first pause that finds rows in
// scanRows, until the test resumes it; heldRows says how many.
void holdFirstPauseWithRows(ScanPause moment) {
  if (moment != ScanPause::Released) return;
  pauses++;
  if (heldRows) return;
  HeldIndexLock hold;
  const uint64_t rows = scanRowCount;
  hold.release();
  if (!rows) return;
  heldRows = rows;
  SetEvent(pausedEvent);
  WaitForSingleObject(resumeEvent, 60000);
}

void describeBulkFile(uint64_t i, MadeFile* file) {
  file->pathLength = (uint32_t)formatWide(file->path, ROW_PATH_UNITS, L"D:\\Bulk\\f%06llu.txt", (unsigned long long)i);
  file->nameLength = 11;
  file->size = i;
}

std::wstring sixDigits(uint64_t number) {
  std::wstring digits = std::to_wstring(number);
  return std::wstring(6 - digits.size(), L'0') + digits;
}

std::wstring rowPath(uint64_t row) {
  HeldIndexLock hold;
  return row < scanRowCount ? scanRows[row].path : L"<no row>";
}

class ScanIndexAnswerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(shell.started());
    showTab(PAGE_SCAN);
    pausedEvent = CreateEventW(nullptr, /*manualReset=*/FALSE, /*initialState=*/FALSE, nullptr);
    resumeEvent = CreateEventW(nullptr, /*manualReset=*/FALSE, /*initialState=*/FALSE, nullptr);
    pauses = 0;
    heldRows = 0;
    testHooks.scanPaused = holdFirstPauseWithRows;
    makeActive(BULK_FILES, describeBulkFile);
  }
  void TearDown() override {
    SetEvent(resumeEvent);
    testHooks.scanPaused = nullptr;
    memClearFailures();
    CloseHandle(pausedEvent);
    CloseHandle(resumeEvent);
  }
  static void makeActive(uint64_t count, const std::function<void(uint64_t, MadeFile*)>& describe) {
    IndexStore made{};
    ASSERT_TRUE(makeIndex(&made, count, /*writeSeconds=*/1600000000, describe));
    HeldIndexLock hold;
    releaseStore(activeStore);
    *activeStore = made;
  }
  // Starts a scan of D:\Bulk and waits until the thread is held at a pause with rows.
  static void startHeld() {
    fillScanForm(ScanForm{L"D:\\Bulk"});
    pressButton(ID_SCAN_START);
    EXPECT_STREQ(statusText, L"正在从索引中快速筛选...");
    ASSERT_TRUE(pumpUntil([] { return WaitForSingleObject(pausedEvent, 0) == WAIT_OBJECT_0; }, 60000));
    ASSERT_GT(heldRows, 0u);
    // One stretch under the lock examines at most 65,536 entries; every one is accepted.
    ASSERT_LE(heldRows, 65536u);
    EXPECT_EQ(rowCount(), heldRows);
  }
  // What the builder does at the end of a rebuild: the store becomes the active one and the
  // index generation moves on, in one hold.
  static void swapTo(IndexStore* store) {
    HeldIndexLock hold;
    activeStore = store;
    InterlockedIncrement(&indexGeneration);
  }
  static std::wstring indexDoneText(uint64_t files) {
    return L"扫描完成（复用索引），共 " + std::to_wstring(files) + L" 个文件";
  }
  ShellSession shell;
};

TEST_F(ScanIndexAnswerTest, AnAnswerHeldAtAPauseGoesOnToTakeEveryFile) {
  startHeld();
  SetEvent(resumeEvent);
  ASSERT_TRUE(waitForScanDone());
  EXPECT_STREQ(statusText, L"扫描完成（复用索引），共 100000 个文件");
  EXPECT_GE(pauses, 2) << "100000 entries do not fit in one stretch under the lock";
  EXPECT_EQ(scanListCount(), 100000);
  EXPECT_EQ(rowPath(0), L"D:\\Bulk\\f000000.txt");
  EXPECT_EQ(rowPath(99999), L"D:\\Bulk\\f099999.txt");
}

TEST_F(ScanIndexAnswerTest, AStoreSwapEndsTheAnswerWithWhatItHad) {
  startHeld();
  IndexStore* const taken = activeStore;
  IndexStore* const other = taken == &indexStores[0] ? &indexStores[1] : &indexStores[0];
  ASSERT_TRUE(makeIndex(other, 10, /*writeSeconds=*/1600000000, describeBulkFile));
  swapTo(other);
  SetEvent(resumeEvent);
  ASSERT_TRUE(waitForScanDone());
  EXPECT_EQ(statusText, indexDoneText(heldRows));
  EXPECT_EQ(scanListCount(), (LRESULT)heldRows);
  EXPECT_EQ(rowPath(heldRows - 1), L"D:\\Bulk\\f" + sixDigits(heldRows - 1) + L".txt");
  EXPECT_EQ(taken->entryCount, BULK_FILES) << "the answer only read the store it took";
}

TEST_F(ScanIndexAnswerTest, StopDuringAnIndexAnswerKeepsTheRowsGatheredUpToIt) {
  startHeld();
  pressButton(ID_SCAN_STOP);
  EXPECT_STREQ(statusText, L"正在停止扫描...");
  SetEvent(resumeEvent);
  ASSERT_TRUE(waitForScanDone());
  EXPECT_EQ(statusText, indexDoneText(heldRows));
  EXPECT_EQ(scanListCount(), (LRESULT)heldRows);
}

TEST_F(ScanIndexAnswerTest, ClearDuringAScanCountsOnlyTheRowsAddedAfterIt) {
  startHeld();
  pressButton(ID_SCAN_CLEAR);
  EXPECT_STREQ(statusText, L"已清除扫描结果");
  EXPECT_EQ(rowCount(), 0u);
  EXPECT_EQ(scanListCount(), 0);
  EXPECT_FALSE(controlEnabled(ID_SCAN_START)) << "Clear does not end the scan";
  SetEvent(resumeEvent);
  ASSERT_TRUE(waitForScanDone());
  EXPECT_EQ(statusText, indexDoneText(BULK_FILES - heldRows));
  EXPECT_EQ(scanListCount(), (LRESULT)(BULK_FILES - heldRows));
  EXPECT_EQ(rowPath(0), L"D:\\Bulk\\f" + sixDigits(heldRows) + L".txt");
}

TEST_F(ScanIndexAnswerTest, RowsThatCannotGrowEndTheAnswerWithTheRowsGathered) {
  testHooks.scanPaused = nullptr;
  // The first append makes room for 16384 rows; the 16385th cannot double it.
  memFailSize(32768 * sizeof(FileRow));
  fillScanForm(ScanForm{L"D:\\Bulk"});
  pressButton(ID_SCAN_START);
  ASSERT_TRUE(waitForScanDone());
  EXPECT_STREQ(statusText, L"扫描完成（复用索引），共 16384 个文件");
  EXPECT_EQ(rowPath(16383), L"D:\\Bulk\\f016383.txt");
}

TEST_F(ScanIndexAnswerTest, TheDriveIsFoundOnlyAmongTheFirst10000Entries) {
  testHooks.scanPaused = nullptr;
  struct Case {
    const char* name;
    uint64_t before;  // entries of C: ahead of the ten of D:
    const wchar_t* progress;
    const wchar_t* done;
  } const cases[] = {
      {"the drive's first entry is the 10,000th", 9999, L"正在从索引中快速筛选...", L"扫描完成（复用索引），共 10 个文件"},
      {"the drive's first entry is the 10,001st", 10000, L"正在扫描...", L"扫描完成，共 0 个文件"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const uint64_t before = row.before;
    makeActive(before + 10, [before](uint64_t i, MadeFile* file) {
      if (i >= before) return describeBulkFile(i - before, file);
      file->pathLength = (uint32_t)formatWide(file->path, ROW_PATH_UNITS, L"C:\\c%06llu", (unsigned long long)i);
      file->nameLength = 7;
      file->size = 1;
    });
    fillScanForm(ScanForm{L"d:\\bulk"});
    pressButton(ID_SCAN_START);
    EXPECT_STREQ(statusText, row.progress);
    ASSERT_TRUE(waitForScanDone());
    EXPECT_STREQ(statusText, row.done);
  }
}


void describeLaterFile(uint64_t i, MadeFile* file) {
  file->pathLength = (uint32_t)formatWide(file->path, ROW_PATH_UNITS, L"D:\\Bulk\\g%06llu.txt", (unsigned long long)i);
  file->nameLength = 11;
  file->size = i;
}

// The answer checked only that the store it took was still the active one: two rebuilds
// inside one pause made that store active again, full of other files, and the answer went
// on reading them.
TEST_F(ScanIndexAnswerTest, TwoRebuildsInOnePauseEndTheAnswerThoughItsStoreIsActiveAgain) {
  startHeld();
  IndexStore* const taken = activeStore;
  IndexStore* const other = taken == &indexStores[0] ? &indexStores[1] : &indexStores[0];
  ASSERT_TRUE(makeIndex(other, 10, /*writeSeconds=*/1600000000, describeLaterFile));
  swapTo(other);
  // The second rebuild refills the store the answer took, which nobody reads now.
  releaseStore(taken);
  ASSERT_TRUE(makeIndex(taken, BULK_FILES, /*writeSeconds=*/1600000000, describeLaterFile));
  swapTo(taken);
  SetEvent(resumeEvent);
  ASSERT_TRUE(waitForScanDone());
  EXPECT_EQ(statusText, indexDoneText(heldRows));
  EXPECT_EQ(rowPath(heldRows - 1), L"D:\\Bulk\\f" + sixDigits(heldRows - 1) + L".txt");
}

// Stages files as the walker does and flushes them into the active store, which has no
// room to spare, so every array of it grows.
void flushIntoActive(uint64_t count) {
  buildingStore = activeStore;
  for (uint64_t i = 0; i < count; i++) {
    MadeFile file;
    describeLaterFile(i, &file);
    if (indexBatch.count == INDEX_BATCH_FILES) flushIndexBatch();
    ASSERT_TRUE(stageIndexFile(file.path, file.pathLength, file.nameLength, file.size, FILE_ATTRIBUTE_ARCHIVE,
                               1600000000, 1600000000));
  }
  flushIndexBatch();
  buildingStore = nullptr;
}

TEST_F(ScanIndexAnswerTest, AFlushThatGrowsTheStoresArraysInAPauseLeavesTheAnswerWhole) {
  startHeld();
  const IndexEntry* const before = activeStore->entries;
  const uint64_t capacityBefore = activeStore->entryCapacity;
  flushIntoActive(20000);
  ASSERT_GT(activeStore->entryCapacity, capacityBefore) << "the flush grew the entries";
  EXPECT_EQ(activeStore->entries, before) << "where they were";
  ASSERT_EQ(activeStore->entryCount, BULK_FILES + 20000);
  SetEvent(resumeEvent);
  ASSERT_TRUE(waitForScanDone());
  // The answer takes the entries the store held when it began, each exactly once.
  EXPECT_EQ(statusText, indexDoneText(BULK_FILES));
  EXPECT_EQ(rowPath(0), L"D:\\Bulk\\f000000.txt");
  EXPECT_EQ(rowPath(BULK_FILES - 1), L"D:\\Bulk\\f099999.txt");
}

// The marks of the last result stayed set until the new one was complete, so marking during
// a rescan took the new scan's files at the old marked places.
TEST_F(ScanIndexAnswerTest, MarkingDuringARescanTakesNoneOfTheNewRows) {
  testHooks.scanPaused = nullptr;
  fillScanForm(ScanForm{L"D:\\Bulk"});
  pressButton(ID_SCAN_START);
  ASSERT_TRUE(waitForScanDone());
  ASSERT_GE(scanMarksSize, 3u);
  for (int i = 0; i < 3; i++) scanMarks[i] = 1;
  testHooks.scanPaused = holdFirstPauseWithRows;
  startHeld();
  pressButton(ID_SCAN_MARK);
  EXPECT_STREQ(statusText, L"请先勾选要标记的文件（点击“标记”列）");
  EXPECT_EQ(todoCount, 0u);
  SetEvent(resumeEvent);
  ASSERT_TRUE(waitForScanDone());
}

}  // namespace
