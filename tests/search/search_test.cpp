// The search page in the real window, over an index that the real builder made of the
// 18 files on D:, E: and F: (search_setup.sh); a few cases add in-memory files to it.
#include "search/search.h"

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "app/controls.h"
#include "app/ids.h"
#include "app/memory.h"
#include "app/shared_state.h"
#include "app/status_line.h"
#include "app/test_hooks.h"
#include "drives/drive_table.h"
#include "index/index_store.h"
#include "search/search_match.h"
#include "search/search_slices.h"
#include "search/search_worker.h"
#include "tests/search/search_reference.h"
#include "tests/search/search_summary.h"
#include "tests/support/held_index_lock.h"
#include "tests/support/shell_session.h"
#include "tests/support/wide_text.h"

namespace {

// Drives the search page through its own controls and checks the status line, the list view and
// the shared result arrays. Text set in the box starts a debounce timer, and the timer or the
// button hands the query to the worker thread. The worker posts its batch back as
// WM_APP_SEARCH_RESULTS, and handling that message fills the list and replaces the status. Results
// therefore appear only while the test thread pumps messages, and the waits use the status text as
// their signal. Tests that compare memory blocks or inject allocation failures depend on which
// pass kept a batch before them.
const wchar_t* const D_ABC = L"D:\\abc.txt";
const wchar_t* const D_XABCY = L"D:\\xABCy.doc";
const wchar_t* const D_README = L"D:\\readme_abc";
const wchar_t* const D_DOCS_ABC = L"D:\\Docs\\ABC.txt";
const wchar_t* const D_OLD_DOCS = L"D:\\old docs\\abc\\x.bin";
const wchar_t* const E_ABC = L"E:\\abc_e.txt";
const wchar_t* const E_DOCS = L"E:\\Docs\\abc\\e_docs.txt";
const wchar_t* const F_ABC = L"F:\\abc_f.txt";
const wchar_t* const F_DOCS = L"F:\\docs\\abc\\f.bin";
const wchar_t* const SEARCHING = L"正在搜索...";
const wchar_t* const NO_RESULTS = L"文件搜索: 0 个结果";

std::wstring repeat(wchar_t unit, size_t count) { return std::wstring(count, unit); }

// BM_SETCHECK changes the box without notifying its parent, so no search starts. The tests that
// need the reaction to a user's click send BM_CLICK instead.
void tick(wchar_t letter, bool checked) {
  for (int n = 0; n < driveTable.driveCount; n++)
    if (driveTable.drives[n].letter == letter)
      SendMessageW(driveTable.drives[n].checkBox, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

HWND searchBox() { return pageControls[SLOT_SEARCH_BOX]; }

LRESULT listCount() { return SendMessageW(pageControls[SLOT_SEARCH_LIST], LVM_GETITEMCOUNT, 0, 0); }

// The paths of the rows on show, sorted; false in *inKeyOrder when the entry numbers do
// not rise.
std::vector<std::wstring> shownPaths(bool* inKeyOrder = nullptr) {
  std::vector<std::wstring> paths;
  bool rising = true;
  {
    // The same lock makes a search pass wait, so the store and the results stay put while entry
    // numbers are turned into paths. The inner block releases it before the sorting.
    HeldIndexLock hold;
    for (uint64_t i = 0; i < resultCount; i++) {
      FileRow row;
      // An entry that cannot be read leaves a placeholder, so the comparison fails visibly instead
      // of seeing a shorter list.
      paths.push_back(entryToRow(activeStore, resultEntries[i], &row) ? row.path : L"<no entry>");
      // Equal neighbours count as out of order too, so an entry listed twice is caught.
      if (i > 0 && resultEntries[i] <= resultEntries[i - 1]) rising = false;
    }
  }
  if (inKeyOrder) *inKeyOrder = rising;
  return sorted(std::move(paths));
}

bool statusIs(const wchar_t* text) { return wcscmp(statusText, text) == 0; }

double counterMs() {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return (double)now.QuadPart * 1000.0 / (double)frequency.QuadPart;
}

// Types text and presses 搜索, then waits for the answer to replace "正在搜索...".
void search(const std::wstring& text) {
  SetWindowTextW(searchBox(), text.c_str());
  // Setting the text started the debounce. Left running, its timer would send the same query a
  // second time after the button's.
  KillTimer(mainWindow, TIMER_SEARCH_DEBOUNCE);
  pressButton(ID_SEARCH_BUTTON);
  // The press has already set the status when it returns. A query answered on the spot, such as an
  // empty one, ends this wait at once, while a real pass needs the pumping to deliver its batch.
  EXPECT_TRUE(pumpUntil([] { return !statusIs(SEARCHING); }, 20000)) << "no answer came";
}

// Searches and expects exactly these files, in key order, with the summary over the
// index of `indexed` files.
void expectFound(const std::wstring& typed, const std::vector<std::wstring>& expected, uint64_t indexed = 18) {
  search(typed);
  EXPECT_TRUE(isSummary(statusText, expected.size(), L"索引共 " + std::to_wstring(indexed) + L" 条")) << statusText;
  EXPECT_EQ(listCount(), (LRESULT)expected.size());
  bool inKeyOrder = false;
  // Expected lists are written in whatever order reads best, so both sides are sorted here and the
  // real order is judged by inKeyOrder alone.
  EXPECT_EQ(shownPaths(&inKeyOrder), sorted(expected));
  EXPECT_TRUE(inKeyOrder);
}

bool queued(UINT message) {
  // PM_NOREMOVE leaves the message in the queue, so looking for it does not change whether the
  // window later handles it.
  MSG peeked;
  return PeekMessageW(&peeked, nullptr, message, message, PM_NOREMOVE) != 0;
}

// Builds the index of D:, E: and F: with the rebuild button, C: unticked.
void buildFixtureIndex() {
  tick(L'C', false);
  pressButton(ID_REBUILD_INDEX);
  // A failed ASSERT leaves only this helper. In SetUp it is the last step, and gtest then skips
  // the test body.
  ASSERT_TRUE(pumpUntil([] { return statusIs(L"索引建立完成，共 18 条记录"); }, 60000)) << statusText;
  ASSERT_TRUE(waitForDriveInfoPass());
}

// Each test gets its own window and a freshly built index, so it may untick drives, append files
// or leave marks behind without affecting the next.
class FixtureIndex : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(shell.started());
    buildFixtureIndex();
  }
  // Runs even when a body returned early from a failed ASSERT, so an injected allocation failure
  // cannot reach the shutdown of the shell or the next test.
  void TearDown() override { memClearFailures(); }

  ShellSession shell;
};

// The search shared out to the parameter's threads: one, two, and one per processor (at
// most MAX_SEARCH_THREADS). In the fixture index, passes of two keys a chunk, so that its
// 18 files make nine chunks and up to nine slices.
class SharedSearch : public FixtureIndex, public ::testing::WithParamInterface<int32_t> {
 protected:
  void SetUp() override {
    FixtureIndex::SetUp();
    testHooks.searchThreads = GetParam();
    testHooks.searchChunkKeys = 2;
  }
};

std::string threadsName(const ::testing::TestParamInfo<int32_t>& row) {
  return std::to_string(row.param) + (row.param == 1 ? "Thread" : "Threads");
}

INSTANTIATE_TEST_SUITE_P(Threads, SharedSearch, ::testing::Values(1, 2, searchThreadCount()), threadsName);

struct Case {
  const char* name;
  std::wstring typed;
  std::vector<std::wstring> found;
};

void expectCases(const std::vector<Case>& cases) {
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    expectFound(row.typed, row.found);
  }
}

