// The allocation-failure sweep of a search over the index of D: (sweep_setup.sh: 20006
// files) and of a scan of D:\tree (20000 files), answered from the index and from disk,
// in the real window.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/controls.h"
#include "app/ids.h"
#include "app/memory.h"
#include "app/shared_state.h"
#include "app/status_line.h"
#include "app/test_hooks.h"
#include "search/search_query.h"
#include "tests/faults/allocation_sweep.h"
#include "tests/faults/program_state.h"
#include "tests/search/search_summary.h"
#include "tests/support/scan_page_driver.h"
#include "tests/support/wide_text.h"

namespace {

const wchar_t* const SEARCHING = L"正在搜索...";
const wchar_t* const BEFORE = L"—";
const wchar_t* const INDEXED = L"索引共 20006 条";

bool searchAnswered() { return wcscmp(statusText, SEARCHING) != 0; }

// Searches for what the box holds with 搜索 and waits for the answer.
void searchAgain() {
  pressButton(ID_SEARCH_BUTTON);
  EXPECT_TRUE(pumpUntil(searchAnswered, 30000));
}

// "a0" names the 10000 files a00000 to a09999 of D:\tree\alpha-files. A failed batch or first
// array skips the query; a failed growth of the matches ends the pass with what it found
// (a growth made ahead of a chunk is tried again inside it); a failed growth of the marks
// leaves the results unmarked. Without the result buffer of the start, the window grows
// one for the results, and when that fails shows an empty result set. On four threads
// the 20006 keys make five slices, and a slice list that cannot grow ends the pass with
// the slices before it.
class Search : public SweepScenario {
 public:
  Search(bool withoutResultBuffer, int32_t threads) : withoutResultBuffer_(withoutResultBuffer), threads_(threads) {}
  void prepare(ShellSession& shell) override {
    testHooks.searchThreads = threads_;
    tickOnly({L'D'});
    ASSERT_TRUE(buildIndex(shell.window()));
    if (withoutResultBuffer_) {
      // As a start whose result buffer could not be allocated leaves it.
      memFree(resultEntries);
      resultEntries = nullptr;
      resultCapacity = 0;
    }
    SetWindowTextW(pageControls[SLOT_SEARCH_BOX], L"a0");
    // Typing starts the debounce timer, whose search would replace the one under test.
    KillTimer(shell.window(), TIMER_SEARCH_DEBOUNCE);
  }
  void act(ShellSession&, const SweepStep& step) override {
    pressButton(ID_SEARCH_BUTTON);
    EXPECT_TRUE(pumpUntil([&] { return searchAnswered() || step.failedAndFreed(); }, 30000)) << narrow(statusText);
  }
  void noteClean(ShellSession&) override {
    clean_ = resultPaths();
    EXPECT_EQ(clean_.size(), 10000u);
    EXPECT_TRUE(isSummary(statusText, 10000, INDEXED)) << narrow(statusText);
  }
  std::string check(ShellSession&, const SweepStep&) override {
    std::string outcome;
    if (!searchAnswered()) {
      EXPECT_EQ(resultCount, 0u);
      outcome = "query skipped";
    } else {
      const std::vector<std::wstring> got = resultPaths();
      EXPECT_TRUE(isSummary(statusText, got.size(), INDEXED)) << narrow(statusText);
      EXPECT_TRUE(isPrefixOf(got, clean_)) << got.size() << " results, not the first of the 10000";
      EXPECT_EQ(marksSet(searchMarks, searchMarksSize, got.size()), 0u) << "a new result set starts unmarked";
      outcome = got.empty()                 ? "empty result set"
                : got.size() < clean_.size() ? "cut short"
                : searchMarks                ? "all found"
                                             : "all found, no marks";
    }
    EXPECT_EQ(programProblems(), "");
    // The worker waits for the next query.
    searchAgain();
    EXPECT_EQ(resultPaths(), clean_);
    return outcome;
  }

