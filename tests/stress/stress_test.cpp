// The whole program in the real window under a seeded random mix of what a user does:
// typing and searching, clearing, rebuilding the index, ticking drives, scans of many
// roots and bounds, marking rows into the to-do list and removing them again, switching
// tabs and scrolling, now and then with an allocation made to fail, while builds, scans
// and searches run. After every step the driver checks what the locks promise and what
// the user is shown: every result row is a file that the text the driver typed finds on
// the drives it ticked, a result set installed while the index stood still holds every
// such file, the rows of a scan under which nothing moved are exactly the files the
// model expects, in order, a removal leaves exactly the rows not chosen, and each to-do
// item shows its row, new ones with an empty check box. Once in a run a search goes past
// the 500,000-result cap. A closing round then lets the work under way end and finishes a
// build, a scan, a search and a marking, so that a run in which none of them ever gets
// anywhere fails; and the window is closed with work under way again.
// D: holds 100,000 files of sizes from 0 to 50,688 bytes, E: a few hundred of many sizes
// (stress_setup.sh).
//
// TAMLO_STRESS_SEED replays a run: every step draws the same number of values before it
// looks at the window, so the same seed makes the same steps, and each step is printed
// with what it did. Every failure names the seed. TAMLO_STRESS_STEPS and
// TAMLO_STRESS_SECONDS bound the run. The figures of the run (steps, seed, what got done,
// the longest hold of indexLock by kind of holder) are printed and written to
// R:\stress-figures.txt, which is stress/stress-figures.txt in the build tree.
//
// The parts: stress_model (what is asked and what answers it), stress_checks (the
// tracker and the checks), stress_driver (the steps), stress_closing (the closing round).
#include <windows.h>

#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/ids.h"
#include "app/locks.h"
#include "app/memory.h"
#include "app/shared_state.h"
#include "tests/stress/stress_closing.h"
#include "tests/support/dialog_answerer.h"
#include "tests/support/shell_session.h"
#include "tests/support/wide_text.h"
#include "todo/todo_rows.h"

namespace {

using namespace stress;

constexpr wchar_t FIGURES_PATH[] = L"R:\\stress-figures.txt";
constexpr uint32_t DEFAULT_STEPS = 1000;
constexpr uint32_t DEFAULT_SECONDS = 60;
// Fewer steps than this in the time the run had means the steps wait on something. A run
// makes 800 to 1,000 steps in 60 s on an idle machine and 600 or more on a loaded one
// (beside the whole suite, or the benchmarks); a step that waited a fifth of a second on
// each of its messages would leave it below 300.
constexpr uint32_t LEAST_STEPS_PER_SECOND = 5;

uint32_t environmentNumber(const wchar_t* name, uint32_t fallback) {
  wchar_t text[32] = L"";
  const DWORD length = GetEnvironmentVariableW(name, text, ARRAYSIZE(text));
  if (length == 0 || length >= ARRAYSIZE(text)) return fallback;
  wchar_t* end = nullptr;
  const unsigned long value = wcstoul(text, &end, 10);
  return end != text && *end == 0 ? (uint32_t)value : fallback;
}

// The figures of a run, in one line that a reader of the output can find.
std::string figuresLine(uint32_t seed, int steps, DWORD steppedMs, const IndexLockStats& stats,
                        const Tracker& tracker, DWORD closeMs) {
  std::string line = "[stress figures] seed " + std::to_string(seed) + ", " + std::to_string(steps) +
                     " steps in " + std::to_string(steppedMs) + " ms; builds ended " +
                     std::to_string(tracker.buildsEnded) + ", completed " +
                     std::to_string(tracker.buildsCompleted) + "; scans done " +
                     std::to_string(tracker.scansDone) + ", with rows " + std::to_string(tracker.scansWithRows) +
                     ", checked whole " + std::to_string(tracker.wholeScans) + "; removals checked " +
                     std::to_string(tracker.removalsChecked) + (tracker.capReached ? "; cap reached" : "") +
                     "; result sets installed " + std::to_string(tracker.resultsInstalled) + ", checked whole " +
                     std::to_string(tracker.wholeResultSets) + ", dropped " + std::to_string(tracker.resultsDropped) +
                     "; new to-do items checked " + std::to_string(tracker.newTodoItems) +
                     "; largest lists checked: " + std::to_string(tracker.mostResults) + " results, " +
                     std::to_string(tracker.mostScanRows) + " scan rows, " + std::to_string(tracker.mostTodoRows) +
                     " to-do rows; longest hold of indexLock (holds):";
  for (int kind = 0; kind < (int)LockHolder::Count; kind++) {
    uint64_t holds = stats.holds[kind];
    // The checks' own row fetches are the driver's, not the window's.
    if (kind == (int)LockHolder::Window) holds -= tracker.checkerHolds;
    line += std::string(kind ? ", " : " ") + lockHolderName((LockHolder)kind) + " " +
            std::to_string(stats.longestHoldUs[kind]) + " us (" + std::to_string(holds) + ")";
  }
  return line + "; close " + std::to_string(closeMs) + " ms";
}

void writeFigures(const std::string& line) {
  printf("%s\n", line.c_str());
  fflush(stdout);
  HANDLE file = CreateFileW(FIGURES_PATH, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << "cannot write " << narrow(FIGURES_PATH);
  const std::string text = line + "\n";
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, text.data(), (DWORD)text.size(), &written, nullptr));
  CloseHandle(file);
}