TEST_P(SharedSearch, FindsNamesAndPathsAsTyped) {
  expectCases({
      {"abc: names only, not a file in a folder named abc", L"abc",
       {D_ABC, D_XABCY, D_README, D_DOCS_ABC, E_ABC, F_ABC}},
      {"capitals fold", L"ABC", {D_ABC, D_XABCY, D_README, D_DOCS_ABC, E_ABC, F_ABC}},
      {"docs\\abc: full paths", L"docs\\abc", {D_DOCS_ABC, D_OLD_DOCS, E_DOCS, F_DOCS}},
      {"DOCS\\ABC", L"DOCS\\ABC", {D_DOCS_ABC, D_OLD_DOCS, E_DOCS, F_DOCS}},
      {"docs/abc: a slash stands for a backslash", L"docs/abc", {D_DOCS_ABC, D_OLD_DOCS, E_DOCS, F_DOCS}},
      {"a drive in the path", L"d:\\docs\\", {D_DOCS_ABC}},
      {"a blank is an ordinary unit", L"new file", {L"D:\\my new file.txt"}},
      {"an asterisk is no wildcard", L"*.txt", {}},
      {"nor is a question mark", L"abc?", {}},
      {"an accented small letter only matches itself", L"café", {L"D:\\Accents\\café.txt"}},
      {"and its capital only itself", L"CAFÉ", {L"D:\\ACCENTS2\\CAFÉ.TXT"}},
      {"Chinese", L"文件", {L"D:\\中文\\文件.txt"}},
      {"Chinese folder", L"中文\\", {L"D:\\中文\\文件.txt", L"D:\\中文\\文档.txt"}},
      {"longer than every name", L"readme_abc_and_more", {}},
  });
}