 private:
  bool withoutResultBuffer_;
  int32_t threads_;
  std::vector<std::wstring> clean_;
};

TEST(AllocationSweep, Search) {
  Search scenario(/*withoutResultBuffer=*/false, /*threads=*/1);
  runAllocationSweep("search", scenario, {"query skipped", "cut short", "all found, no marks"});
}

TEST(AllocationSweep, SearchWithoutTheResultBufferOfTheStart) {
  Search scenario(/*withoutResultBuffer=*/true, /*threads=*/1);
  runAllocationSweep("search without the result buffer", scenario,
                     {"query skipped", "cut short", "empty result set", "all found, no marks"});
}

TEST(AllocationSweep, SearchOnFourThreads) {
  Search scenario(/*withoutResultBuffer=*/false, /*threads=*/4);
  runAllocationSweep("search on four threads", scenario, {"query skipped", "cut short", "all found, no marks"});
}

TEST(AllocationSweep, SearchOnFourThreadsWithoutTheResultBufferOfTheStart) {
  Search scenario(/*withoutResultBuffer=*/true, /*threads=*/4);
  runAllocationSweep("search on four threads without the result buffer", scenario,
                     {"query skipped", "cut short", "empty result set", "all found, no marks"});
}

// A scan of D:\tree with the form's defaults. Without its request nothing starts; the
// rest depends on the answer.
class Scan : public SweepScenario {
 protected:
  void openScanPage() {
    showTab(PAGE_SCAN);
    fillScanForm(ScanForm{L"D:\\tree"});
    setStatus(BEFORE);
  }
  void act(ShellSession&, const SweepStep&) override {
    pressButton(ID_SCAN_START);
    started_ = !controlEnabled(ID_SCAN_START);
    if (started_) {
      EXPECT_TRUE(waitForScanDone()) << narrow(statusText);
    }
  }
  void noteClean(ShellSession&) override {
    clean_ = scanPaths();
    EXPECT_EQ(clean_.size(), 20000u);
    EXPECT_EQ(std::wstring(statusText), doneText(20000));
  }
  // The outcome of a scan that ran; "no scan" when the request could not be made.
  std::string checkScan(const std::vector<std::wstring>& got, const std::string& outcome) {
    if (!started_) {
      EXPECT_STREQ(statusText, BEFORE) << "nothing is shown";
      EXPECT_EQ(scanRunning, 0);
      EXPECT_FALSE(controlEnabled(ID_SCAN_STOP));
      EXPECT_EQ(rowCount(), 0u);
      return "no scan";
    }
    EXPECT_EQ(std::wstring(statusText), doneText(got.size()));
    EXPECT_EQ(scanListCount(), (LRESULT)got.size());
    EXPECT_EQ(marksSet(scanMarks, scanMarksSize, got.size()), 0u) << "a new scan starts unmarked";
    EXPECT_EQ(programProblems(), "");
    const std::string named = outcome + (got.empty() || scanMarks ? "" : ", no marks");
    // The next scan finds everything again.
    pressButton(ID_SCAN_START);
    EXPECT_TRUE(waitForScanDone());
    EXPECT_EQ(scanPaths(), clean_);
    return named;
  }
  virtual std::wstring doneText(size_t rows) const = 0;

  bool started_ = false;
  std::vector<std::wstring> clean_;
};

// From the index: a failed growth of the rows ends the answer with the rows gathered.
class ScanFromIndex : public Scan {
 public:
  void prepare(ShellSession& shell) override {
    tickOnly({L'D'});
    ASSERT_TRUE(buildIndex(shell.window()));
    openScanPage();
  }
  std::string check(ShellSession&, const SweepStep&) override {
    const std::vector<std::wstring> got = scanPaths();
    EXPECT_TRUE(isPrefixOf(got, clean_)) << got.size() << " rows, not the first of the 20000";
    return checkScan(got, got.size() == clean_.size() ? "all rows" : "cut short at " + std::to_string(got.size()));
  }
  std::wstring doneText(size_t rows) const override {
    return L"扫描完成（复用索引），共 " + std::to_wstring(rows) + L" 个文件";
  }
};

TEST(AllocationSweep, ScanFromTheIndex) {
  ScanFromIndex scenario;
  runAllocationSweep("scan from the index", scenario,
                     {"no scan", "cut short at 0", "cut short at 16384", "all rows, no marks"});
}

// From disk (no index): a failed staging buffer costs one file, a failed growth of the
// rows the batch being flushed.
class ScanFromDisk : public Scan {
 public:
  explicit ScanFromDisk(int32_t walkers) : walkers_(walkers) {}
  int32_t walkers() const override { return walkers_; }
  void prepare(ShellSession&) override { openScanPage(); }
  std::string check(ShellSession&, const SweepStep&) override {
    const std::vector<std::wstring> got = scanPaths();
    const std::string lost = started_ ? lostPart(clean_, got) : "";
    EXPECT_TRUE(!started_ || !lost.empty()) << got.size() << " of 20000 rows, not a file or a batch less";
    return checkScan(got, lost);
  }
  std::wstring doneText(size_t rows) const override { return L"扫描完成，共 " + std::to_wstring(rows) + L" 个文件"; }

 private:
  int32_t walkers_;
};

// Call by call: the request, the staging buffer, the growth of the rows for batch 0 and for
// batch 2, the marks.
const std::vector<std::string> SCAN_FROM_DISK_ON_ONE_WALKER = {
    "no scan", "one file skipped", "batch 0 dropped", "batch 2 dropped", "nothing lost, no marks"};

TEST(AllocationSweep, ScanFromDisk) {
  ScanFromDisk scenario(/*walkers=*/1);
  runAllocationSweep("scan from disk", scenario, ExactOutcomes{SCAN_FROM_DISK_ON_ONE_WALKER, ""});
}

// On four walkers a failure costs what it costs on one. The pool's own calls (its heap, its
// root table, the root's folder and the queue) follow the request in the main stream, and
// without any of them the scan thread walks alone; a folder the walkers cannot list for
// want of memory is walked by the scan thread itself, so a failed listing loses nothing.
TEST(AllocationSweep, ScanFromDiskOnFourWalkers) {
  ScanFromDisk scenario(/*walkers=*/4);
  runAllocationSweep("scan from disk on four walkers", scenario,
                     ExactOutcomes{withThePoolsCalls(SCAN_FROM_DISK_ON_ONE_WALKER, "nothing lost"), "nothing lost"});
}

}  // namespace
