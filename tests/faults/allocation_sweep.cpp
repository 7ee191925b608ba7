#include "tests/faults/allocation_sweep.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <optional>
#include <set>
#include <vector>

#include "app/memory.h"
#include "app/status_line.h"
#include "app/test_hooks.h"
#include "tests/faults/program_state.h"

bool SweepStep::failedAndFreed() const {
  return failing.ordinal > 0 && memStreamFailureMade() && memLiveBlocks() == liveBefore;
}

namespace {

// The allocation calls of each sweep's clean step, its keys in every stream, as a person
// last accepted them. A sweep that reaches more or fewer places than pinned here fails with
// its new count: whoever changed the program checks that every place it now allocates is
// reached by the sweep, that no place was lost, and writes the new count here.
struct PinnedSweep {
  const char* name;
  long allocations;
};
const PinnedSweep PINNED_SWEEPS[] = {
    {"start-up", 3},
    {"full index build", 16},
    {"full index build on four walkers", 76},
    {"rebuild", 12},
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

// Places in the walk's queue of folders before it first grows (index/walker_pool.cpp).
constexpr long WALK_QUEUE_FIRST_PLACES = 1024;

// One run in a session of its own; in the clean run, returns the keys its step made.
std::vector<AllocationKey> runOnce(SweepScenario& scenario, const AllocationKey& failing, std::string* outcome) {
  const long liveAtStart = memLiveBlocks();
  std::vector<AllocationKey> made;
  testHooks.walkerThreads = scenario.walkers();
  {
    std::optional<ShellSession> shell;
    SweepStep step{failing, 0};
    auto armStep = [&] {
      step.liveBefore = memLiveBlocks();
      if (failing.ordinal) armAllocationKey(failing);
      else startRecordingKeys();
    };
    if (scenario.stepIsStartUp()) {
      armStep();
      shell.emplace();
    } else {
      shell.emplace();
      if (shell->started()) scenario.prepare(*shell);
      // Other threads' allocations stay out of the step: the drive information pass of
      // the start has ended, and the clock, which starts the next one on its 30th tick,
      // begins counting again.
      EXPECT_TRUE(waitForDriveInfoPass());
      clockTicks = 0;
      armStep();
    }
    const bool ready = shell->started() && !::testing::Test::HasFatalFailure();
    EXPECT_TRUE(shell->started());
    if (ready) scenario.act(*shell, step);
    const bool failed = memStreamFailureMade();
    memClearFailures();
    if (failing.ordinal == 0) made = takeRecordedKeys();
    if (ready) {
      if (failing.ordinal) {
        EXPECT_TRUE(failed) << describe(failing) << " was not made within the step";
        *outcome = scenario.check(*shell, step);
        EXPECT_FALSE(outcome->empty()) << "an outcome the scenario does not know";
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

SweepReport runSweep(const char* name, SweepScenario& scenario, std::initializer_list<const char*> mustReach,
                  const ExactOutcomes* exact) {
  SweepReport report;
  const DWORD start = GetTickCount();
  std::vector<AllocationKey> keys;
  {
    SCOPED_TRACE("the clean run");
    std::string none;
    keys = runOnce(scenario, AllocationKey{}, &none);
  }
  report.allocations = (long)keys.size();
  std::set<std::wstring> streams;
  for (const AllocationKey& key : keys) {
    if (key.stream.empty()) report.mainStream++;
    else streams.insert(key.stream);
  }
  const long others = report.allocations - report.mainStream;
  EXPECT_LT(others, WALK_QUEUE_FIRST_PLACES)
      << "so many calls outside the main stream may mean as many folders, which can make the walk's queue grow at "
         "a moment the walkers' timing decides: the sweep's tree is too large";
  if (exact) {
    EXPECT_EQ(report.mainStream, (long)exact->mainStream.size()) << "calls in the main stream";
  }
  if (::testing::Test::HasFailure()) return report;
  for (size_t n = 0; n < keys.size(); n++) {
    const AllocationKey& key = keys[n];
    SCOPED_TRACE(describe(key) + " failing, call " + std::to_string(n + 1) + " of " + std::to_string(keys.size()));
    std::string outcome;
    runOnce(scenario, key, &outcome);
    report.outcomes[outcome]++;
    if (exact) {
      const std::string& expected =
          key.stream.empty() ? exact->mainStream.at((size_t)key.ordinal - 1) : exact->everyOtherStream;
      EXPECT_EQ(outcome, expected);
    }
  }
  printf("[ sweep    ] %s: %ld allocations failed one at a time, %ld in the main stream and %ld in %d other streams, "
         "%.1f s\n",
         name, report.allocations, report.mainStream, others, (int)streams.size(), (GetTickCount() - start) / 1000.0);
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

}  // namespace

std::vector<std::string> withThePoolsCalls(std::vector<std::string> oneWalker, const std::string& poolOutcome) {
  if (oneWalker.empty()) return oneWalker;
  oneWalker.insert(oneWalker.begin() + 1, /*count=*/4, poolOutcome);
  return oneWalker;
}

SweepReport runAllocationSweep(const char* name, SweepScenario& scenario,
                               std::initializer_list<const char*> mustReach) {
  return runSweep(name, scenario, mustReach, nullptr);
}

SweepReport runAllocationSweep(const char* name, SweepScenario& scenario, const ExactOutcomes& exact) {
  return runSweep(name, scenario, {}, &exact);
}