TEST_P(SharedSearch, ReturnsFilesOfTickedDrivesOnly) {
  search(L"abc");
  // A click on a drive box searches the box again with the new selection.
  ASSERT_EQ(driveTable.drives[3].letter, L'F');
  SendMessageW(driveTable.drives[3].checkBox, BM_CLICK, 0, 0);
  EXPECT_TRUE(pumpUntil([] { return !statusIs(SEARCHING); }, 20000));
  EXPECT_EQ(shownPaths(), sorted({D_ABC, D_XABCY, D_README, D_DOCS_ABC, E_ABC}));

  expectCases({
      {"D and E ticked", L"abc", {D_ABC, D_XABCY, D_README, D_DOCS_ABC, E_ABC}},
      {"path mode", L"docs\\abc", {D_DOCS_ABC, D_OLD_DOCS, E_DOCS}},
      {"F named in the query", L"f:\\", {}},
      {"F named with its folder", L"F:\\docs\\abc", {}},
      {"E named in the query", L"e:\\", {E_ABC, E_DOCS}},
  });
  tick(L'D', false);
  tick(L'E', false);
  expectCases({
      {"no drive ticked searches every drive", L"abc", {D_ABC, D_XABCY, D_README, D_DOCS_ABC, E_ABC, F_ABC}},
  });
}

TEST_F(FixtureIndex, TypingSearchesOncePausedAndAnEmptyBoxEmptiesTheList) {
  SetWindowTextW(searchBox(), L"read");
  SetWindowTextW(searchBox(), L"README");
  EXPECT_FALSE(statusIs(SEARCHING)) << "the debounce waits for the pause";
  // No button was pressed, so this status can only come from the debounce timer.
  ASSERT_TRUE(pumpUntil([] { return statusIs(SEARCHING); }, 20000));
  ASSERT_TRUE(pumpUntil([] { return !statusIs(SEARCHING); }, 20000));
  EXPECT_EQ(shownPaths(), sorted({D_README}));
  EXPECT_EQ(listCount(), 1);

  // An emptied box counts as a new query as well: the number must rise by exactly one although no
  // pass is needed.
  const LONG generation = searchGeneration;
  SetWindowTextW(searchBox(), L"");
  ASSERT_TRUE(pumpUntil([] { return statusIs(NO_RESULTS); }, 20000)) << statusText;
  EXPECT_EQ(listCount(), 0);
  EXPECT_EQ(resultCount, 0u);
  EXPECT_EQ(searchGeneration, generation + 1);

  // 搜索 with an empty box says the same.
  search(L"abc");
  SetWindowTextW(searchBox(), L"");
  KillTimer(mainWindow, TIMER_SEARCH_DEBOUNCE);
  pressButton(ID_SEARCH_BUTTON);
  EXPECT_STREQ(statusText, NO_RESULTS);
  EXPECT_EQ(listCount(), 0);
  EXPECT_EQ(resultCount, 0u);
}

TEST_F(FixtureIndex, ClearEmptiesTheBoxTheListAndTheMarks) {
  search(L"abc");
  ASSERT_EQ(listCount(), 6);
  ASSERT_NE(searchMarks, nullptr);
  // The marks are set straight in the array, one byte a row, so the test depends on no click
  // handling in the list.
  memset(searchMarks, 1, 6);
  pressButton(ID_SEARCH_CLEAR);
  EXPECT_EQ(windowText(searchBox()), L"");
  EXPECT_STREQ(statusText, NO_RESULTS);
  EXPECT_EQ(listCount(), 0);
  EXPECT_EQ(resultCount, 0u);
  for (int i = 0; i < 6; i++) EXPECT_EQ(searchMarks[i], 0) << "mark " << i;
}

// The mark column of every row on show, as the list view asks the window for it.
std::wstring markColumn() {
  HWND list = pageControls[SLOT_SEARCH_LIST];
  std::wstring marks;
  for (LRESULT row = 0; row < listCount(); row++) {
    // Emptied for each row, so a row that gets no text adds nothing instead of repeating the mark
    // before it.
    wchar_t cell[8] = L"";
    LVITEMW item{};
    item.iSubItem = 0;
    item.pszText = cell;
    item.cchTextMax = ARRAYSIZE(cell);
    SendMessageW(list, LVM_GETITEMTEXTW, (WPARAM)row, (LPARAM)&item);
    marks += cell;
  }
  return marks;
}

