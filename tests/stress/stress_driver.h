#pragma once
// The user's side of the stress run: one random action per step, drawn from a seeded
// generator, with the tracker that the checks judge the window against.
#include <windows.h>
#include <stdint.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/stress/stress_checks.h"

namespace stress {

// Values drawn for every step, whatever it does and whatever the window shows.
constexpr int STEP_DRAWS = 8;
// The longest the closing round waits for a build, a scan or a search to end.
constexpr DWORD SETTLE_MS = 60000;

// The values of one step, all drawn before it looks at the window.
struct Draws {
  uint32_t value[STEP_DRAWS];
  uint32_t below(int i, uint32_t n) const { return value[i] % n; }
  bool chance(int i, uint32_t percent) const { return below(i, 100) < percent; }
  // A number below n from value i, as a fraction of n: a list's rows are chosen from the
  // same draw however many it holds.
  uint32_t within(int i, uint64_t n) const { return (uint32_t)((uint64_t)value[i] * n >> 32); }
};

class Driver {
 public:
  explicit Driver(uint32_t seed) : random_(seed) {}
  Tracker tracker;

  // Unticks every drive but D: and E:, which it ticks.
  void tickDataDrives();

  // Runs one action and returns what it did.
  std::string step();

  // Pumps, mostly briefly, so that steps come while workers run; now and then long, so
  // that builds and scans also get to their end.
  std::string pump(uint32_t value);

  // Pumps until done() holds, or for at most timeoutMs.
  bool pumpUntilDone(const std::function<bool()>& done, DWORD timeoutMs);

  // Searches for text and waits until its results are installed and found whole, or a
  // promise is seen broken; false when neither came.
  bool searchWhole(const std::wstring& text);

  void click(int id);

  // The user's text in the box; EN_CHANGE arms the debounce timer, which pumps let fire.
  void setBox(const std::wstring& text);

  // Toggles the box of a drive as a click does, and the driver's record of it.
  void clickDrive(wchar_t letter);

  // Marks a run of rows of a result list as clicks in the 标记 column do, redrawing each.
  std::string markRowsOf(int listId, uint32_t first, uint32_t count);

  // A failure of one of the next allocations, on whichever thread makes it.
  void failAllocation(uint32_t nth);

  void clearFailures();

  // What a scan starts under. It is taken before the scan's start is clicked: the scan
  // thread may answer from the active store, and a build then swap in another one, before
  // the click returns.
  struct ScanStart {
    FailureMark failures;
    bool buildIdle;
    LONG indexGeneration;
    uint64_t buildsStarted, storeEdits;
  };
  ScanStart beforeScanStart();
  // Records a scan that started, and what it started under.
  void scanStarted(const StartedScan& scan, const ScanStart& before);

  // Puts more files than a pass takes into the active store and searches them: the
  // results stop at 500,000. Once a run.
  std::string searchPastTheCap(const Draws&);

 private:
  // A query from two draws: mostly one of QUERIES, sometimes digits, now and then one
  // longer than a query may be (the search keeps its first 259 units).
  static std::wstring queryOf(uint32_t kind, uint32_t pick);

  std::string type(const Draws& draws);

  std::string pressSearch(const Draws&);

  // Searches and, once the answer is queued for the window, clears or searches again
  // before it is handled: the queued batch is then stale.
  std::string supersedeSearch(const Draws& draws);

  // 清除 empties the box as well.
  std::string pressClear(const Draws&);

  std::string pressRebuild(const Draws&);

  std::string toggleDrive(const Draws& draws);

  std::string startScan(const Draws& draws);

  std::string stopScan(const Draws&);
  std::string clearScan(const Draws&);

  // A few rows, now and then a run of them, some beyond the rows on show.
  std::string markRandomRows(int listId, const Draws& draws);

  std::string markRows(const Draws& draws);

  std::string markRowsIntoTodo(const Draws& draws);

  std::string markSearchIntoTodo(const Draws&);
  std::string markScanIntoTodo(const Draws&);

  // Ticks or selects a few items, so that 移除选中 has something to act on; the items are
  // drawn by a generator of their own, seeded from the step's draws, so the step draws no
  // more than any other. A failure armed for the choice would show the box that asks for
  // one.
  std::string removeTodoRows(const Draws& draws);

  // The paths of the to-do rows that 移除选中 must leave, in order: every row but those
  // of the ticked items, or with none ticked, of the selected ones.
  std::vector<std::wstring> rowsLeftByRemoval();
  // Notes a violation unless the to-do rows are exactly `left`, in order.
  void expectRowsLeft(const std::vector<std::wstring>& left);

  std::string tickAllOrNone(const Draws&);

  std::string switchTab(const Draws& draws);

  // Brings a row into view and paints it at once, through LVN_GETDISPINFOW.
  std::string scrollList(const Draws& draws);

  std::string failAnAllocation(const Draws& draws);

  std::mt19937 random_;
  uint32_t stepCount_ = 0;  // steps made, for the threads of their passes
};

}  // namespace stress
