// Bad input through the real window (bad_input_setup.sh): search texts and scan roots and
// bounds as a user can type or paste them, files at the path limit, a folder nobody may
// list and a folder that vanishes during a build. Each gets its answer or a clear message,
// and nothing on disk changes.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/controls.h"
#include "app/ids.h"
#include "app/shared_state.h"
#include "app/status_line.h"
#include "app/test_hooks.h"
#include "tests/faults/program_state.h"
#include "tests/search/search_summary.h"
#include "tests/support/dialog_answerer.h"
#include "tests/support/held_index_lock.h"
#include "tests/support/remove_tree.h"
#include "tests/support/scan_page_driver.h"
#include "tests/support/shell_session.h"
#include "tests/support/wide_text.h"

namespace {

const wchar_t* const BEFORE = L"—";
const wchar_t* const SEARCHING = L"正在搜索...";
const wchar_t* const FROM_INDEX = L"正在从索引中快速筛选...";
const wchar_t* const FROM_DISK = L"正在扫描...";
const wchar_t* const NONE_FROM_INDEX = L"扫描完成（复用索引），共 0 个文件";
const wchar_t* const NONE_FROM_DISK = L"扫描完成，共 0 个文件";
const wchar_t* const THIRTY_DIGITS = L"123456789012345678901234567890";

// The 510-unit folder of the path-limit files, after the drive's "X:".
const std::wstring DEEP_FOLDER = L"\\limit\\" + std::wstring(250, L'a') + L"\\" + std::wstring(250, L'b');

std::wstring on(wchar_t drive, const std::wstring& path) { return std::wstring(1, drive) + L":" + path; }
std::wstring deepFile(wchar_t drive) { return on(drive, DEEP_FOLDER + L"\\f518.id"); }
// U+1F600 in a name: two UTF-16 units.
std::wstring smileFile(wchar_t drive) { return on(drive, L"\\names\\smile\xD83D\xDE00.txt"); }

// The real files beside the names that hold a backslash or end in a dot or a blank.
const std::wstring ODD_B = L"\\names\\odd\\b.txt";
const std::wstring DIR_SUB_Y = L"\\names\\dir\\sub\\y.txt";
const std::wstring TRAIL = L"\\names\\trail";
const std::wstring BLANK = L"\\names\\blank";
const std::wstring DOTS_IN = L"\\names\\dots\\in.txt";

std::vector<std::wstring> namesFiles(wchar_t drive) {
  std::vector<std::wstring> files = {smileFile(drive)};
  for (const std::wstring& path : {ODD_B, DIR_SUB_Y, TRAIL, BLANK, DOTS_IN}) files.push_back(on(drive, path));
  return files;
}

std::vector<std::wstring> dataFiles(wchar_t drive) {
  std::vector<std::wstring> files;
  for (const wchar_t* name : {L"a.txt", L"empty.dat", L"k10.bin", L"m1.bin"})
    files.push_back(on(drive, std::wstring(L"\\data\\") + name));
  return files;
}

// Each row of a list shows its file as the name and the folder without its separator.
void expectListShows(int listId, const std::vector<std::wstring>& paths) {
  HWND list = GetDlgItem(mainWindow, listId);
  for (size_t i = 0; i < paths.size(); i++) {
    const size_t separator = paths[i].find_last_of(L'\\');
    EXPECT_EQ(cellText(list, (int)i, 1), paths[i].substr(separator + 1)) << "row " << i;
    EXPECT_EQ(cellText(list, (int)i, 2), paths[i].substr(0, separator)) << "row " << i;
  }
}

DiskSnapshot fixtureFiles() {
  DiskSnapshot files = snapshotOf(L"D:");
  const DiskSnapshot onE = snapshotOf(L"E:");
  files.insert(onE.begin(), onE.end());
  return files;
}

// A window whose index holds D: alone; E: is answered from disk.
class BadInput : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(shell.started());
    tickOnly({L'D'});
    ASSERT_TRUE(buildIndex(shell.window()));
    ASSERT_STREQ(statusText, L"索引建立完成，共 12 条记录");
    ASSERT_TRUE(waitForDriveInfoPass());
    disk = fixtureFiles();
  }
  void expectNothingChanged() { EXPECT_EQ(snapshotDifferences(disk, fixtureFiles()), ""); }

  ShellSession shell;
  DiskSnapshot disk;
};

struct SearchCase {
  const char* name;
  std::wstring typed;
  std::vector<std::wstring> found;
};

