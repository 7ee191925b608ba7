#include "tests/stress/stress_closing.h"

#include <commctrl.h>

#include "app/ids.h"
#include "app/shared_state.h"
#include "search/search_query.h"
#include "tests/support/wide_text.h"
#include "todo/todo_rows.h"

namespace stress {

namespace {

bool scanEnded() { return !scanRunning && IsWindowEnabled(control(ID_SCAN_START)); }

// A recursive scan of root within bounds, started and ended with nothing else going on;
// "" once it ended, or what went wrong.
std::string scanAlone(Driver& driver, const ScanRoot& root, const ScanBounds& bounds) {
  SendMessageW(control(ID_SCAN_MODE), CB_SETCURSEL, MODE_RECURSIVE, 0);
  SetWindowTextW(control(ID_SCAN_DIR), root.typed);
  SetWindowTextW(control(ID_SCAN_MIN_SIZE), bounds.minText);
  SetWindowTextW(control(ID_SCAN_MAX_SIZE), bounds.maxText);
  SendMessageW(control(ID_SCAN_UNIT), CB_SETCURSEL, bounds.unit, 0);
  const Driver::ScanStart before = driver.beforeScanStart();
  driver.click(ID_SCAN_START);
  driver.scanStarted(StartedScan{&root, MODE_RECURSIVE, &bounds}, before);
  if (!driver.pumpUntilDone(scanEnded, SETTLE_MS)) return "a scan of " + narrow(root.typed) + " did not end";
  return driver.tracker.violation;
}

// scanAlone, whose rows must then have been compared whole with the model's files.
std::string scanComparedWhole(Driver& driver, const ScanRoot& root, const ScanBounds& bounds) {
  const uint64_t before = driver.tracker.wholeScans;
  const std::string broken = scanAlone(driver, root, bounds);
  if (!broken.empty()) return broken;
  if (driver.tracker.wholeScans == before)
    return "a scan of " + narrow(root.typed) + " with nothing else going on was not compared whole";
  return "";
}

}  // namespace

std::string closingRound(Driver& driver, DialogAnswerer& dialogs) {
  Tracker& tracker = driver.tracker;
  driver.clearFailures();
  for (const wchar_t letter : {L'D', L'E'})
    if (!tracker.input.ticked[letter - L'A']) driver.clickDrive(letter);
  // A build of both, whatever the last build of the steps took in.
  driver.click(ID_REBUILD_INDEX);
  // Every builder posts its completion once it has given up its claim.
  if (!driver.pumpUntilDone([&] { return !indexBusy && tracker.buildsEnded == tracker.buildsStarted; }, SETTLE_MS))
    return "the last build did not end";
  if (indexGeneration == tracker.firstIndexGeneration) return "no build completed, not even with nothing else going on";

  if (!driver.pumpUntilDone(scanEnded, SETTLE_MS)) return "the last scan did not end";
  if (tracker.scansWithRows == 0) {
    const ScanRoot& root = SCAN_ROOTS[CLOSING_SCAN_ROOT];
    const std::string broken = scanAlone(driver, root, SCAN_BOUNDS[CLOSING_SCAN_BOUNDS]);
    if (!broken.empty()) return broken;
    if (tracker.scansWithRows == 0) return "a scan of " + narrow(root.typed) + " found nothing";
  }
  // A run whose steps met few still scans makes up the rest here, each of them compared
  // whole: so a run in which no scan is ever compared fails, however its steps went.
  for (size_t n = 0; tracker.wholeScans < WHOLE_SCANS_LEAST; n++) {
    const std::string broken =
        scanComparedWhole(driver, SCAN_ROOTS[n % SCAN_ROOTS_WITH_FILES], SCAN_BOUNDS[CLOSING_SCAN_BOUNDS]);
    if (!broken.empty()) return broken;
  }

  if (!tracker.capReached) {
    driver.searchPastTheCap(Draws{});
    if (!tracker.violation.empty()) return tracker.violation;
    if (!tracker.capReached) return "no search went past the cap, not even with nothing else going on";
  }

  const std::wstring query = QUERIES[CLOSING_QUERY];
  if (!driver.searchWhole(query)) return "the results of \"" + narrow(query) + "\" were never installed whole";
  if (!tracker.violation.empty()) return tracker.violation;
  if (resultCount == 0) return "\"" + narrow(query) + "\" found nothing";

  // Emptied first, so that the rows marked next are all new.
  if (todoCount) {
    LVITEMW ticked{};
    ticked.state = INDEXTOSTATEIMAGEMASK(2);
    ticked.stateMask = LVIS_STATEIMAGEMASK;
    SendMessageW(control(ID_TODO_LIST), LVM_SETITEMSTATE, (WPARAM)-1, (LPARAM)&ticked);
    driver.click(ID_TODO_REMOVE);
    if (todoCount) return "移除选中 with every item ticked left " + std::to_string(todoCount) + " rows";
  }
  std::string broken = checkInvariants(tracker, dialogs);
  if (!broken.empty()) return broken;
  const uint64_t newBefore = tracker.newTodoItems;
  driver.markRowsOf(ID_SEARCH_LIST, 0, 3);
  driver.click(ID_SEARCH_MARK);
  broken = checkInvariants(tracker, dialogs);
  if (!broken.empty()) return broken;
  if (todoCount != 3 || tracker.newTodoItems != newBefore + 3)
    return "marking three search rows into the empty to-do list made " + std::to_string(todoCount) + " rows";
  return "";
}

}  // namespace stress
