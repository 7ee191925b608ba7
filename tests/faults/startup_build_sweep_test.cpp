// The allocation-failure sweep of start-up, of a full index build of D: (sweep_setup.sh:
// 20006 files) and of a rebuild, in the real window.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ids.h"
#include "app/shared_state.h"
#include "app/status_line.h"
#include "drives/drive_table.h"
#include "search/search_query.h"
#include "tests/faults/allocation_sweep.h"
#include "tests/faults/program_state.h"
#include "tests/support/wide_text.h"

namespace {

const wchar_t* const READING = L"（读取中...）";
const wchar_t* const BEFORE = L"—";

// The window starts whichever allocation fails: the result buffer (then no buffer, and a
// search grows one) or a block of the drive information pass (which then ends early).
class StartUp : public SweepScenario {
 public:
  bool stepIsStartUp() const override { return true; }
  void act(ShellSession&, const SweepStep&) override { EXPECT_TRUE(waitForDriveInfoPass()); }
  void noteClean(ShellSession&) override {
    EXPECT_EQ(resultCapacity, 500000u);
    EXPECT_EQ(pendingLabels(), 0);
  }
  std::string check(ShellSession&, const SweepStep&) override {
    EXPECT_EQ(resultCapacity, resultEntries ? 500000u : 0u);
    // The pass fills the labels in table order and stops at the block it cannot have.
    const int pending = pendingLabels();
    for (int n = 0; n < driveTable.driveCount; n++)
      EXPECT_EQ(labelOf(n) == READING, n >= driveTable.driveCount - pending) << "label of drive " << n;
    if (!resultEntries) {
      EXPECT_EQ(pending, 0) << "one allocation failed, and it was the result buffer";
      return "no result buffer";
    }
    EXPECT_GT(pending, 0) << "one allocation failed, and it was a drive's block";
    return "drive pass ended at drive " + std::to_string(driveTable.driveCount - pending);
  }

 private:
  static std::wstring labelOf(int n) { return windowText(driveTable.drives[n].infoLabel); }
  static int pendingLabels() {
    int pending = 0;
    for (int n = 0; n < driveTable.driveCount; n++) pending += labelOf(n) == READING;
    return pending;
  }
};

TEST(AllocationSweep, StartUp) {
  StartUp scenario;
  runAllocationSweep("start-up", scenario,
                     {"no result buffer", "drive pass ended at drive 0", "drive pass ended at drive 1"});
}

// A build of D: alone. A failed staging buffer costs one file, a failed reservation or
// commit of the store's arrays the batch it was for (the first batch, or the remainder, for
// which the path pool commits more), one of the end bits of the names nothing; trimming
// allocates nothing. Without its drive list no build runs.
// A rebuild fills the other store with the staging buffers of the first build and swaps;
// without its drive list the first build's index stays.
class Build : public SweepScenario {
 public:
  Build(bool rebuild, int32_t walkers) : rebuild_(rebuild), walkers_(walkers) {}
  int32_t walkers() const override { return walkers_; }
  void prepare(ShellSession& shell) override {
    tickOnly({L'D'});
    if (rebuild_) {
      ASSERT_TRUE(buildIndex(shell.window()));
      built_ = activeStore;
    }
    setStatus(BEFORE);
  }
  void act(ShellSession& shell, const SweepStep&) override {
    const HANDLE before = indexThread;
    pressButton(ID_REBUILD_INDEX);
    started_ = indexThread != before;
    if (started_) {
      EXPECT_TRUE(waitForIndexDone(shell.window())) << narrow(statusText);
    }
  }
  void noteClean(ShellSession& shell) override {
    ASSERT_TRUE(started_);
    clean_ = indexedPaths();
    EXPECT_EQ(clean_.size(), 20006u);
    EXPECT_STREQ(statusText, L"索引建立完成，共 20006 条记录");
    EXPECT_EQ(windowText(shell.control(ID_INDEX_STATUS)), L"索引状态：已建立，共 20006 条记录");
    EXPECT_TRUE(!rebuild_ || activeStore != built_) << "the rebuild filled the other store";
  }
  std::string check(ShellSession& shell, const SweepStep&) override {
    const std::wstring label = windowText(shell.control(ID_INDEX_STATUS));
    const std::vector<std::wstring> got = indexedPaths();
    EXPECT_EQ(indexBusy, 0);
    EXPECT_EQ(buildingStore, nullptr);
    if (!started_) {
      EXPECT_STREQ(statusText, BEFORE) << "nothing is reported";
      if (!rebuild_) {
        EXPECT_EQ(label, L"索引状态：未建立");
        EXPECT_TRUE(got.empty());
        return "no build started";
      }
      EXPECT_EQ(label, L"索引状态：已建立，共 20006 条记录");
      EXPECT_EQ(activeStore, built_);
      EXPECT_EQ(got, clean_) << "the index of the first build stays";
      return "no build started";
    }
    const std::wstring count = std::to_wstring(got.size());
    EXPECT_EQ(std::wstring(statusText), L"索引建立完成，共 " + count + L" 条记录");
    // A walk that lost the whole drive leaves an empty index, which the label calls unbuilt.
    EXPECT_EQ(label, got.empty() ? std::wstring(L"索引状态：未建立") : L"索引状态：已建立，共 " + count + L" 条记录");
    EXPECT_TRUE(!rebuild_ || activeStore != built_) << "the rebuilt store is active";
    const std::string lost = lostPart(clean_, got);
    EXPECT_NE(lost, "") << got.size() << " of " << clean_.size() << " files, not a file or a batch less";
    return lost;
  }