void expectSearches(HWND window, const std::vector<SearchCase>& cases) {
  HWND box = pageControls[SLOT_SEARCH_BOX];
  for (const SearchCase& row : cases) {
    SCOPED_TRACE(row.name);
    SetWindowTextW(box, row.typed.c_str());
    KillTimer(window, TIMER_SEARCH_DEBOUNCE);
    ASSERT_EQ(windowText(box), row.typed) << "the box holds what was typed";
    pressButton(ID_SEARCH_BUTTON);
    ASSERT_TRUE(pumpUntil([] { return wcscmp(statusText, SEARCHING) != 0; }, 30000));
    EXPECT_TRUE(isSummary(statusText, row.found.size(), L"索引共 12 条")) << narrow(statusText);
    EXPECT_EQ(resultPaths(), row.found);
    expectListShows(ID_SEARCH_LIST, row.found);
    EXPECT_EQ(programProblems(), "");
  }
}

TEST_F(BadInput, SearchTextsGetTheirAnswer) {
  const std::wstring deep = deepFile(L'D');
  expectSearches(shell.window(), {
      {"519 units: the first 259 are the query", deep.substr(0, 259) + std::wstring(260, L'z'), {deep}},
      {"the file of 518 units is found and shown", L"f518", {deep}},
      {"the file of 519 units was never indexed", L"f519", {}},
      {"nor were the files in folders of 518 and 519 units", L"inner", {}},
      {"a lone high surrogate matches the name that holds it", L"\xD83D", {smileFile(L'D')}},
      {"a lone low surrogate", L"\xDE00", {smileFile(L'D')}},
      {"the two halves the wrong way round", L"\xDE00\xD83D", {}},
      {"control characters", L"\x01\x1F", {}},
      {"a tab", L"a\tb", {}},
  });
  expectNothingChanged();
}

struct ScanCase {
  const char* name;
  ScanForm form;
  const wchar_t* progress;
  std::wstring done;
  std::vector<std::wstring> found;
};

void expectScans(const std::vector<ScanCase>& cases) {
  for (const ScanCase& row : cases) {
    SCOPED_TRACE(row.name);
    fillScanForm(row.form);
    setStatus(BEFORE);
    pressButton(ID_SCAN_START);
    EXPECT_STREQ(statusText, row.progress);
    ASSERT_TRUE(waitForScanDone(60000)) << narrow(statusText);
    EXPECT_EQ(std::wstring(statusText), row.done);
    const std::vector<std::wstring> found = sorted(scanPaths());
    EXPECT_EQ(found, sorted(row.found));
    EXPECT_EQ(scanListCount(), (LRESULT)found.size());
    expectListShows(ID_SCAN_LIST, scanPaths());
    EXPECT_FALSE(controlEnabled(ID_SCAN_STOP));
    EXPECT_EQ(programProblems(), "");
  }
}

TEST_F(BadInput, ScanRootsGetTheirAnswer) {
  showTab(PAGE_SCAN);
  const std::wstring long519 = std::wstring(516, L'q');
  expectScans({
      {"519 units on the indexed drive", {L"D:\\" + long519}, FROM_INDEX, NONE_FROM_INDEX, {}},
      {"519 units from disk", {L"E:\\" + long519}, FROM_DISK, NONE_FROM_DISK, {}},
      {"more units than the field is read for", {L"E:\\" + std::wstring(700, L'q')}, FROM_DISK, NONE_FROM_DISK, {}},
      {"a file on the indexed drive: the entry that is the root itself", {L"D:\\plain.txt"}, FROM_INDEX,
       L"扫描完成（复用索引），共 1 个文件", {L"D:\\plain.txt"}},
      {"a file on disk cannot be listed", {L"E:\\plain.txt"}, FROM_DISK, NONE_FROM_DISK, {}},
      {"a missing folder on the indexed drive", {L"D:\\missing"}, FROM_INDEX, NONE_FROM_INDEX, {}},
      {"a missing folder on disk", {L"E:\\missing"}, FROM_DISK, NONE_FROM_DISK, {}},
      {"a UNC path to no server ends without hanging", {L"\\\\server\\share\\x"}, FROM_DISK, NONE_FROM_DISK, {}},
      {"the path limit in the index", {on(L'D', L"\\limit")}, FROM_INDEX, L"扫描完成（复用索引），共 1 个文件",
       {deepFile(L'D')}},
      {"the path limit on disk", {on(L'E', L"\\limit")}, FROM_DISK, L"扫描完成，共 1 个文件", {deepFile(L'E')}},
  });
  expectNothingChanged();
}

