#pragma once
// The allocation-failure sweep. A scenario's step runs once without failures, which counts
// the allocation calls it makes; then once more for each of those calls, with exactly that
// call failing. Every run has a session of its own, which must close with no block left.
#include <windows.h>

#include <initializer_list>
#include <map>
#include <string>

#include "tests/support/shell_session.h"

// Where a run of a step stands.
struct SweepStep {
  long failing;      // the call of the step that fails, 1 for its first; 0 in the clean run
  long callsBefore;  // memCallCount() as the step began
  long liveBefore;   // memLiveBlocks() then
  // The failing call has been made and every block made since is freed again: how a step
  // that the failure ended early shows that its worker has given up.
  bool failedAndFreed() const;
};

class SweepScenario {
 public:
  virtual ~SweepScenario() = default;
  // In the fresh session, before the step; nothing fails here.
  virtual void prepare(ShellSession&) {}
  // The step. Returns once its outcome is complete, however the failure cut it short.
  virtual void act(ShellSession& shell, const SweepStep& step) = 0;
  // After the clean run: the outcome every run is measured against.
  virtual void noteClean(ShellSession&) {}
  // After a run with a failure: checks what the program made of it and names the outcome
  // ("one file skipped"), so that the sweep can tell which failures it reached.
  virtual std::string check(ShellSession& shell, const SweepStep& step) = 0;
  // Start-up itself is the step: the failure is armed before the session starts.
  virtual bool stepIsStartUp() const { return false; }
  // The walker threads of the walks in the step. On one, the allocations come in one order,
  // and each failing call is the same place in every run; on more, the walkers' allocations
  // come in any order, and each run fails one of them.
  virtual int32_t walkers() const { return 1; }
};

struct SweepReport {
  long allocations = 0;                 // calls of the clean step, each failed once
  std::map<std::string, int> outcomes;  // outcome -> runs
};

// Runs the sweep and prints its figures; the invariants of program_state.h are checked
// after every run, and each outcome of mustReach must come from some failure, so that the
// sweep is seen to reach every place that allocates. The count of the step's allocations
// must be the one pinned for the sweep's name (allocation_sweep.cpp), so that no sweep
// grows or shrinks unseen.
SweepReport runAllocationSweep(const char* name, SweepScenario& scenario,
                               std::initializer_list<const char*> mustReach);