TEST_F(FixtureIndex, EveryRowReadsUnmarkedAfterANewSearchAClearOrAFinishedBuild) {
  const std::wstring allMarked = L"☑☑☑☑☑☑";
  const std::wstring noneMarked = L"☐☐☐☐☐☐";
  auto markAll = [] { memset(searchMarks, 1, (size_t)searchMarksSize); };
  search(L"abc");
  ASSERT_EQ(listCount(), 6);
  markAll();
  // Shows that the column really reads the array; otherwise the unmarked checks below could pass
  // without any mark ever having been set.
  ASSERT_EQ(markColumn(), allMarked);
  search(L"abc");
  EXPECT_EQ(markColumn(), noneMarked) << "a new search";

  markAll();
  pressButton(ID_SEARCH_CLEAR);
  EXPECT_EQ(listCount(), 0);
  search(L"abc");
  EXPECT_EQ(markColumn(), noneMarked) << "after a clear";

  markAll();
  // The summary on show already says 6 results over 18 files, just what the wait below looks for.
  // Without clearing it the wait would end before the build had begun.
  setStatus(L"");
  pressButton(ID_REBUILD_INDEX);
  ASSERT_TRUE(pumpUntil([] { return isSummary(statusText, 6, L"索引共 18 条"); }, 60000))
      << "the finished build searches the box's text again: " << testing::PrintToString(std::wstring(statusText));
  EXPECT_EQ(markColumn(), noneMarked) << "after a finished build";
}

TEST_P(SharedSearch, CutsAQueryAfter259Units) {
  const std::wstring deep =
      L"D:\\deep\\" + repeat(L'a', 90) + L"\\" + repeat(L'b', 90) + L"\\" + repeat(L'c', 86) + L".txt";
  // Beyond unit 259 the text no longer matches: found only if it was cut there.
  std::wstring typed = deep + L"-and-more";
  for (wchar_t& unit : typed)
    if (unit >= L'a' && unit <= L'z') unit = (wchar_t)(unit - 32);
  expectFound(typed, {deep});
  EnterCriticalSection(&queryLock);
  EXPECT_EQ(searchQuery.queryLength, 259);
  EXPECT_EQ(searchQuery.queryText[258], L'c');
  EXPECT_EQ(searchQuery.queryText[259], 0);
  EXPECT_EQ(searchQuery.queryText[0], L'd');
  EXPECT_EQ(searchQuery.pathMode, 1);
  LeaveCriticalSection(&queryLock);
}

TEST_F(FixtureIndex, AClearDuringAPassLeavesTheListEmpty) {
  search(L"abc");
  // Counted once the first pass has left its batch for reuse. The abandoned pass takes that batch
  // and must put it back, so the number has to come out the same.
  const long live = memLiveBlocks();
  {
    HeldIndexLock hold;
    SetWindowTextW(searchBox(), L"docs\\abc");
    KillTimer(mainWindow, TIMER_SEARCH_DEBOUNCE);
    pressButton(ID_SEARCH_BUTTON);
    // The worker took the batch the first pass left, and waits for the lock.
    EXPECT_TRUE(pumpUntil([] { return spareMatches == nullptr; }, 20000));
    // The clear arrives while the pass is stuck at the lock. Once the lock is free, the pass has
    // to notice that its query is outdated.
    pressButton(ID_SEARCH_CLEAR);
  }
  EXPECT_TRUE(pumpUntil([] { return spareMatches != nullptr; }, 20000)) << "the worker kept its batch";
  EXPECT_EQ(memLiveBlocks(), live);
  EXPECT_FALSE(queued(WM_APP_SEARCH_RESULTS)) << "and posted nothing";
  EXPECT_STREQ(statusText, NO_RESULTS);
  EXPECT_EQ(listCount(), 0);
  EXPECT_EQ(resultCount, 0u);
}

