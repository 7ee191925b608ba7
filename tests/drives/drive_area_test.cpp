// Two drives, C: and the fixture drive D:: the check-box mode of the drive area and the
// drive information pass behind its labels.
#include "drives/drive_area.h"
#include "drives/drive_info.h"

#include <gtest/gtest.h>

#include <string>

#include "app/ids.h"
#include "app/memory.h"
#include "app/shared_state.h"
#include "app/status_line.h"
#include "tests/drives/drive_space_text.h"
#include "tests/support/shell_session.h"

namespace {

// A marker unlike any drive space text: a label that still shows it was not written since
// markLabels.
const wchar_t* const OLD_TEXT = L"旧的信息";

// The ShellSession member is built anew for each test, so a test first asserts shell.started()
// before it touches a control. box and label read the global driveTable at the time of the call,
// and n must be below driveCount.
class TwoDrives : public ::testing::Test {
 protected:
  ShellSession shell;

  HWND box(int n) const { return driveTable.drives[n].checkBox; }
  HWND label(int n) const { return driveTable.drives[n].infoLabel; }
  std::wstring countLabel() const { return windowText(shell.control(ID_DRIVE_COUNT_LABEL)); }

  // Lets the first pass end and puts a text in every label that no pass writes.
  void markLabels() {
    // The wait has to come first, or a late block of the first pass would overwrite the marker.
    ASSERT_TRUE(waitForDriveInfoPass());
    for (int n = 0; n < driveTable.driveCount; n++) SetWindowTextW(label(n), OLD_TEXT);
  }
  // Real disk sizes differ between machines and runs, so a refreshed label is checked only for its
  // form, while an untouched one must equal the marker exactly.
  void expectLabelsRefreshed(bool refreshed) {
    for (int n = 0; n < driveTable.driveCount; n++) {
      SCOPED_TRACE(n);
      const std::wstring text = windowText(label(n));
      if (refreshed)
        EXPECT_TRUE(isDriveSpaceText(text)) << text.size() << " units";
      else
        EXPECT_EQ(text, OLD_TEXT);
    }
  }
};

TEST_F(TwoDrives, GiveCheckedBoxesAndLabelsThatTheFirstPassFills) {
  ASSERT_TRUE(shell.started());
  EXPECT_FALSE(dropDownMode);
  EXPECT_EQ(windowText(shell.control(ID_DRIVE_GROUP)), L"磁盘区域（默认全选）");
  ASSERT_EQ(driveTable.driveCount, 2);
  const wchar_t* boxTexts[] = {L"C: 本地磁盘", L"D: 本地磁盘"};
  for (int n = 0; n < 2; n++) {
    SCOPED_TRACE(n);
    // Indexing the literal gives C for n = 0 and D for n = 1.
    EXPECT_EQ(driveTable.drives[n].letter, L"CD"[n]);
    EXPECT_EQ(windowText(box(n)), boxTexts[n]);
    EXPECT_EQ(SendMessageW(box(n), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_TRUE(IsWindowVisible(box(n)));
    // The pass has posted at most; nothing was dispatched yet.
    EXPECT_EQ(windowText(label(n)), L"（读取中...）");
  }
  // Box ids count up from ID_DRIVE_CHECK_FIRST, so with two drives the ids +0 and +1 exist and +2
  // is the first unused one.
  EXPECT_EQ(shell.control(ID_DRIVE_CHECK_FIRST + 2), nullptr) << "no box beyond the drives";
  EXPECT_FALSE(IsWindowVisible(shell.control(ID_DRIVE_MENU_BUTTON)));
  EXPECT_EQ(windowText(shell.control(ID_DRIVE_MENU_BUTTON)), L"选择磁盘 ▼");
  EXPECT_EQ(countLabel(), L"已选 2 / 2 个磁盘（点击左侧按钮可展开全部）");

  ASSERT_TRUE(waitForDriveInfoPass());
  expectLabelsRefreshed(true);
}

TEST_F(TwoDrives, ClickingABoxTogglesItAndRecountsTheSelection) {
  ASSERT_TRUE(shell.started());
  // BM_CLICK toggles the box and notifies its parent before SendMessageW returns, so the count
  // label can be read without pumping messages.
  SendMessageW(box(1), BM_CLICK, 0, 0);
  EXPECT_EQ(SendMessageW(box(1), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(countLabel(), L"已选 1 / 2 个磁盘（点击左侧按钮可展开全部）");
  SendMessageW(box(0), BM_CLICK, 0, 0);
  EXPECT_EQ(countLabel(), L"已选 0 / 2 个磁盘（点击左侧按钮可展开全部）");
  SendMessageW(box(1), BM_CLICK, 0, 0);
  EXPECT_EQ(SendMessageW(box(1), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(countLabel(), L"已选 1 / 2 个磁盘（点击左侧按钮可展开全部）");
}

TEST_F(TwoDrives, InformationBlocksReachOnlyTheirOwnLabelAndAreFreed) {
  ASSERT_TRUE(shell.started());
  markLabels();
  // Read after markLabels has let the first pass end, so the handling of the blocks below is all
  // that should move the count.
  const long live = memLiveBlocks();
  struct Row {
    const char* name;
    int32_t index;
    const wchar_t* text;
  } const rows[] = {
      {"index -1", -1, L"负"},
      {"index 2, one past the table", 2, L"越界"},
      {"index 25", 25, L"越界"},
  };
  // Valid indexes are 0 and 1 here. The window procedure takes ownership of each block even when
  // its index fits no drive: the count is back at its old value as soon as SendMessageW returns,
  // and both labels keep the marker.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto* block = (DriveInfoBlock*)memAllocZeroed(sizeof(DriveInfoBlock));
    block->index = row.index;
    wcsncpy_s(block->text, DRIVE_INFO_UNITS, row.text, _TRUNCATE);
    SendMessageW(shell.window(), WM_APP_DRIVE_INFO, 0, (LPARAM)block);
    EXPECT_EQ(memLiveBlocks(), live);
    expectLabelsRefreshed(false);
  }
  // A null block has to be tolerated too; the session must go on to handle the valid block below.
  SendMessageW(shell.window(), WM_APP_DRIVE_INFO, 0, 0);

  auto* block = (DriveInfoBlock*)memAllocZeroed(sizeof(DriveInfoBlock));
  block->index = 1;
  wcsncpy_s(block->text, DRIVE_INFO_UNITS, L"共 1.0 KB | 已用 0 B | 剩余 1.0 KB", _TRUNCATE);
  SendMessageW(shell.window(), WM_APP_DRIVE_INFO, 0, (LPARAM)block);
  EXPECT_EQ(windowText(label(1)), L"共 1.0 KB | 已用 0 B | 剩余 1.0 KB");
  EXPECT_EQ(windowText(label(0)), OLD_TEXT);
  EXPECT_EQ(memLiveBlocks(), live);
}

TEST_F(TwoDrives, ALabelNeverShowsMoreThan219Units) {
  ASSERT_TRUE(shell.started());
  ASSERT_TRUE(waitForDriveInfoPass());
  // 220 units and no terminator: only the first 219 may show.
  auto* block = (DriveInfoBlock*)memAlloc(sizeof(DriveInfoBlock));
  // memAlloc does not promise zeroed memory, so the index is set by hand and the loop writes every
  // unit of the text.
  block->index = 0;
  for (int i = 0; i < DRIVE_INFO_UNITS; i++) block->text[i] = (wchar_t)(L'a' + i % 26);
  SendMessageW(shell.window(), WM_APP_DRIVE_INFO, 0, (LPARAM)block);
  const std::wstring shown = windowText(label(0));
  ASSERT_EQ(shown.size(), 219u);
  EXPECT_EQ(shown.substr(0, 3), L"abc");
  // The letters repeat every 26 units: 216 % 26 is 8, which is i, so units 216 to 218 read ijk.
  EXPECT_EQ(shown.substr(216), L"ijk") << "units 216 to 218; unit 219 (l) is dropped";
}

TEST_F(TwoDrives, APassAskedForWhileOneRunsIsDropped) {
  ASSERT_TRUE(shell.started());
  markLabels();
  // Setting the flag by hand imitates a pass in progress without a thread behind it. A pass that
  // started in spite of it would clear the flag when it ended and rewrite the labels, and the 300
  // ms of pumping give it time to do so.
  InterlockedExchange(&driveInfoRunning, 1);
  startDriveInfoPass();
  pumpFor(300);
  EXPECT_EQ(driveInfoRunning, 1) << "no thread started to clear it";
  expectLabelsRefreshed(false);

  // No pass will reset the flag, so the test does; otherwise the next request would be dropped as
  // well.
  InterlockedExchange(&driveInfoRunning, 0);
  startDriveInfoPass();
  ASSERT_TRUE(waitForDriveInfoPass());
  expectLabelsRefreshed(true);
}

TEST_F(TwoDrives, APassWhoseBlockCannotBeAllocatedEndsAndKeepsTheTexts) {
  ASSERT_TRUE(shell.started());
  markLabels();
  const long live = memLiveBlocks();
  // Failing by size hits the block of each drive, whereas memFailNth would fail a single call and
  // could let the other label be refreshed.
  memFailSize(sizeof(DriveInfoBlock));
  startDriveInfoPass();
  const bool ended = waitForDriveInfoPass();
  // Cleared before the assertion, which may leave the test early, but after the wait, since the
  // pass allocates on its own thread while the rule must still hold.
  memClearFailures();
  ASSERT_TRUE(ended);
  expectLabelsRefreshed(false);
  EXPECT_EQ(memLiveBlocks(), live);

  startDriveInfoPass();
  ASSERT_TRUE(waitForDriveInfoPass());
  expectLabelsRefreshed(true);
}

TEST_F(TwoDrives, EveryThirtiethClockTickRefreshesTheLabels) {
  ASSERT_TRUE(shell.started());
  // The test sends the ticks itself.
  KillTimer(shell.window(), TIMER_CLOCK);
  markLabels();
  // Starting at 28, the first tick gives 29 and starts nothing; the second would give 30, so the
  // counter returns to 0 and a pass begins.
  clockTicks = 28;
  SendMessageW(shell.window(), WM_TIMER, TIMER_CLOCK, 0);
  EXPECT_EQ(clockTicks, 29);
  // If this tick had wrongly started a pass, the wait lets it finish, so its texts would show up
  // in the check below.
  ASSERT_TRUE(waitForDriveInfoPass());
  expectLabelsRefreshed(false);

  SendMessageW(shell.window(), WM_TIMER, TIMER_CLOCK, 0);
  EXPECT_EQ(clockTicks, 0);
  ASSERT_TRUE(waitForDriveInfoPass());
  expectLabelsRefreshed(true);
}

TEST(FormatDriveSpace, ShowsTotalUsedAndFree) {
  struct Row {
    const char* name;
    uint64_t total, totalFree;
    const wchar_t* text;
  } const rows[] = {
      {"half used", 1ull << 40, 1ull << 39, L"共 1.00 TB | 已用 512.0 GB | 剩余 512.0 GB"},
      {"nothing free", 1536ull << 20, 0, L"共 1.5 GB | 已用 1.5 GB | 剩余 0 B"},
      {"all free", 1023, 1023, L"共 1023 B | 已用 0 B | 剩余 1023 B"},
      {"1.25 GB used rounds to even", 3ull << 30, (3ull << 30) - 1342177280ull,
       L"共 3.0 GB | 已用 1.2 GB | 剩余 1.8 GB"},
      // Under a per-user quota the total is the caller's share and the free bytes the whole
      // disk's; used must not wrap around to 16777216.00 TB.
      {"more free than total", 10ull << 30, 20ull << 30, L"共 10.0 GB | 已用 0 B | 剩余 20.0 GB"},
      {"the largest counts", UINT64_MAX, UINT64_MAX,
       L"共 16777216.00 TB | 已用 0 B | 剩余 16777216.00 TB"},
  };
  // Used is total minus free, but 0 when free exceeds total. Each amount picks its own unit: 1023
  // stays in bytes, 2^39 becomes 512.0 GB, and TB takes two decimals where GB takes one. In the
  // rounding row 1.25 becomes 1.2 and 1.75 becomes 1.8, as ties go to the even digit. UINT64_MAX
  // is just under 2^64, and 2^64 / 2^40 is 16777216.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    wchar_t text[DRIVE_INFO_UNITS];
    formatDriveSpace(row.total, row.totalFree, text, DRIVE_INFO_UNITS);
    EXPECT_STREQ(text, row.text);
  }
}

}  // namespace
