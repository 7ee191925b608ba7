#include "tests/faults/allocation_sweep.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <optional>

#include "app/memory.h"
#include "app/status_line.h"
#include "app/test_hooks.h"
#include "tests/faults/program_state.h"

bool SweepStep::failedAndFreed() const {
  return failing > 0 && memCallCount() >= callsBefore + failing && memLiveBlocks() == liveBefore;
}

namespace {

// The allocation calls of each sweep's clean step, as a person last accepted them. A sweep
// that reaches more or fewer places than pinned here fails with its new count: whoever
// changed the program checks that every place it now allocates is reached by the sweep,
// that no place was lost, and writes the new count here.
struct PinnedSweep {
  const char* name;
  long allocations;
};
const PinnedSweep PINNED_SWEEPS[] = {
    {"start-up", 3},
    {"full index build", 17},
    {"full index build on four walkers", 77},
    {"rebuild", 13},
    {"search", 6},
    {"search without the result buffer", 7},
    {"search on four threads", 10},
    {"search on four threads without the result buffer", 11},
    {"scan from the index", 4},
    {"scan from disk", 5},
    {"scan from disk on four walkers", 44},
    {"marking into the to-do list", 4},
    {"to-do remove", 2},
    {"to-do copy", 3},
    {"to-do move", 3},
    {"to-do delete", 3},
    {"to-do clear", 0},
    {"version check", 3},
};

long pinnedAllocations(const char* name) {
  for (const PinnedSweep& sweep : PINNED_SWEEPS)
    if (strcmp(sweep.name, name) == 0) return sweep.allocations;
  return -1;
}

// One run in a session of its own; returns the allocation calls its step made.
long runOnce(SweepScenario& scenario, long failing, SweepReport* report) {
  const long liveAtStart = memLiveBlocks();
  long made = 0;
  testHooks.walkerThreads = scenario.walkers();
  {
    std::optional<ShellSession> shell;
    SweepStep step{failing, 0, 0};
    auto arm = [&] {
      step.callsBefore = memCallCount();
      step.liveBefore = memLiveBlocks();
      if (failing) memFailNth(failing);
    };
    if (scenario.stepIsStartUp()) {
      arm();
      shell.emplace();
    } else {
      shell.emplace();
      if (shell->started()) scenario.prepare(*shell);
      // Other threads' allocations stay out of the step: the drive information pass of
      // the start has ended, and the clock, which starts the next one on its 30th tick,
      // begins counting again.
      EXPECT_TRUE(waitForDriveInfoPass());
      clockTicks = 0;
      arm();
    }
    const bool ready = shell->started() && !::testing::Test::HasFatalFailure();
    EXPECT_TRUE(shell->started());
    if (ready) scenario.act(*shell, step);
    made = memCallCount() - step.callsBefore;
    memClearFailures();
    if (ready) {
      if (failing) {
        EXPECT_GE(made, failing) << "the failing call did not come within the step";
        const std::string outcome = scenario.check(*shell, step);
        EXPECT_FALSE(outcome.empty()) << "an outcome the scenario does not know";
        report->outcomes[outcome]++;
      } else {
        scenario.noteClean(*shell);
      }
      EXPECT_EQ(programProblems(), "");
    }
    shell->close();
    EXPECT_EQ(shell->exitCode(), 0);
    EXPECT_TRUE(shell->released()) << "a worker did not end in time";
  }
  testHooks.walkerThreads = 0;
  EXPECT_EQ(memLiveBlocks(), liveAtStart) << "blocks left once the session closed";
  return made;
}

}  // namespace

SweepReport runAllocationSweep(const char* name, SweepScenario& scenario,
                               std::initializer_list<const char*> mustReach) {
  SweepReport report;
  const DWORD start = GetTickCount();
  {
    SCOPED_TRACE("the clean run");
    report.allocations = runOnce(scenario, 0, &report);
  }
  if (::testing::Test::HasFailure()) return report;
  for (long n = 1; n <= report.allocations; n++) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(report.allocations) + " failing");
    runOnce(scenario, n, &report);
  }
  printf("[ sweep    ] %s: %ld allocations failed one at a time, %.1f s\n", name, report.allocations,
         (GetTickCount() - start) / 1000.0);
  for (const auto& [outcome, runs] : report.outcomes) printf("[ sweep    ]   %3d x %s\n", runs, outcome.c_str());
  for (const char* outcome : mustReach)
    EXPECT_EQ(report.outcomes.count(outcome), 1u) << "no failure led to: " << outcome;
  // Checked once the sweep has run, so that the outcomes of the new count are on show.
  const long pinned = pinnedAllocations(name);
  EXPECT_EQ(report.allocations, pinned)
      << "the step of \"" << name << "\" makes " << report.allocations << " allocation calls"
      << (pinned < 0 ? ", and no count is pinned for it" : "")
      << ": once every one of them is known to be swept, pin " << report.allocations
      << " for it in PINNED_SWEEPS (tests/faults/allocation_sweep.cpp)";
  return report;
}
