// Searching while the real builder makes the first index of D: (search_build_setup.sh:
// 40000 files named *.txt, so the query .txt matches every file indexed so far).
// Holding indexLock on the test thread parks the builder at its next flush.
#include "search/search.h"

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>

#include "app/controls.h"
#include "app/ids.h"
#include "app/shared_state.h"
#include "app/status_line.h"
#include "drives/drive_table.h"
#include "index/index_store.h"
#include "tests/search/search_summary.h"
#include "tests/support/shell_session.h"

namespace {

bool parkedInFlush() { return *(volatile int32_t*)&indexBatch.count == INDEX_BATCH_FILES; }

bool statusIs(const wchar_t* text) { return wcscmp(statusText, text) == 0; }

bool searchResultsQueued() {
  MSG peeked;
  return PeekMessageW(&peeked, nullptr, WM_APP_SEARCH_RESULTS, WM_APP_SEARCH_RESULTS, PM_NOREMOVE) != 0;
}

TEST(SearchDuringABuild, ShowsWhatIsIndexedSoFarAndRunsAgainAtTheEnd) {
  ShellSession shell;
  ASSERT_TRUE(shell.started());
  ASSERT_EQ(driveTable.drives[0].letter, L'C');
  SendMessageW(driveTable.drives[0].checkBox, BM_SETCHECK, BST_UNCHECKED, 0);
  HWND box = shell.control(ID_SEARCH_BOX);
  HWND list = shell.control(ID_SEARCH_LIST);

  EnterCriticalSection(&indexLock);
  SendMessageW(shell.control(ID_REBUILD_INDEX), BM_CLICK, 0, 0);
  ASSERT_EQ(indexBusy, 1);
  ASSERT_TRUE(pumpUntil(parkedInFlush, 60000));
  // Let the first batch in; the builder then stages the next one.
  LeaveCriticalSection(&indexLock);
  ASSERT_TRUE(pumpUntil([] { return *(volatile uint64_t*)&activeStore->entryCount > 0; }, 60000));

  SetWindowTextW(box, L".TXT");
  ASSERT_TRUE(pumpUntil([] { return statusIs(L"正在搜索..."); }, 20000)) << "the debounce searched";
  const DWORD start = GetTickCount();
  while (!searchResultsQueued() && GetTickCount() - start < 20000) Sleep(1);
  ASSERT_TRUE(searchResultsQueued());
  // The builder cannot complete while the lock is held, so the batch is not stale.
  EnterCriticalSection(&indexLock);
  ASSERT_TRUE(pumpUntil([] { return !searchResultsQueued(); }, 20000));
  const uint64_t indexed = activeStore->keyCount;
  const uint64_t shown = resultCount;
  EXPECT_EQ(indexBusy, 1);
  EXPECT_GT(shown, 0u);
  EXPECT_LT(indexed, 40000u) << "the build is not done";
  EXPECT_EQ(shown % INDEX_BATCH_FILES, 0u) << "whole batches were flushed";
  bool everyEntryInOrder = shown <= indexed;
  for (uint64_t i = 0; i < shown && everyEntryInOrder; i++) everyEntryInOrder = resultEntries[i] == i;
  EXPECT_TRUE(everyEntryInOrder) << "every file indexed when the pass ran, in key order";
  EXPECT_TRUE(isSummary(statusText, shown, L"索引构建中 " + std::to_wstring(indexed) + L" 条")) << statusText;
  EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), (LRESULT)shown);
  LeaveCriticalSection(&indexLock);

  // Nothing is typed or clicked any more: the completion searches the box again.
  ASSERT_TRUE(pumpUntil([] { return isSummary(statusText, 40000, L"索引共 40000 条"); }, 60000)) << statusText;
  EXPECT_EQ(indexBusy, 0);
  EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 40000);
}

}  // namespace
