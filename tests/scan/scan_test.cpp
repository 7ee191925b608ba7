// The directory scan in the real window over fixture drives (scan_setup.sh): D: and E: hold
// the same tree, D: is indexed by the real builder and E: never is, so the same request is
// answered from the index on D: and from disk on E:. F: holds 20000 files in one folder.
#include "scan/scan.h"

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/memory.h"
#include "app/shared_state.h"
#include "app/status_line.h"
#include "app/test_hooks.h"
#include "app/threads.h"
#include "drives/drive_table.h"
#include "index/walker_pool.h"
#include "scan/scan_rows.h"
#include "scan/scan_thread.h"
#include "tests/support/dialog_answerer.h"
#include "tests/support/held_index_lock.h"
#include "tests/support/scan_page_driver.h"
#include "tests/support/shell_session.h"
#include "tests/support/wide_text.h"

namespace {

// In the order of scanResult: sorted by UTF-16 unit, capitals first.
const std::vector<std::wstring> DATA_FILES = {
    L"\\Data\\Sub\\Deeper\\huge.bin",
    L"\\Data\\Sub\\Deeper\\m2.bin",
    L"\\Data\\Sub\\Deeper\\over2m.bin",
    L"\\Data\\Sub\\m1.bin",
    L"\\Data\\Sub\\under1m.bin",
    L"\\Data\\a.txt",
    L"\\Data\\empty.dat",
    L"\\Data\\k10.bin",
    L"\\Data\\under10k.bin",
};

void tick(wchar_t letter, bool checked) {
  for (int n = 0; n < driveTable.driveCount; n++)
    if (driveTable.drives[n].letter == letter)
      SendMessageW(driveTable.drives[n].checkBox, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

// A window whose index holds D: alone, built by the real builder, with the scan page shown.
class ScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(shell.started());
    tick(L'C', false);
    tick(L'E', false);
    tick(L'F', false);
    pressButton(ID_REBUILD_INDEX);
    ASSERT_TRUE(pumpUntil([] { return wcscmp(statusText, L"索引建立完成，共 11 条记录") == 0; }, 60000))
        << "status: " << ::testing::PrintToString(std::wstring(statusText));
    TabCtrl_SetCurSel(shell.control(ID_TABS), PAGE_SCAN);
    showTab(PAGE_SCAN);
  }
  ShellSession shell;
};

TEST_F(ScanTest, AnIndexedDriveIsAnsweredFromTheIndexAndAnyOtherFromDisk) {
  struct Case {
    const char* name;
    const wchar_t* root;
    const wchar_t* progress;
    const wchar_t* done;
  } const cases[] = {
      {"indexed drive root", L"D:\\", L"正在从索引中快速筛选...", L"扫描完成（复用索引），共 11 个文件"},
      {"folder on the indexed drive", L"D:\\Data\\Sub", L"正在从索引中快速筛选...", L"扫描完成（复用索引），共 5 个文件"},
      {"drive not indexed", L"E:\\", L"正在扫描...", L"扫描完成，共 11 个文件"},
      {"folder on a drive not indexed", L"E:\\Data\\Sub", L"正在扫描...", L"扫描完成，共 5 个文件"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    fillScanForm(ScanForm{row.root});
    pressButton(ID_SCAN_START);
    EXPECT_STREQ(statusText, row.progress);
    EXPECT_FALSE(controlEnabled(ID_SCAN_START));
    EXPECT_TRUE(controlEnabled(ID_SCAN_STOP));
    ASSERT_TRUE(waitForScanDone());
    EXPECT_STREQ(statusText, row.done);
    EXPECT_FALSE(controlEnabled(ID_SCAN_STOP));
    EXPECT_EQ(scanListCount(), (LRESULT)rowCount());
  }
}

// The index answer ignored the mode, so "快速（仅当前目录）" listed the files of every
// subfolder from the index while the disk listed the root's own files only.
TEST_F(ScanTest, BothAnswersGiveTheSameFilesInBothModes) {
  struct Case {
    const char* name;
    const wchar_t* folder;
    int mode;
    std::vector<std::wstring> files;  // without the drive
  } const cases[] = {
      {"drive root, quick", L"\\", MODE_QUICK, {L"\\root.txt"}},
      {"folder, quick", L"\\Data", MODE_QUICK,
       {L"\\Data\\a.txt", L"\\Data\\empty.dat", L"\\Data\\k10.bin", L"\\Data\\under10k.bin"}},
      {"folder, recursive", L"\\Data", MODE_RECURSIVE, DATA_FILES},
      {"subfolder, quick", L"\\Data\\Sub", MODE_QUICK, {L"\\Data\\Sub\\m1.bin", L"\\Data\\Sub\\under1m.bin"}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(runScan(ScanForm{std::wstring(L"D:") + row.folder, row.mode}).substr(0, 10), L"扫描完成（复用索引）");
    const std::vector<SeenRow> indexed = scanResult();
    ASSERT_EQ(runScan(ScanForm{std::wstring(L"E:") + row.folder, row.mode}).substr(0, 5), L"扫描完成，");
    const std::vector<SeenRow> walked = scanResult();
    ASSERT_EQ(pathsOf(indexed, 2), row.files);
    ASSERT_EQ(pathsOf(walked, 2), row.files);
    for (size_t i = 0; i < indexed.size(); i++) {
      SCOPED_TRACE(::testing::PrintToString(indexed[i].path));
      EXPECT_EQ(indexed[i].path.substr(0, 2), L"D:");
      EXPECT_EQ(walked[i].path.substr(0, 2), L"E:");
      EXPECT_EQ(indexed[i].size, walked[i].size);
      EXPECT_EQ(indexed[i].attributes, walked[i].attributes);
      // The index keeps whole seconds; the disk has the fractions the fixture gave.
      EXPECT_EQ(indexed[i].writeTicks, walked[i].writeTicks / 10000000 * 10000000);
      EXPECT_NE(walked[i].writeTicks % 10000000, 0u) << "the fixture's times have fractions";
      EXPECT_EQ(indexed[i].creationTicks, walked[i].creationTicks / 10000000 * 10000000);
    }
  }
  // 2021-03-04 05:06:07 UTC, the fixture's time of Data\a.txt, whole seconds.
  ASSERT_EQ(runScan(ScanForm{L"D:\\Data", MODE_QUICK}).substr(0, 10), L"扫描完成（复用索引）");
  const std::vector<SeenRow> quick = scanResult();
  ASSERT_EQ(pathsOf(quick, 0)[0], L"D:\\Data\\a.txt");
  EXPECT_EQ(quick[0].writeTicks, 132593079670000000u);
}

// The index answer compared the root case-sensitively: a root typed d:\data found nothing
// in an index that spells D:\Data, although the disk found the files.
TEST_F(ScanTest, ARootMatchesItsOwnFolderWhateverItsCaseAndSeparators) {
  struct Case {
    const char* name;
    const wchar_t* root;
    const wchar_t* done;
    const wchar_t* drive;  // as the rows spell it
  } const cases[] = {
      {"as the index spells it", L"D:\\Data", L"扫描完成（复用索引），共 9 个文件", L"D:"},
      {"lower case", L"d:\\data", L"扫描完成（复用索引），共 9 个文件", L"D:"},
      {"upper case", L"D:\\DATA", L"扫描完成（复用索引），共 9 个文件", L"D:"},
      {"slashes and trailing separators", L"D:/Data\\/", L"扫描完成（复用索引），共 9 个文件", L"D:"},
      {"lower case on disk", L"E:\\DATA", L"扫描完成，共 9 个文件", L"E:"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(runScan(ScanForm{row.root}), row.done);
    const std::vector<SeenRow> rows = scanResult();
    ASSERT_EQ(rows.size(), DATA_FILES.size());
    for (size_t i = 0; i < rows.size(); i++) {
      // The index gives its own spelling; the disk walk keeps the root as typed.
      const std::wstring expected = row.drive + DATA_FILES[i];
      if (row.drive[0] == L'D') {
        EXPECT_EQ(rows[i].path, expected);
      } else {
        EXPECT_EQ(_wcsicmp(rows[i].path.c_str(), expected.c_str()), 0) << ::testing::PrintToString(rows[i].path);
      }
    }
  }
  EXPECT_EQ(runScan(ScanForm{L"D:\\DataOld"}), L"扫描完成（复用索引），共 1 个文件");
  EXPECT_EQ(pathsOf(scanResult(), 0), std::vector<std::wstring>{L"D:\\DataOld\\a.txt"});
  // A file given as the root is its own answer in the index.
  EXPECT_EQ(runScan(ScanForm{L"D:\\Data\\a.txt"}), L"扫描完成（复用索引），共 1 个文件");
  EXPECT_EQ(pathsOf(scanResult(), 0), std::vector<std::wstring>{L"D:\\Data\\a.txt"});
}

TEST_F(ScanTest, SizeBoundsSelectTheSameFilesFromTheIndexAndFromDisk) {
  struct Case {
    const char* name;
    const wchar_t* minText;
    const wchar_t* maxText;
    int unit;
    std::vector<std::wstring> files;  // under \Data, without the drive
  } const cases[] = {
      {"both empty", L"", L"", UNIT_MB, DATA_FILES},
      {"both zero", L"0", L"0", UNIT_GB, DATA_FILES},
      {"10 KB and up", L"10", L"", UNIT_KB,
       {L"\\Data\\Sub\\Deeper\\huge.bin", L"\\Data\\Sub\\Deeper\\m2.bin", L"\\Data\\Sub\\Deeper\\over2m.bin",
        L"\\Data\\Sub\\m1.bin", L"\\Data\\Sub\\under1m.bin", L"\\Data\\k10.bin"}},
      {"1 to 2 MB, both ends included", L"1", L"2", UNIT_MB, {L"\\Data\\Sub\\Deeper\\m2.bin", L"\\Data\\Sub\\m1.bin"}},
      {"bytes, both ends included", L"10239", L"10240", UNIT_B, {L"\\Data\\k10.bin", L"\\Data\\under10k.bin"}},
      {"lower bound above the upper", L"3", L"2", UNIT_MB, {}},
      {"digits up to the first other unit", L"1x5", L"", UNIT_MB,
       {L"\\Data\\Sub\\Deeper\\huge.bin", L"\\Data\\Sub\\Deeper\\m2.bin", L"\\Data\\Sub\\Deeper\\over2m.bin",
        L"\\Data\\Sub\\m1.bin"}},
      // 2^34 GB is 2^64 bytes: wrapped around it would be 0, no bound at all.
      {"lower bound past 64 bits is the largest size", L"17179869184", L"", UNIT_GB, {}},
      // Wrapped around, 2^34 + 1 GB would be an upper bound of 1 GB, dropping huge.bin.
      {"upper bound past 64 bits is the largest size", L"", L"17179869185", UNIT_GB, DATA_FILES},
      {"more digits than 64 bits hold", L"99999999999999999999999", L"", UNIT_B, {}},
      {"a pasted negative text is no bound", L"-5", L"", UNIT_B, DATA_FILES},
  };
  for (const Case& row : cases) {
    for (const wchar_t* drive : {L"D:", L"E:"}) {
      SCOPED_TRACE(std::string(row.name) + (drive[0] == L'D' ? ", from the index" : ", from disk"));
      runScan(ScanForm{std::wstring(drive) + L"\\Data", MODE_RECURSIVE, row.minText, row.maxText, row.unit});
      EXPECT_EQ(pathsOf(scanResult(), 2), row.files);
    }
  }
}

TEST(ScanBound, TextsAndUnitsGiveBytesWithoutWrappingAround) {
  struct Case {
    const char* name;
    const wchar_t* text;
    uint64_t unit;
    uint64_t bytes;
  } const cases[] = {
      {"empty", L"", 1048576, 0},
      {"plain", L"12", 1024, 12288},
      {"blanks and a plus sign before the digits", L" \t+7", 1, 7},
      {"stops at the first other unit", L"15 MB", 1, 15},
      {"starts with a letter", L"x15", 1024, 0},
      {"negative", L"-1", 1, 0},
      {"largest value in bytes", L"18446744073709551615", 1, 18446744073709551615u},
      {"one more saturates", L"18446744073709551616", 1, 18446744073709551615u},
      {"largest whole GB", L"17179869183", 1073741824, 18446744072635809792u},
      {"one GB more saturates", L"17179869184", 1073741824, 18446744073709551615u},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(parseSizeBound(row.text, row.unit), row.bytes);
  }
}

TEST_F(ScanTest, AMissingRootReportsNoFiles) {
  struct Case {
    const char* name;
    const wchar_t* root;
    const wchar_t* done;
  } const cases[] = {
      {"folder missing on disk", L"E:\\nothing", L"扫描完成，共 0 个文件"},
      {"drive that does not exist", L"Q:\\nothing", L"扫描完成，共 0 个文件"},
      {"folder missing in the index", L"D:\\nothing", L"扫描完成（复用索引），共 0 个文件"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    runScan(ScanForm{L"E:\\Data"});
    ASSERT_EQ(scanListCount(), 9);
    EXPECT_EQ(runScan(ScanForm{row.root}), row.done);
    EXPECT_EQ(rowCount(), 0u);
    EXPECT_EQ(scanListCount(), 0);
  }
}

TEST_F(ScanTest, AnEmptyRootOrOneOfSeparatorsShowsTheBoxAndStartsNothing) {
  for (const wchar_t* root : {L"", L"\\", L"\\/\\\\"}) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(root)));
    setStatus(L"之前的状态");
    fillScanForm(ScanForm{root});
    const std::vector<SeenDialog> seen = pressAnswering(ID_SCAN_START, {press(IDOK)});
    ASSERT_EQ(seen.size(), 1u) << "no message box";
    EXPECT_EQ(seen[0].caption, L"提示");
    EXPECT_EQ(seen[0].text, L"请先选择要扫描的目录。");
    EXPECT_EQ(scanThread, nullptr);
    EXPECT_EQ(scanRunning, 0);
    EXPECT_TRUE(controlEnabled(ID_SCAN_START));
    EXPECT_FALSE(controlEnabled(ID_SCAN_STOP));
    EXPECT_STREQ(statusText, L"之前的状态");
  }
}

// Holding indexLock parks the walker in its first flush with a full batch staged. The root
// is not a drive path ("\\?\F:\many"), so the scan goes to the disk without first probing
// the index under that lock.
class ParkedWalkTest : public ScanTest {
 protected:
  void startParked() {
    lock.emplace();
    fillScanForm(ScanForm{L"\\\\?\\F:\\many"});
    pressButton(ID_SCAN_START);
    EXPECT_STREQ(statusText, L"正在扫描...");
    ASSERT_TRUE(pumpUntil(walkerParkedInFlush, 30000));
  }
  void release() { lock.reset(); }
  void TearDown() override { release(); }
  std::optional<HeldIndexLock> lock;
};

TEST_F(ParkedWalkTest, StopDuringADiskWalkReportsTheRowsGatheredUpToIt) {
  startParked();
  pressButton(ID_SCAN_STOP);
  EXPECT_EQ(scanStop, 1);
  EXPECT_FALSE(controlEnabled(ID_SCAN_STOP));
  EXPECT_FALSE(controlEnabled(ID_SCAN_START));
  EXPECT_STREQ(statusText, L"正在停止扫描...");
  release();
  ASSERT_TRUE(waitForScanDone());
  EXPECT_STREQ(statusText, L"扫描完成，共 8192 个文件");
  EXPECT_EQ(scanListCount(), 8192);
  for (const SeenRow& row : scanResult()) ASSERT_EQ(row.path.substr(0, 12), L"\\\\?\\F:\\many\\");

  // The next scan is not stopped by the last one's flag.
  EXPECT_EQ(runScan(ScanForm{L"F:\\many"}), L"扫描完成，共 20000 个文件");
}

TEST_F(ParkedWalkTest, AStartWhileAScanRunsOrFinishesIsIgnored) {
  startParked();
  const HANDLE running = scanThread;
  fillScanForm(ScanForm{L"E:\\Data"});
  // Sent as the button would send it, though the disabled button cannot.
  SendMessageW(mainWindow, WM_COMMAND, MAKEWPARAM(ID_SCAN_START, BN_CLICKED), (LPARAM)scanControl(ID_SCAN_START));
  EXPECT_EQ(scanThread, running);
  EXPECT_STREQ(statusText, L"正在扫描...");
  release();

  // The thread has ended but its completion is not handled yet: still no second scan.
  WaitForSingleObject(running, 30000);
  ASSERT_EQ(scanRunning, 0);
  SendMessageW(mainWindow, WM_COMMAND, MAKEWPARAM(ID_SCAN_START, BN_CLICKED), (LPARAM)scanControl(ID_SCAN_START));
  EXPECT_EQ(scanThread, running);
  ASSERT_TRUE(waitForScanDone());
  EXPECT_STREQ(statusText, L"扫描完成，共 20000 个文件");
  pumpFor(200);
  EXPECT_EQ(scanThread, running) << "nothing started afterwards either";
  EXPECT_STREQ(statusText, L"扫描完成，共 20000 个文件");
}

TEST(ScanShutdown, ClosingDuringAScanEndsItsThreadAndReleasesEverything) {
  const long before = memLiveBlocks();
  {
    ShellSession shell;
    ASSERT_TRUE(shell.started());
    showTab(PAGE_SCAN);
    HeldIndexLock lock;
    fillScanForm(ScanForm{L"\\\\?\\F:\\many"});
    pressButton(ID_SCAN_START);
    ASSERT_TRUE(pumpUntil(walkerParkedInFlush, 30000));
    SendMessageW(shell.window(), WM_CLOSE, 0, 0);
    EXPECT_EQ(scanStop, 1);
    EXPECT_EQ(scanRunning, 1) << "the scan is still under way";
    lock.release();
    shell.close();
    EXPECT_EQ(shell.exitCode(), 0);
    EXPECT_TRUE(shell.released()) << "the scan thread ended within its 3000 ms";
    EXPECT_EQ(scanThread, nullptr);
  }
  EXPECT_EQ(memLiveBlocks(), before) << "the request, the rows and the batch are freed";
}

TEST_F(ScanTest, ClearEmptiesTheResultAndItsMarks) {
  runScan(ScanForm{L"E:\\Data"});
  ASSERT_EQ(scanListCount(), 9);
  ASSERT_NE(scanMarks, nullptr);
  memset(scanMarks, 1, (size_t)scanMarksSize);
  const FileRow* rowsBefore = scanRows;
  pressButton(ID_SCAN_CLEAR);
  EXPECT_STREQ(statusText, L"已清除扫描结果");
  EXPECT_EQ(rowCount(), 0u);
  EXPECT_EQ(scanListCount(), 0);
  for (uint64_t i = 0; i < scanMarksSize; i++) ASSERT_EQ(scanMarks[i], 0) << "mark " << i;
  // The next scan writes into the memory already there.
  runScan(ScanForm{L"E:\\Data\\Sub"});
  EXPECT_EQ(scanRows, rowsBefore);
  EXPECT_EQ(scanListCount(), 5);
}

TEST_F(ScanTest, EveryScanStartsWithNoRowMarked) {
  runScan(ScanForm{L"E:\\Data"});
  ASSERT_EQ(scanMarksSize, 1024u) << "the first result makes room for 1024 marks";
  memset(scanMarks, 1, 9);
  runScan(ScanForm{L"D:\\Data"});
  EXPECT_EQ(scanMarksSize, 1024u);
  for (int i = 0; i < 9; i++) ASSERT_EQ(scanMarks[i], 0) << "mark " << i;

  // Regression: when the marks could not grow, the previous result's marks stayed set on
  // the rows of the new one, which had never been marked.
  memset(scanMarks, 1, 1024);
  // Walked on one thread: the listings of a walk over several take blocks of that size too.
  testHooks.walkerThreads = 1;
  memFailSize(32768);
  EXPECT_EQ(runScan(ScanForm{L"F:\\many"}), L"扫描完成，共 20000 个文件");
  memClearFailures();
  testHooks.walkerThreads = 0;
  EXPECT_EQ(scanMarksSize, 1024u) << "the array stays as it was";
  for (int i = 0; i < 1024; i++) ASSERT_EQ(scanMarks[i], 0) << "mark " << i;

  memset(scanMarks, 1, 1024);
  runScan(ScanForm{L"F:\\many"});
  ASSERT_EQ(scanMarksSize, 32768u) << "doubled from 1024 until it holds 20000";
  for (int i = 0; i < 32768; i++) ASSERT_EQ(scanMarks[i], 0) << "mark " << i;
  memset(scanMarks, 1, 32768);
  runScan(ScanForm{L"F:\\many"});
  for (int i = 0; i < 20000; i++) ASSERT_EQ(scanMarks[i], 0) << "mark " << i;
}

TEST_F(ScanTest, AThreadThatCannotStartLeavesThePageIdleWithItsRows) {
  runScan(ScanForm{L"E:\\Data"});
  const HANDLE last = scanThread;
  ASSERT_TRUE(waitForDriveInfoPass()) << "its blocks would change the count";
  const long live = memLiveBlocks();
  fillScanForm(ScanForm{L"E:\\Data\\Sub"});
  testHooks.failingThreadStart = ThreadKind::ScanThread;
  pressButton(ID_SCAN_START);
  testHooks.failingThreadStart = ThreadKind::None;
  EXPECT_STREQ(statusText, L"无法启动扫描线程");
  EXPECT_TRUE(controlEnabled(ID_SCAN_START));
  EXPECT_FALSE(controlEnabled(ID_SCAN_STOP));
  EXPECT_EQ(scanThread, last);
  EXPECT_EQ(scanRunning, 0);
  EXPECT_EQ(memLiveBlocks(), live) << "the request was freed";
  EXPECT_EQ(rowCount(), 9u) << "the rows on show stay";
  EXPECT_EQ(scanListCount(), 9);
  // The page is usable again.
  EXPECT_EQ(runScan(ScanForm{L"E:\\Data\\Sub"}), L"扫描完成，共 5 个文件");
}

TEST_F(ScanTest, ARequestThatCannotBeAllocatedDoesNothing) {
  ASSERT_TRUE(waitForDriveInfoPass()) << "its blocks would change the count";
  const long live = memLiveBlocks();
  setStatus(L"之前的状态");
  fillScanForm(ScanForm{L"E:\\Data"});
  memFailSize(sizeof(ScanRequest));
  pressButton(ID_SCAN_START);
  memClearFailures();
  EXPECT_STREQ(statusText, L"之前的状态");
  EXPECT_TRUE(controlEnabled(ID_SCAN_START));
  EXPECT_FALSE(controlEnabled(ID_SCAN_STOP));
  EXPECT_EQ(scanThread, nullptr);
  EXPECT_EQ(scanRunning, 0);
  EXPECT_EQ(memLiveBlocks(), live);
}

// The folder dialog takes a selection and OK, or Cancel, from the answering thread.
TEST_F(ScanTest, BrowseSetsTheRootFromTheDialogAndCancelChangesNothing) {
  fillScanForm(ScanForm{L"C:\\"});
  setStatus(L"之前的状态");
  std::vector<SeenDialog> seen = pressAnswering(ID_SCAN_BROWSE, {chooseFolder(L"E:\\Data\\Sub")});
  ASSERT_EQ(seen.size(), 1u) << "no folder dialog";
  EXPECT_TRUE(seen[0].folderDialog);
  EXPECT_NE(seen[0].text.find(L"请选择要扫描的目录"), std::wstring::npos) << narrow(seen[0].text);
  EXPECT_EQ(windowText(scanControl(ID_SCAN_DIR)), L"E:\\Data\\Sub");
  EXPECT_STREQ(statusText, L"之前的状态");
  seen = pressAnswering(ID_SCAN_BROWSE, {cancelFolder(L"E:\\Data")});
  ASSERT_EQ(seen.size(), 1u) << "no folder dialog";
  EXPECT_EQ(windowText(scanControl(ID_SCAN_DIR)), L"E:\\Data\\Sub");
  EXPECT_STREQ(statusText, L"之前的状态");
  EXPECT_EQ(scanThread, nullptr);
}


// A root typed as a relative path gave rows with relative paths, which the recycle bin
// does not take and Explorer opens against another folder.
TEST_F(ScanTest, ARootIsScannedAsTheFullPathItNames) {
  wchar_t saved[MAX_PATH] = L"";
  GetCurrentDirectoryW(MAX_PATH, saved);
  ASSERT_TRUE(SetCurrentDirectoryW(L"E:\\Data"));
  struct Case {
    const char* name;
    const wchar_t* root;
    const wchar_t* done;
    const wchar_t* folder;  // what every row's path begins with
  } const cases[] = {
      {"relative to the current folder", L"Sub", L"扫描完成，共 5 个文件", L"E:\\Data\\Sub\\"},
      {"with dot parts", L".\\Sub\\..\\Sub\\", L"扫描完成，共 5 个文件", L"E:\\Data\\Sub\\"},
      {"rooted without a drive", L"\\Data", L"扫描完成，共 9 个文件", L"E:\\Data\\"},
      {"a drive alone is its root, not its current folder", L"E:", L"扫描完成，共 11 个文件", L"E:\\"},
      {"dot parts on the indexed drive", L"D:\\Data\\Sub\\..", L"扫描完成（复用索引），共 9 个文件", L"D:\\Data\\"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(runScan(ScanForm{row.root}), row.done);
    for (const SeenRow& seen : scanResult())
      EXPECT_EQ(_wcsnicmp(seen.path.c_str(), row.folder, wcslen(row.folder)), 0) << ::testing::PrintToString(seen.path);
  }
  SetCurrentDirectoryW(saved);
}

}  // namespace