// A Linux file named "odd\b.txt" was recorded as D:\names\odd\b.txt, the path of another
// file, which a delete from the to-do list then removed instead; a folder named "dir\sub"
// was entered as the folder dir\sub, whose files were indexed twice. Likewise a file named
// "trail." was recorded with a path that Windows reads as D:\names\trail, the file a
// delete then removed.
TEST_F(BadInput, NamesThatWouldNameAnotherFileAreNotRecorded) {
  expectSearches(shell.window(), {
      {"only the real odd\\b.txt", L"b.txt", {on(L'D', ODD_B)}},
      {"the real dir\\sub once", L"y.txt", {on(L'D', DIR_SUB_Y)}},
      {"nothing of the folder named dir\\sub", L"x.txt", {}},
      {"only the real trail", L"trail", {on(L'D', TRAIL)}},
      {"only the real blank", L"blank", {on(L'D', BLANK)}},
      {"the real dots once", L"\\in.txt", {on(L'D', DOTS_IN)}},
      {"nothing of the folder named dots.", L"hidden", {}},
  });
  showTab(PAGE_SCAN);
  expectScans({
      {"from the index", {L"D:\\names"}, FROM_INDEX, L"扫描完成（复用索引），共 6 个文件", namesFiles(L'D')},
      {"from disk", {L"E:\\names"}, FROM_DISK, L"扫描完成，共 6 个文件", namesFiles(L'E')},
  });
  expectNothingChanged();
}

TEST_F(BadInput, ARootOfSeparatorsOnlyIsRefusedWithTheBox) {
  showTab(PAGE_SCAN);
  for (const wchar_t* root : {L"\\", L"\\/\\", L"//"}) {
    SCOPED_TRACE(narrow(root));
    fillScanForm(ScanForm{root});
    setStatus(BEFORE);
    const std::vector<SeenDialog> seen = pressAnswering(ID_SCAN_START, {press(IDOK)});
    ASSERT_EQ(seen.size(), 1u) << "no box came";
    EXPECT_EQ(seen[0].caption, L"提示");
    EXPECT_EQ(seen[0].text, L"请先选择要扫描的目录。");
    EXPECT_STREQ(statusText, BEFORE) << "nothing starts";
    EXPECT_TRUE(controlEnabled(ID_SCAN_START));
    EXPECT_EQ(scanRunning, 0);
  }
  expectNothingChanged();
}

TEST_F(BadInput, BoundsOfThirtyDigitsOrBelowZeroGetTheirAnswer) {
  showTab(PAGE_SCAN);
  std::vector<ScanCase> cases;
  for (wchar_t drive : {L'D', L'E'}) {
    const std::wstring data = on(drive, L"\\data");
    const bool indexed = drive == L'D';
    const wchar_t* progress = indexed ? FROM_INDEX : FROM_DISK;
    const std::wstring all = indexed ? L"扫描完成（复用索引），共 4 个文件" : L"扫描完成，共 4 个文件";
    const std::wstring none = indexed ? NONE_FROM_INDEX : NONE_FROM_DISK;
    cases.push_back({"a lower bound of 30 digits is past every size", {data, MODE_RECURSIVE, THIRTY_DIGITS, L"", UNIT_B},
                     progress, none, {}});
    cases.push_back({"30 digits of GB do not wrap around", {data, MODE_RECURSIVE, THIRTY_DIGITS, L"", UNIT_GB},
                     progress, none, {}});
    cases.push_back({"an upper bound of 30 digits holds every size", {data, MODE_RECURSIVE, L"", THIRTY_DIGITS, UNIT_B},
                     progress, all, dataFiles(drive)});
    cases.push_back({"a negative lower bound is no bound", {data, MODE_RECURSIVE, L"-5", L"", UNIT_MB}, progress,
                     all, dataFiles(drive)});
    cases.push_back({"a negative upper bound is no bound", {data, MODE_RECURSIVE, L"", L"-5", UNIT_MB}, progress,
                     all, dataFiles(drive)});
  }
  expectScans(cases);
  expectNothingChanged();
}