TEST_F(FixtureIndex, AStaleBatchIsKeptNotShown) {
  // Counted before any search in this window. The three blocks expected at the end are the marks
  // array, one batch and that batch's array of numbers.
  const long live = memLiveBlocks();
  SetWindowTextW(searchBox(), L"abc");
  KillTimer(mainWindow, TIMER_SEARCH_DEBOUNCE);
  pressButton(ID_SEARCH_BUTTON);
  // This wait must not dispatch messages: the finished batch has to stay in the queue until a
  // newer query exists.
  ASSERT_TRUE(pollUntil([] { return queued(WM_APP_SEARCH_RESULTS); }, 20000));

  // A newer query, whose pass waits for the lock while the old batch is handled.
  {
    HeldIndexLock hold;
    SetWindowTextW(searchBox(), L"docs\\abc");
    KillTimer(mainWindow, TIMER_SEARCH_DEBOUNCE);
    pressButton(ID_SEARCH_BUTTON);
    // Pumping now handles the batch of "abc" while the newer pass cannot finish, so whatever the
    // list shows would come from the old batch.
    EXPECT_TRUE(pumpUntil([] { return !queued(WM_APP_SEARCH_RESULTS); }, 20000));
    EXPECT_STREQ(statusText, SEARCHING);
    EXPECT_EQ(listCount(), 0) << "the six matches of abc are not shown";
    EXPECT_EQ(resultCount, 0u);
  }

  EXPECT_TRUE(pumpUntil([] { return !statusIs(SEARCHING); }, 20000));
  EXPECT_EQ(shownPaths(), sorted({D_DOCS_ABC, D_OLD_DOCS, E_DOCS, F_DOCS}));
  // Whether the newer pass made a batch or took the stale one once it was kept, one
  // batch of the two is left.
  EXPECT_NE(spareMatches, nullptr);
  EXPECT_EQ(memLiveBlocks(), live + 3) << "the marks array and the batch kept for the next pass stay";
}