 private:
  bool rebuild_;
  int32_t walkers_;
  bool started_ = false;
  const IndexStore* built_ = nullptr;
  std::vector<std::wstring> clean_;
};

// Call by call: the drive list; the four staging buffers; for batch 0 the reservation and
// the first commit of each of the store's four arrays, then of the search's summary of its
// names; the path pool's next commit for batch 2, the remainder. Trimming allocates nothing.
const std::vector<std::string> BUILD_ON_ONE_WALKER = {
    "no build started", "one file skipped", "one file skipped", "one file skipped", "one file skipped",
    "batch 0 dropped",  "batch 0 dropped",  "batch 0 dropped",  "batch 0 dropped",  "batch 0 dropped",
    "batch 0 dropped",  "batch 0 dropped",  "batch 0 dropped",  "nothing lost",     "nothing lost",
    "batch 2 dropped"};

TEST(AllocationSweep, FullIndexBuild) {
  Build scenario(/*rebuild=*/false, /*walkers=*/1);
  runAllocationSweep("full index build", scenario, ExactOutcomes{BUILD_ON_ONE_WALKER, ""});
}

// As the build, but that the staging buffers of the first build are there already.
TEST(AllocationSweep, Rebuild) {
  Build scenario(/*rebuild=*/true, /*walkers=*/1);
  runAllocationSweep("rebuild", scenario,
                     ExactOutcomes{{"no build started", "batch 0 dropped", "batch 0 dropped", "batch 0 dropped",
                                    "batch 0 dropped", "batch 0 dropped", "batch 0 dropped", "batch 0 dropped",
                                    "batch 0 dropped", "nothing lost", "nothing lost", "batch 2 dropped"},
                                   ""});
}

// On four walkers a failure costs what it costs on one. The pool's own calls (its heap, its
// root table, the root's folder and the queue) follow the drive list in the main stream, and
// without any of them the builder walks alone; a folder the walkers cannot list for want of
// memory is walked by the builder itself, so a failed listing loses nothing.
TEST(AllocationSweep, FullIndexBuildOnFourWalkers) {
  Build scenario(/*rebuild=*/false, /*walkers=*/4);
  runAllocationSweep("full index build on four walkers", scenario,
                     ExactOutcomes{withThePoolsCalls(BUILD_ON_ONE_WALKER, "nothing lost"), "nothing lost"});
}

}  // namespace
