// The index builder in the real window, over D: (index_builder_setup.sh: 20000 files).
// Holding indexLock on the test thread parks the builder inside its next flush, so the
// moments the tests look at are reached deterministically.
#include "index/index_builder.h"

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>

#include "about/update_check.h"
#include "app/controls.h"
#include "app/ids.h"
#include "app/memory.h"
#include "app/shared_state.h"
#include "app/status_line.h"
#include "app/test_hooks.h"
#include "drives/drive_table.h"
#include "index/index_store.h"
#include "search/search_query.h"
#include "tests/support/held_index_lock.h"
#include "tests/support/shell_session.h"

namespace {

const wchar_t* const DONE_TEXT = L"索引建立完成，共 20000 条记录";

void tick(wchar_t letter, bool checked) {
  for (int n = 0; n < driveTable.driveCount; n++)
    if (driveTable.drives[n].letter == letter)
      SendMessageW(driveTable.drives[n].checkBox, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

std::wstring label(const ShellSession& shell) { return windowText(shell.control(ID_INDEX_STATUS)); }

uint64_t entriesOf(const IndexStore* store) {
  HeldIndexLock hold;
  return store ? store->entryCount : 0;
}

// The builder has staged a full batch and waits for indexLock inside its flush.
bool parkedInFlush() { return *(volatile int32_t*)&indexBatch.count == INDEX_BATCH_FILES; }

// The flush hook holds the builder after its first flush until the test lets it go.
HANDLE holdAfterFlush;
HANDLE heldAfterFlush;
void holdTheFirstFlush() {
  if (WaitForSingleObject(heldAfterFlush, 0) == WAIT_OBJECT_0) return;
  SetEvent(heldAfterFlush);
  WaitForSingleObject(holdAfterFlush, 60000);
}

std::wstring pathOf(const IndexStore* store, uint64_t n) {
  FileRow row;
  HeldIndexLock hold;
  const bool expanded = entryToRow(store, n, &row);
  hold.release();
  return expanded ? std::wstring(row.path, row.pathLength) : L"<no row>";
}

bool waitForText(const wchar_t* text, DWORD timeoutMs = 60000) {
  return pumpUntil([&] { return wcscmp(statusText, text) == 0; }, timeoutMs);
}

// A shell with only D: ticked, before the start timer can fire.
struct DriveDShell {
  DriveDShell() {
    EXPECT_TRUE(shell.started());
    tick(L'C', false);
  }
  ShellSession shell{IndexStart::Timer};
};

TEST(IndexBuilder, FirstBuildFillsTheActiveStoreWithProgressInStepsOfABatch) {
  DriveDShell session;
  ShellSession& shell = session.shell;
  IndexStore* const active = activeStore;
  {
    HeldIndexLock hold;
    ASSERT_TRUE(pumpUntil([] { return indexBusy == 1; }, 5000)) << "the 350 ms start timer";
    EXPECT_EQ(buildingStore, active) << "a first build fills the active store itself";
    EXPECT_EQ(label(shell), L"索引状态：正在建立索引... 已索引 0 条");
    EXPECT_STREQ(statusText, L"正在建立索引...");
    ASSERT_TRUE(pumpUntil(parkedInFlush, 30000));

    // Let the first batch in and hold the builder right after it.
    holdAfterFlush = CreateEventW(nullptr, /*manualReset=*/TRUE, /*initialState=*/FALSE, nullptr);
    heldAfterFlush = CreateEventW(nullptr, /*manualReset=*/TRUE, /*initialState=*/FALSE, nullptr);
    testHooks.indexFlushed = holdTheFirstFlush;
  }
  ASSERT_EQ(WaitForSingleObject(heldAfterFlush, 30000), WAIT_OBJECT_0);
  {
    HeldIndexLock hold;
    EXPECT_EQ(active->entryCount, 8192u);
    EXPECT_TRUE(pumpUntil([&] { return label(shell) == L"索引状态：正在建立索引... 已索引 8192 条"; }, 3000))
        << "the clock tick shows the count";
    EXPECT_STREQ(statusText, L"正在建立索引... 已索引 8192 条");
    // With text in the search box the status line belongs to the search.
    SetWindowTextW(shell.control(ID_SEARCH_BOX), L"a");
    setStatus(L"正在搜索...");
    const std::wstring clock = clockText;
    EXPECT_TRUE(pumpUntil([&] { return clock != clockText; }, 3000)) << "the next clock tick";
    EXPECT_STREQ(statusText, L"正在搜索...");
    EXPECT_EQ(label(shell), L"索引状态：正在建立索引... 已索引 8192 条");
    // Emptied again, so that the completion's own search leaves its text in the status line.
    SetWindowTextW(shell.control(ID_SEARCH_BOX), L"");
  }
  SetEvent(holdAfterFlush);
  testHooks.indexFlushed = nullptr;
  CloseHandle(holdAfterFlush);
  CloseHandle(heldAfterFlush);

  ASSERT_TRUE(waitForText(DONE_TEXT));
  EXPECT_EQ(label(shell), L"索引状态：已建立，共 20000 条记录");
  EXPECT_EQ(activeStore, active);
  EXPECT_EQ(buildingStore, nullptr);
  EXPECT_EQ(indexBusy, 0);
  EXPECT_EQ(indexGeneration, 1);
  EXPECT_EQ(entriesOf(active), 20000u);
  // The finished store keeps no slack past the page that holds its last element.
  EXPECT_EQ(active->entryCapacity, 20041u) << "560000 bytes of entries in 137 pages";
  EXPECT_EQ(active->pathPoolUsed, 420000u);
  EXPECT_EQ(active->pathPoolCapacity, 421888u) << "840000 bytes of paths in 206 pages";
  EXPECT_EQ(autoCheckPending, 1) << "the first completed build arms the update check";
  for (uint64_t n = 0; n < 20000; n += 997) EXPECT_EQ(pathOf(active, n).substr(0, 3), L"D:\\") << n;
}

TEST(IndexBuilder, RebuildKeepsTheOldStoreAnsweringUntilTheSwap) {
  DriveDShell session;
  ShellSession& shell = session.shell;
  ASSERT_TRUE(waitForText(DONE_TEXT));
  IndexStore* const old = activeStore;
  const std::wstring lastPath = pathOf(old, 19999);
  ASSERT_EQ(lastPath.substr(0, 3), L"D:\\");
  {
    HeldIndexLock hold;
    resultCount = 5;  // results of the old store on show
  }
  setStatus(L"");
  const LONG searchBefore = searchGeneration;
  searchMarks = (uint8_t*)memAlloc(16);
  ASSERT_NE(searchMarks, nullptr);
  memset(searchMarks, 1, 16);
  searchMarksSize = 16;

  {
    HeldIndexLock hold;
    pressButton(ID_REBUILD_INDEX);
    EXPECT_EQ(indexBusy, 1);
    EXPECT_NE(buildingStore, old) << "a rebuild fills the other store";
    EXPECT_NE(buildingStore, nullptr);
    ASSERT_TRUE(pumpUntil(parkedInFlush, 30000));
    EXPECT_EQ(activeStore, old);
    EXPECT_EQ(old->entryCount, 20000u);
    EXPECT_EQ(resultCount, 5u);
    FileRow row;
    ASSERT_TRUE(entryToRow(activeStore, 19999, &row));
    EXPECT_EQ(std::wstring(row.path), lastPath);
    EXPECT_TRUE(pumpUntil([&] { return label(shell) == L"索引状态：正在建立索引... 已索引 0 条"; }, 3000))
        << "the progress counts the store being built";
  }

  ASSERT_TRUE(waitForText(DONE_TEXT));
  EXPECT_NE(activeStore, old);
  EXPECT_EQ(entriesOf(activeStore), 20000u);
  EXPECT_EQ(old->entries, nullptr) << "the old store is released after the swap";
  EXPECT_EQ(old->entryCount, 0u);
  EXPECT_EQ(resultCount, 0u);
  EXPECT_EQ(indexGeneration, 2);
  EXPECT_EQ(searchGeneration, searchBefore + 2) << "once in the swap, once in the handler";
  EXPECT_EQ(SendMessageW(pageControls[SLOT_SEARCH_LIST], LVM_GETITEMCOUNT, 0, 0), 0);
  for (int i = 0; i < 16; i++) EXPECT_EQ(searchMarks[i], 0) << "mark " << i;
  EXPECT_EQ(label(shell), L"索引状态：已建立，共 20000 条记录");
}

TEST(IndexBuilder, RebuildDuringAFirstBuildStopsItKeepsWhatItHadAndRestartsOnce) {
  for (int clicks : {1, 2}) {
    SCOPED_TRACE(clicks == 1 ? "clicked once" : "clicked twice");
    DriveDShell session;
    IndexStore* const first = activeStore;
    {
      HeldIndexLock hold;
      ASSERT_TRUE(pumpUntil(parkedInFlush, 30000));
      for (int i = 0; i < clicks; i++) pressButton(ID_REBUILD_INDEX);
      EXPECT_STREQ(statusText, L"正在重新建立索引...");
      EXPECT_EQ(rebuildPending, 1);
      EXPECT_EQ(indexStop, 1);
    }

    // The completion handler restarts into the other store at once.
    ASSERT_TRUE(pumpUntil([&] { return buildingStore != nullptr && buildingStore != first; }, 30000));
    {
      HeldIndexLock hold;
      EXPECT_EQ(activeStore, first);
      EXPECT_EQ(first->entryCount, 8192u) << "the staged batch was flushed and stays searchable";
      FileRow row;
      EXPECT_TRUE(entryToRow(first, 8191, &row));
      EXPECT_EQ(indexGeneration, 0) << "the stopped build completed nothing";
      EXPECT_EQ(rebuildPending, 0);
      EXPECT_EQ(indexStop, 0);
      EXPECT_STREQ(statusText, L"正在重新建立索引...");
    }

    ASSERT_TRUE(waitForText(DONE_TEXT));
    EXPECT_NE(activeStore, first);
    EXPECT_EQ(entriesOf(activeStore), 20000u);
    EXPECT_EQ(first->entries, nullptr);
    pumpFor(500);
    EXPECT_EQ(indexBusy, 0) << "no second restart";
    EXPECT_EQ(indexGeneration, 1);
    EXPECT_STREQ(statusText, DONE_TEXT);
  }
}

// The builder clears indexBusy before it posts its completion. A 重建索引 click in that gap
// started a new build, and the late completion then announced "索引建立完成…" and set the
// label to "已建立" while the new build ran.
TEST(IndexBuilder, CompletionOvertakenByANewBuildClaimsNothing) {
  DriveDShell session;
  ShellSession& shell = session.shell;
  ASSERT_TRUE(waitForText(DONE_TEXT));
  setStatus(L"");
  pressButton(ID_REBUILD_INDEX);
  // The rebuild's completion is not handled: the test does not pump until the new build runs.
  pollUntil([] { return indexBusy == 0; }, 60000);
  ASSERT_EQ(indexBusy, 0);
  IndexStore* const completed = activeStore;
  const LONG searchBefore = searchGeneration;
  {
    HeldIndexLock hold;
    pressButton(ID_REBUILD_INDEX);  // in the gap: the completion is queued, and a new build starts
    ASSERT_EQ(indexBusy, 1);
    ASSERT_TRUE(pumpUntil([&] { return searchGeneration != searchBefore; }, 10000))
        << "the old completion was handled";
    EXPECT_STREQ(statusText, L"") << "no completion is claimed";
    EXPECT_EQ(label(shell), L"索引状态：正在建立索引... 已索引 0 条");
    EXPECT_EQ(activeStore, completed) << "the completed index answers meanwhile";
    EXPECT_EQ(resultCount, 0u);
  }

  ASSERT_TRUE(waitForText(DONE_TEXT)) << "the new build completes as usual";
  EXPECT_EQ(label(shell), L"索引状态：已建立，共 20000 条记录");
  EXPECT_NE(activeStore, completed);
}

// A 重建索引 clicked before the 350 ms start timer fired, on a drive small enough to finish
// first, let the timer empty the finished index and build again while the shown rows
// pointed into it.
TEST(IndexBuilder, StartTimerAfterAQuickManualBuildStartsNothing) {
  DriveDShell session;
  ShellSession& shell = session.shell;
  pressButton(ID_REBUILD_INDEX);
  pollUntil([] { return indexBusy == 0; }, 60000);
  ASSERT_EQ(indexBusy, 0) << "built before any message was pumped";
  IndexStore* const built = activeStore;
  const HANDLE builder = indexThread;
  ASSERT_EQ(entriesOf(built), 20000u);

  // Pumps until the start timer's message has been dispatched.
  bool timerFired = false;
  pumpUntil([&] { return timerFired; }, 10000, [&](MSG& message) {
    timerFired = message.message == WM_TIMER && message.hwnd == shell.window() &&
                 message.wParam == TIMER_INDEX_START;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  });
  ASSERT_TRUE(timerFired);
  EXPECT_EQ(indexBusy, 0) << "no second build";
  EXPECT_EQ(indexThread, builder);
  EXPECT_EQ(activeStore, built);
  EXPECT_EQ(entriesOf(built), 20000u) << "the finished index is kept";
  ASSERT_TRUE(waitForText(DONE_TEXT));
  EXPECT_EQ(label(shell), L"索引状态：已建立，共 20000 条记录");
}

TEST(IndexBuilder, NoDriveTickedStartsNothing) {
  DriveDShell session;
  ShellSession& shell = session.shell;
  tick(L'D', false);
  ASSERT_TRUE(waitForText(L"正在建立索引...", 5000)) << "the start timer fired";
  EXPECT_EQ(indexBusy, 0);
  EXPECT_EQ(indexThread, nullptr);
  EXPECT_EQ(buildingStore, nullptr);
  EXPECT_EQ(label(shell), L"索引状态：未建立");
  pressButton(ID_REBUILD_INDEX);
  EXPECT_EQ(indexBusy, 0);
  EXPECT_EQ(indexThread, nullptr);
  pumpFor(300);
  EXPECT_STREQ(statusText, L"正在建立索引...") << "no completion follows";
  EXPECT_EQ(label(shell), L"索引状态：未建立");

  // With an index present, the previous index stays.
  tick(L'D', true);
  pressButton(ID_REBUILD_INDEX);
  ASSERT_TRUE(waitForText(DONE_TEXT));
  IndexStore* const built = activeStore;
  const HANDLE lastThread = indexThread;
  tick(L'D', false);
  pressButton(ID_REBUILD_INDEX);
  EXPECT_EQ(indexBusy, 0);
  EXPECT_EQ(buildingStore, nullptr);
  EXPECT_EQ(indexThread, lastThread) << "no thread was started";
  pumpFor(300);
  EXPECT_EQ(activeStore, built);
  EXPECT_EQ(entriesOf(built), 20000u);
  EXPECT_EQ(indexGeneration, 1);
  EXPECT_EQ(label(shell), L"索引状态：已建立，共 20000 条记录");
}

TEST(IndexBuilder, ClosingDuringABuildJoinsTheBuilderAndReleasesEverything) {
  const long liveBefore = memLiveBlocks();
  {
    DriveDShell session;
    ShellSession& shell = session.shell;
    {
      HeldIndexLock hold;
      ASSERT_TRUE(pumpUntil(parkedInFlush, 30000));
      SendMessageW(shell.window(), WM_CLOSE, 0, 0);
      EXPECT_EQ(indexBusy, 1) << "the build is still running";
    }
    const DWORD start = GetTickCount();
    shell.close();
    const DWORD waited = GetTickCount() - start;
    EXPECT_EQ(shell.exitCode(), 0);
    EXPECT_TRUE(shell.released()) << "the builder ended within its 3000 ms";
    EXPECT_LT(waited, 1500u) << "well inside the builder's 3000 ms join";
    EXPECT_EQ(indexThread, nullptr);
  }
  EXPECT_EQ(memLiveBlocks(), liveBefore);
}

}  // namespace