TEST_F(FixtureIndex, AFailedBatchOrFirstArraySkipsTheQuery) {
  search(L"abc");
  struct Row {
    const char* name;
    size_t failingBytes;
    long calls;  // allocations the worker tries before it gives up
  } const rows[] = {
      {"the batch", sizeof(SearchResultBatch), 1},
      {"its first array of 2048 numbers", 2048 * sizeof(uint32_t), 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(driveInfoRunning, 0);
    // A pass makes its own batch only where none was kept.
    releaseSpareMatches();
    // Both counters are needed to tell that the worker gave up. The live count alone already
    // matches before the worker starts, and the call count alone may be reached before the batch
    // is freed. In the second row the batch is made, its array fails, and the batch has to go
    // again.
    const long live = memLiveBlocks();
    const long calls = memCallCount();
    const LRESULT shown = listCount();
    memFailSize(row.failingBytes);
    // search() cannot be used here: it waits for the status to change, and a skipped query leaves
    // it as it is.
    SetWindowTextW(searchBox(), L"docs\\abc");
    KillTimer(mainWindow, TIMER_SEARCH_DEBOUNCE);
    pressButton(ID_SEARCH_BUTTON);
    // The worker gave up, and freed what it had, once every block it made is gone again.
    EXPECT_TRUE(pumpUntil([&] { return memCallCount() >= calls + row.calls && memLiveBlocks() == live; }, 20000))
        << memLiveBlocks() - live << " blocks more than before";
    memClearFailures();
    EXPECT_FALSE(queued(WM_APP_SEARCH_RESULTS));
    EXPECT_STREQ(statusText, SEARCHING) << "nothing reports the skipped query";
    EXPECT_EQ(listCount(), shown) << "the last results stay";
    // The worker is waiting for the next query.
    expectFound(L"new file", {L"D:\\my new file.txt"});
  }
}

std::vector<std::wstring> numberedFiles(const wchar_t* folder, int count) {
  std::vector<std::wstring> paths;
  for (int i = 0; i < count; i++) {
    wchar_t number[8];
    swprintf(number, ARRAYSIZE(number), L"%04d", i);
    paths.push_back(std::wstring(folder) + L"\\item" + number + L".dat");
  }
  return paths;
}

TEST_P(SharedSearch, AFailedGrowthOfTheMatchesShowsWhatWasFound) {
  fillStore(activeStore, numberedFiles(L"D:\\many", 5000));
  memFailSize(4096 * sizeof(uint32_t));
  search(L"item");
  memClearFailures();
  EXPECT_TRUE(isSummary(statusText, 2048, L"索引共 5018 条")) << statusText;
  EXPECT_EQ(listCount(), 2048);
  {
    HeldIndexLock hold;
    ASSERT_EQ(resultCount, 2048u);
    EXPECT_EQ(resultEntries[0], 18u) << "the first matches in key order";
    EXPECT_EQ(resultEntries[2047], 2065u);
  }

  search(L"item");
  EXPECT_TRUE(isSummary(statusText, 5000, L"索引共 5018 条")) << statusText;
}

TEST_F(FixtureIndex, AFailedGrowthOfTheMarksKeepsTheArrayWithNoRowMarked) {
  // The first marks array has 1024 bytes, one for each mark, even for six results.
  memFailSize(1024);
  search(L"abc");
  memClearFailures();
  EXPECT_EQ(listCount(), 6) << "the results are shown without marks";
  EXPECT_EQ(searchMarks, nullptr);
  EXPECT_EQ(searchMarksSize, 0u);

  search(L"abc");
  ASSERT_NE(searchMarks, nullptr);
  EXPECT_EQ(searchMarksSize, 1024u);
  // 1500 results no longer fit 1024 marks, so the next search asks for 2048 bytes, the size
  // refused below.
  fillStore(activeStore, numberedFiles(L"D:\\many", 1500));
  uint8_t* const marks = searchMarks;
  memset(marks, 1, 6);
  // Regression: the marks of the six abc rows used to stay, marking the first six files
  // of the new results.
  memFailSize(2048);
  search(L"item");
  memClearFailures();
  EXPECT_TRUE(isSummary(statusText, 1500, L"索引共 1518 条")) << statusText;
  EXPECT_EQ(listCount(), 1500);
  EXPECT_EQ(searchMarks, marks);
  EXPECT_EQ(searchMarksSize, 1024u);
  for (int i = 0; i < 1024; i++) ASSERT_EQ(searchMarks[i], 0) << "mark " << i;

  // Marks set before a growth that succeeds must not be carried over, and the added half has to
  // start at zero too.
  memset(searchMarks, 1, 6);
  search(L"item");
  EXPECT_EQ(searchMarksSize, 2048u);
  for (int i = 0; i < 2048; i++) ASSERT_EQ(searchMarks[i], 0) << "mark " << i;
}

// Passes the worker began, counted at the end of their first chunk (the fixture index
// fits in one); while holdEvent is set up, the first pass waits there for it.
std::atomic<int> passes{0};
HANDLE holdEvent;

void countPass(uint64_t nextKey) {
  if (nextKey > SEARCH_CHUNK_KEYS) return;
  // Runs on the worker thread, hence the atomic counter. Only the first pass waits, and the time
  // limit keeps a failed test from blocking the worker for good.
  if (++passes == 1 && holdEvent) WaitForSingleObject(holdEvent, 30000);
}

class CountedPasses : public FixtureIndex {
 protected:
  void SetUp() override {
    FixtureIndex::SetUp();
    passes = 0;
    testHooks.searchChunkDone = countPass;
  }
  void TearDown() override {
    if (holdEvent) SetEvent(holdEvent);
    // The worker may still be in the hook; it returns once released.
    pumpUntil([] { return !statusIs(SEARCHING); }, 20000);
    testHooks.searchChunkDone = nullptr;
    if (holdEvent) CloseHandle(holdEvent);
    holdEvent = nullptr;
    FixtureIndex::TearDown();
  }
};

// Keys typed 50 ms apart, the window's messages handled in between, postpone the search
// again and again: the one pass comes 150 ms after the last key, not 150 ms after the
// first. A burst in which the machine kept the test from a key for 130 ms or more, so
// that the debounce could rightly run out, proves nothing and is typed again.
TEST_F(CountedPasses, ABurstOfKeystrokesRunsOnePassOncePausedForTheDebounce) {
  constexpr double GAP_MS = 50, INCONCLUSIVE_GAP_MS = 130;
  const wchar_t* const keys[] = {L"r", L"re", L"rea", L"read", L"readm", L"README"};
  for (int attempt = 0; attempt < 10; attempt++) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    passes = 0;
    const LONG generation = searchGeneration;
    double lastKey = 0, longestGap = 0;
    bool early = false;
    for (const wchar_t* typed : keys) {
      const double now = counterMs();
      if (lastKey) longestGap = std::max(longestGap, now - lastKey);
      early = early || searchGeneration != generation;
      SetWindowTextW(searchBox(), typed);
      lastKey = counterMs();
      if (typed != keys[ARRAYSIZE(keys) - 1]) pumpUntil([] { return false; }, (DWORD)GAP_MS);
    }
    if (longestGap >= INCONCLUSIVE_GAP_MS) {
      // Past the last key's debounce, and its pass answered.
      pumpUntil([] { return false; }, 500);
      ASSERT_TRUE(pumpUntil([] { return !statusIs(SEARCHING); }, 20000));
      continue;
    }
    EXPECT_FALSE(early) << "a query ran while keys came " << GAP_MS << " ms apart";
    ASSERT_TRUE(pumpUntil([generation] { return searchGeneration != generation; }, 20000));
    const double afterLastKey = counterMs() - lastKey;
    // The timer's period may be rounded to the system's tick of up to 16 ms.
    EXPECT_GE(afterLastKey, 150.0 - 16) << "the query came before the pause was over";
    EXPECT_LE(afterLastKey, 150.0 + 2000) << "the query came long after the pause";
    ASSERT_TRUE(pumpUntil([] { return !statusIs(SEARCHING); }, 20000));
    pumpFor(500);
    EXPECT_EQ(passes, 1);
    EXPECT_EQ(searchGeneration, generation + 1) << "one query for the burst";
    EXPECT_EQ(shownPaths(), sorted({D_README}));
    return;
  }
  FAIL() << "every burst was held up for " << INCONCLUSIVE_GAP_MS << " ms or more between two keys";
}