TEST(Stress, RandomUseWhileWorkersRunKeepsEveryPromiseOfTheLocks) {
  const uint32_t seed =
      environmentNumber(L"TAMLO_STRESS_SEED", GetTickCount() ^ (GetCurrentProcessId() << 16));
  const uint32_t steps = environmentNumber(L"TAMLO_STRESS_STEPS", DEFAULT_STEPS);
  const DWORD budgetMs = environmentNumber(L"TAMLO_STRESS_SECONDS", DEFAULT_SECONDS) * 1000;
  SCOPED_TRACE("seed " + std::to_string(seed) + " (TAMLO_STRESS_SEED=" + std::to_string(seed) + " repeats its steps)");
  printf("stress run with seed %u\n", seed);
  fflush(stdout);

  const long liveBefore = memLiveBlocks();
  Driver driver(seed);
  Tracker& tracker = driver.tracker;
  uint32_t stepsRun = 0;
  DWORD steppedMs = 0;
  IndexLockStats stats{};
  DWORD closeMs = 0;
  {
    ShellSession shell;
    ASSERT_TRUE(shell.started());
    DialogAnswerer dialogs({});
    // C: is Wine's own and R: receives the figures; the run starts with D: and E: ticked,
    // and its steps tick and untick every drive.
    ASSERT_TRUE(driveBox(L'D') && driveBox(L'E'));
    driver.tickDataDrives();
    std::vector<DiskFile> disk = listDrive(L"D:");
    const std::vector<DiskFile> e = listDrive(L"E:");
    disk.insert(disk.end(), e.begin(), e.end());
    ASSERT_GT(disk.size(), 100000u) << "the drives of stress_setup.sh";
    tracker.disk = &disk;
    tracker.firstIndexGeneration = indexGeneration;
    tracker.builder = indexThread;
    resetIndexLockStats();
    resetWorkerCounts();
    driver.click(ID_REBUILD_INDEX);

    const DWORD start = GetTickCount();
    while (stepsRun < steps && GetTickCount() - start < budgetMs) {
      const std::string done = driver.step();
      stepsRun++;
      printf("step %u: %s\n", stepsRun, done.c_str());
      const std::string broken = checkInvariants(tracker, dialogs);
      if (!broken.empty()) {
        ADD_FAILURE() << "after step " << stepsRun << " (" << done << "): " << broken;
        break;
      }
    }
    steppedMs = GetTickCount() - start;
    fflush(stdout);
    if (!HasFailure()) {
      const std::string broken = closingRound(driver, dialogs);
      EXPECT_EQ(broken, "") << "in the closing round";
    }
    stats = indexLockStats();
    EXPECT_LE(mostWorkersAtOnce(LockHolder::IndexBuilder), 1);
    EXPECT_LE(mostWorkersAtOnce(LockHolder::ScanThread), 1);
    // The to-do rows name files that exist: nothing in the run touched them.
    for (uint64_t i = 0; i < todoCount; i++)
      EXPECT_NE(GetFileAttributesW(todoRows[i].path), INVALID_FILE_ATTRIBUTES) << pathOf(todoRows[i]);

    tracker.buildsCompleted = indexGeneration - tracker.firstIndexGeneration;
    EXPECT_GT(tracker.buildsCompleted, 0);
    // Closed with a rebuild, a scan of all of D: and a search under way.
    driver.click(ID_REBUILD_INDEX);
    SetWindowTextW(control(ID_SCAN_DIR), L"D:\\");
    driver.click(ID_SCAN_START);
    driver.setBox(L"file-4");
    driver.click(ID_SEARCH_BUTTON);
    const DWORD closeStart = GetTickCount();
    shell.close();
    closeMs = GetTickCount() - closeStart;
    EXPECT_EQ(shell.exitCode(), 0);
    EXPECT_TRUE(shell.released()) << "a worker outlived its wait: builder 3000, scan 3000, search 1500 ms";
    EXPECT_EQ(workersAtWork(LockHolder::IndexBuilder), 0);
    EXPECT_EQ(workersAtWork(LockHolder::ScanThread), 0);
    EXPECT_TRUE(dialogs.seenSoFar().empty()) << "a dialog box opened";
  }
  EXPECT_EQ(memLiveBlocks(), liveBefore) << "blocks left after the clean exit";
  // A run cut short by a broken promise has said what broke; one that ran its course got
  // somewhere. Steps that each waited on something would leave it with few of them.
  if (!HasFailure()) {
    const uint32_t leastSteps = std::min<uint32_t>(steps, budgetMs / 1000 * LEAST_STEPS_PER_SECOND);
    EXPECT_GE(stepsRun, leastSteps) << "steps in " << steppedMs << " ms";
    EXPECT_GT(tracker.resultsInstalled, 0u);
    // A completeness check that never runs must not pass for one that found nothing wrong.
    EXPECT_GE(tracker.wholeScans, WHOLE_SCANS_LEAST) << "scans compared whole with the files they should find";
    EXPECT_GT(tracker.wholeResultSets, 0u) << "result sets compared whole with the files their query finds";
    EXPECT_GT(tracker.mostResults, 0u);
    EXPECT_GT(tracker.mostScanRows, 0u);
    EXPECT_GT(tracker.mostTodoRows, 0u);
  }
  writeFigures(figuresLine(seed, (int)stepsRun, steppedMs, stats, tracker, closeMs));
}

}  // namespace
