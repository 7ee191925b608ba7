// Searching while the real builder makes the first index of D: (search_build_setup.sh:
// 40000 files named *.txt, so the query .txt matches every file indexed so far).
#include "search/search.h"

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>

#include "app/controls.h"
#include "app/ids.h"
#include "app/shared_state.h"
#include "app/status_line.h"
#include "app/test_hooks.h"
#include "drives/drive_table.h"
#include "index/index_store.h"
#include "tests/search/search_summary.h"
#include "tests/support/shell_session.h"

namespace {

// The builder waits here after its first flush until the test lets it go on, so a search
// meets a store of exactly one batch while the build still runs.
HANDLE resumeBuild;
volatile LONG flushes;

void holdAfterFirstFlush() {
  if (InterlockedIncrement(&flushes) == 1) WaitForSingleObject(resumeBuild, 60000);
}

struct HeldBuild {
  HeldBuild() {
    resumeBuild = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    flushes = 0;
    testHooks.indexFlushed = holdAfterFirstFlush;
  }
  ~HeldBuild() {
    SetEvent(resumeBuild);
    testHooks.indexFlushed = nullptr;
  }
};

bool statusIs(const wchar_t* text) { return wcscmp(statusText, text) == 0; }

TEST(SearchDuringABuild, ShowsWhatIsIndexedSoFarAndRunsAgainAtTheEnd) {
  ShellSession shell;
  ASSERT_TRUE(shell.started());
  ASSERT_EQ(driveTable.drives[0].letter, L'C');
  SendMessageW(driveTable.drives[0].checkBox, BM_SETCHECK, BST_UNCHECKED, 0);
  HWND box = shell.control(ID_SEARCH_BOX);
  HWND list = shell.control(ID_SEARCH_LIST);

  HeldBuild held;
  pressButton(ID_REBUILD_INDEX);
  ASSERT_EQ(indexBusy, 1);
  ASSERT_TRUE(pumpUntil([] { return flushes == 1; }, 60000));

  SetWindowTextW(box, L".TXT");
  ASSERT_TRUE(pumpUntil([] { return statusIs(L"正在搜索..."); }, 20000)) << "the debounce searched";
  ASSERT_TRUE(pumpUntil([] { return !statusIs(L"正在搜索..."); }, 20000)) << "the pass ended";
  const uint64_t indexed = activeStore->keyCount;
  const uint64_t shown = resultCount;
  EXPECT_EQ(indexBusy, 1);
  EXPECT_EQ(indexed, (uint64_t)INDEX_BATCH_FILES) << "the build is held after its first batch";
  EXPECT_EQ(shown, indexed) << "every file indexed so far matches";
  bool everyEntryInOrder = shown <= indexed;
  for (uint64_t i = 0; i < shown && everyEntryInOrder; i++) everyEntryInOrder = resultEntries[i] == i;
  EXPECT_TRUE(everyEntryInOrder) << "every file indexed when the pass ran, in key order";
  EXPECT_TRUE(isSummary(statusText, shown, L"索引构建中 " + std::to_wstring(indexed) + L" 条")) << statusText;
  EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), (LRESULT)shown);
  SetEvent(resumeBuild);

  // Nothing is typed or clicked any more: the completion searches the box again.
  ASSERT_TRUE(pumpUntil([] { return isSummary(statusText, 40000, L"索引共 40000 条"); }, 60000)) << statusText;
  EXPECT_EQ(indexBusy, 0);
  EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 40000);
}

}  // namespace