TEST_F(CountedPasses, RequestsMadeWhileTheWorkerIsBusyCollapseIntoOnePassOfTheNewest) {
  // Manual reset keeps the event signalled once set, so the second SetEvent in TearDown does no
  // harm.
  holdEvent = CreateEventW(nullptr, /*manualReset=*/TRUE, /*initialState=*/FALSE, nullptr);
  SetWindowTextW(searchBox(), L"abc");
  KillTimer(mainWindow, TIMER_SEARCH_DEBOUNCE);
  pressButton(ID_SEARCH_BUTTON);
  ASSERT_TRUE(pumpUntil([] { return passes == 1; }, 20000)) << "the first pass did not start";
  // The worker is held inside its pass: three more requests find it busy.
  for (const wchar_t* typed : {L"readme", L"xabcy", L"docs\\abc"}) {
    SetWindowTextW(searchBox(), typed);
    KillTimer(mainWindow, TIMER_SEARCH_DEBOUNCE);
    pressButton(ID_SEARCH_BUTTON);
  }
  SetEvent(holdEvent);
  ASSERT_TRUE(pumpUntil([] { return !statusIs(SEARCHING); }, 20000));
  pumpFor(500);
  // One pass for "abc" and one for "docs\abc"; "readme" and "xabcy" were replaced before the
  // worker could take them.
  EXPECT_EQ(passes, 2) << "the three requests ran as one pass";
  EXPECT_EQ(shownPaths(), sorted({D_DOCS_ABC, D_OLD_DOCS, E_DOCS, F_DOCS})) << "of the newest query";
}

std::atomic<int> slowChunks{0};
double slowChunkMs;  // the hook's own time, written by the worker before the batch is posted

void slowChunk(uint64_t) {
  const double start = counterMs();
  Sleep(23);
  slowChunkMs += counterMs() - start;
  slowChunks++;
}

// "耗时 N ms" of the status line is the pass's own time in whole milliseconds: no less than
// a chunk made slow on purpose took, no more than the test saw from the click to the
// answer.
TEST_F(FixtureIndex, TheSummaryShowsTheMillisecondsThePassTook) {
  struct HookReset {
    ~HookReset() { testHooks.searchChunkDone = nullptr; }
  } reset;
  testHooks.searchChunkDone = slowChunk;
  for (int round = 0; round < 4; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    slowChunkMs = 0;
    slowChunks = 0;
    SetWindowTextW(searchBox(), L"abc");
    KillTimer(mainWindow, TIMER_SEARCH_DEBOUNCE);
    const double start = counterMs();
    pressButton(ID_SEARCH_BUTTON);
    ASSERT_TRUE(pumpUntil([] { return !statusIs(SEARCHING); }, 20000)) << "no answer came";
    const double testMs = counterMs() - start;
    ASSERT_EQ(slowChunks, 1) << "the fixture index fits in one chunk";
    ASSERT_TRUE(isSummary(statusText, 6, L"索引共 18 条")) << statusText;
    const std::wstring text = statusText;
    const size_t at = text.find(L"耗时 ") + 3;
    const unsigned shown = (unsigned)std::stoul(text.substr(at, text.find(L" ms", at) - at));
    EXPECT_GE(shown, (unsigned)slowChunkMs) << "the slow chunk alone took " << slowChunkMs << " ms";
    EXPECT_LE(shown, (unsigned)testMs + 1) << "the test measured " << testMs << " ms";
  }
}