// U:\locked has mode 000 on the Linux side. A build skips it and completes; a scan of it
// finds nothing, from the index or from disk, and a scan of the drive the rest.
TEST(UnreadableFolder, IsSkippedByTheBuildAndTheScans) {
  WIN32_FIND_DATAW data;
  HANDLE listing = FindFirstFileW(L"U:\\locked\\*", &data);
  if (listing != INVALID_HANDLE_VALUE) {
    FindClose(listing);
    // Where bound_by_permissions.sh says file permissions bind the run, the folder must
    // not list; CI runs where they can, so a skip there would pass for a run of the case.
    if (GetEnvironmentVariableW(L"TAMLO_RIGHTS_BOUND", nullptr, 0) > 0)
      FAIL() << "Wine lists a folder of mode 000 although file permissions bind the run";
    if (GetEnvironmentVariableW(L"CI", nullptr, 0) > 0)
      FAIL() << "Wine lists a folder of mode 000 under CI: the run kept the right to read any folder";
    GTEST_SKIP() << "Wine lists a folder of mode 000 here: the test runs with the right to read any folder";
  }
  const DiskSnapshot before = snapshotOf(L"U:");
  ShellSession shell;
  ASSERT_TRUE(shell.started());
  showTab(PAGE_SCAN);
  expectScans({
      {"the folder from disk", {L"U:\\locked"}, FROM_DISK, NONE_FROM_DISK, {}},
      {"the drive from disk", {L"U:\\"}, FROM_DISK, L"扫描完成，共 1 个文件", {L"U:\\open.txt"}},
  });
  tickOnly({L'U'});
  ASSERT_TRUE(buildIndex(shell.window()));
  EXPECT_STREQ(statusText, L"索引建立完成，共 1 条记录");
  EXPECT_EQ(indexedPaths(), std::vector<std::wstring>{L"U:\\open.txt"});
  expectScans({
      {"the folder from the index", {L"U:\\locked"}, FROM_INDEX, NONE_FROM_INDEX, {}},
  });
  EXPECT_EQ(programProblems(), "");
  EXPECT_EQ(snapshotDifferences(before, snapshotOf(L"U:")), "");
}

// The builder has staged a full batch and waits for indexLock inside its flush.
bool builderParkedInFlush() { return *(volatile int32_t*)&indexBatch.count == INDEX_BATCH_FILES; }

// The builder stages a full batch of V:\gone (9000 files and a folder of 10) and waits
// inside its flush. Meanwhile everything in V:\gone goes (the folder itself is held open
// by the builder's listing), and so does W:\later, not yet reached. The build lists what
// it still can, goes on with W: and completes; a rebuild finds W:\keep alone.
//
// The walk runs on one thread: several walkers list folders ahead of where the build has
// come, and a folder listed before it vanished is indexed as it was listed.
TEST(VanishingFolder, DuringABuildCostsOnlyItsOwnFiles) {
  testHooks.walkerThreads = 1;
  ShellSession shell;
  ASSERT_TRUE(shell.started());
  tickOnly({L'V', L'W'});
  {
    HeldIndexLock held;
    pressButton(ID_REBUILD_INDEX);
    ASSERT_TRUE(pumpUntil(builderParkedInFlush, 30000));
    ASSERT_TRUE(removeTree(L"V:\\gone", /*keepFolder=*/true));
    ASSERT_TRUE(removeTree(L"W:\\later"));
    ASSERT_EQ(GetFileAttributesW(L"W:\\later"), INVALID_FILE_ATTRIBUTES);
  }
  ASSERT_TRUE(waitForIndexDone(shell.window())) << narrow(statusText);
  const std::vector<std::wstring> indexed = indexedPaths();
  const std::wstring count = std::to_wstring(indexed.size());
  EXPECT_EQ(std::wstring(statusText), L"索引建立完成，共 " + count + L" 条记录");
  EXPECT_EQ(windowText(shell.control(ID_INDEX_STATUS)), L"索引状态：已建立，共 " + count + L" 条记录");
  EXPECT_GE(indexed.size(), 8192u + 2) << "the flushed batch and W:\\keep are indexed";
  EXPECT_LE(indexed.size(), 9010u + 2);
  std::vector<std::wstring> onW;
  for (const std::wstring& path : indexed) {
    if (path.compare(0, 3, L"W:\\") == 0)
      onW.push_back(path);
    else
      EXPECT_EQ(path.compare(0, 8, L"V:\\gone\\"), 0) << narrow(path);
  }
  EXPECT_EQ(sorted(onW), (std::vector<std::wstring>{L"W:\\keep\\k1.txt", L"W:\\keep\\k2.txt"}))
      << "the vanished folder gives nothing, and the build goes on";
  EXPECT_EQ(programProblems(), "");

  ASSERT_TRUE(buildIndex(shell.window()));
  EXPECT_STREQ(statusText, L"索引建立完成，共 2 条记录");
  EXPECT_EQ(sorted(indexedPaths()), (std::vector<std::wstring>{L"W:\\keep\\k1.txt", L"W:\\keep\\k2.txt"}));
  EXPECT_EQ(programProblems(), "");
}

}  // namespace
