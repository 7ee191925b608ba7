#pragma once
// The allocation-failure sweep. A scenario's step runs once without failures, which records
// the key of every allocation call it makes (app/memory.h: its stream and its ordinal
// there); then once more for each of those keys, with exactly that call failing. Every run
// has a session of its own, which must close with no block left.
//
// Keys, not one count of every call: the walkers of a walk allocate side by side, and where
// their calls fall among the calling thread's is the scheduler's choice. A walker's listing
// counts in its folder's stream, the drive information pass, which nobody waits for, in one
// of its own, and everything else in the main stream, whose calls come in a fixed order
// (the window's thread, and the build or scan thread it waits for); so a key is one place
// in the code in every run, and each place is failed exactly once.
//
// Calls whose coming at all depends on timing have rules of their own:
// - A listing that the budget gave back is made again from its start; its folder's stream
//   counts from 0 at each pass, so a key names the same call in either pass and fires in
//   the first that reaches it, and the clean run's repeated keys are one.
// - The walk's queue of folders grows at a hand-over that finds it full, and how many
//   folders wait then depends on how far the walkers are ahead. Those calls come last in
//   the handing-over folder's stream, after its listing's, so they move no other key; and
//   a sweep's tree stays below the queue's first 1024 places, so that no run makes them:
//   every folder found is one call (its block) in its parent's stream, and a clean run
//   with 1024 keys or more outside the main stream fails. Queue growth at a fixed moment
//   (3000 folders handed over at once) is swept in tests/index/walker_pool_test.cpp.
#include <windows.h>

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "tests/support/allocation_keys.h"
#include "tests/support/shell_session.h"

// Where a run of a step stands.
struct SweepStep {
  AllocationKey failing;  // the call of the step that fails; ordinal 0 in the clean run
  long liveBefore;        // memLiveBlocks() as the step began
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
  // The walker threads of the walks in the step (testHooks.walkerThreads).
  virtual int32_t walkers() const { return 1; }
};

struct SweepReport {
  long allocations = 0;                 // keys of the clean step, each failed once
  long mainStream = 0;                  // of them in the main stream
  std::map<std::string, int> outcomes;  // outcome -> runs
};

// What each failing call must lead to, for a sweep that demands it call by call: the
// outcome of the main stream's n-th call is mainStream[n - 1], and every call of every
// other stream leads to everyOtherStream.
struct ExactOutcomes {
  std::vector<std::string> mainStream;
  std::string everyOtherStream;
};

// The main stream of a step whose one walk of one root runs on several walkers: the single
// walk's outcomes, with the walker pool's own four calls (its heap, its table of roots, the
// root's folder and the queue's first block) after the step's first call, which makes the
// request for the walk; each of the four leads to `poolOutcome`.
std::vector<std::string> withThePoolsCalls(std::vector<std::string> oneWalker, const std::string& poolOutcome);

// Runs the sweep and prints its figures; the invariants of program_state.h are checked
// after every run, and each outcome of mustReach must come from some failure, so that the
// sweep is seen to reach every place that allocates. The count of the step's keys must be
// the one pinned for the sweep's name (allocation_sweep.cpp), so that no sweep grows or
// shrinks unseen.
SweepReport runAllocationSweep(const char* name, SweepScenario& scenario,
                               std::initializer_list<const char*> mustReach);
// The same, with the outcome of every key demanded.
SweepReport runAllocationSweep(const char* name, SweepScenario& scenario, const ExactOutcomes& exact);