TEST_F(FixtureIndex, ADriveClickOnAnotherPageDoesNotSearch) {
  search(L"abc");
  ASSERT_EQ(driveTable.drives[3].letter, L'F');
  HWND tabs = shell.control(ID_TABS);
  for (int page : {PAGE_SCAN, PAGE_TODO, PAGE_ABOUT}) {
    SCOPED_TRACE(page);
    // TabCtrl_SetCurSel does not notify the window, so showTab has to be called as well.
    TabCtrl_SetCurSel(tabs, page);
    showTab(page);
    const LONG generation = searchGeneration;
    // A text no search writes: if it is still there after the click, no request touched the
    // status.
    setStatus(L"另一页");
    SendMessageW(driveTable.drives[3].checkBox, BM_CLICK, 0, 0);
    pumpFor(300);
    EXPECT_EQ(searchGeneration, generation);
    EXPECT_STREQ(statusText, L"另一页");
    EXPECT_EQ(shownPaths(), sorted({D_ABC, D_XABCY, D_README, D_DOCS_ABC, E_ABC, F_ABC})) << "the results stay";
  }
}

TEST(SearchResultArray, GrowsToTheResultsWhenItWasNotAllocatedAtStart) {
  // Refuses the array of 500000 four-byte results made at start. It has to be set before the shell
  // exists, which is why this test does not use the fixture.
  memFailSize(2000000);
  ShellSession shell;
  memClearFailures();
  ASSERT_TRUE(shell.started());
  EXPECT_EQ(resultEntries, nullptr);
  EXPECT_EQ(resultCapacity, 0u);
  buildFixtureIndex();

  expectFound(L"readme", {D_README});
  EXPECT_EQ(resultCapacity, 1u) << "exactly the results";
  tick(L'F', false);
  // Without F: there are five matches, so the array must grow from one number to five, and that
  // allocation is refused. The results are then empty, but the old capacity of one stays.
  memFailSize(5 * sizeof(uint32_t));
  search(L"abc");
  memClearFailures();
  EXPECT_TRUE(isSummary(statusText, 0, L"索引共 18 条")) << statusText;
  EXPECT_EQ(listCount(), 0);
  EXPECT_EQ(resultCount, 0u);
  EXPECT_EQ(resultCapacity, 1u);

  expectFound(L"abc", {D_ABC, D_XABCY, D_README, D_DOCS_ABC, E_ABC});
  EXPECT_EQ(resultCapacity, 5u);
}

TEST(SearchWithoutIndex, SaysSoUnlessABuildRuns) {
  ShellSession shell;
  ASSERT_TRUE(shell.started());
  const LONG generation = searchGeneration;
  search(L"abc");
  EXPECT_STREQ(statusText, L"尚无索引");
  EXPECT_EQ(listCount(), 0);
  EXPECT_EQ(searchGeneration, generation + 1);

  // A build that has indexed nothing yet: the query goes ahead.
  InterlockedExchange(&indexBusy, 1);
  search(L"abc");
  InterlockedExchange(&indexBusy, 0);
  EXPECT_TRUE(isSummary(statusText, 0, L"索引构建中 0 条")) << statusText;
}

class ManyMatches : public ::testing::TestWithParam<int32_t> {};

INSTANTIATE_TEST_SUITE_P(Threads, ManyMatches, ::testing::Values(1, 2, searchThreadCount()), threadsName);

// The cap keeps the first 500000 in key order, however many slices found them.
TEST_P(ManyMatches, StopAtHalfAMillion) {
  ShellSession shell;
  ASSERT_TRUE(shell.started());
  testHooks.searchThreads = GetParam();
  std::vector<std::wstring> paths;
  paths.reserve(600000);
  for (int i = 0; i < 600000; i++) paths.push_back(L"D:\\bulk\\item" + std::to_wstring(i) + L".dat");
  fillStore(activeStore, paths);
  ASSERT_EQ(activeStore->keyCount, 600000u);
  search(L"item");
  EXPECT_TRUE(isSummary(statusText, 500000, L"索引共 600000 条")) << statusText;
  EXPECT_EQ(listCount(), 500000);
  bool firstInKeyOrder = true;
  {
    HeldIndexLock hold;
    ASSERT_EQ(resultCount, 500000u);
    for (uint32_t i = 0; i < 500000; i++) firstInKeyOrder = firstInKeyOrder && resultEntries[i] == i;
  }
  EXPECT_TRUE(firstInKeyOrder) << "the first 500000 keys, in order";
}

}  // namespace
