/*
 * Plays the user of the stress run against the window. step() draws its numbers, picks one
 * weighted action, runs it and then pumps messages, so that timers and the workers' answers are
 * handled between actions. Actions work the controls by messages and keep tracker.input in step
 * with them, as the checks judge the window against that record. A failure mark is taken before an
 * action and noteQuery called after it; click() and clickDrive() keep the same order.
 */
#include "tests/stress/stress_driver.h"

#include <commctrl.h>
#include <wchar.h>

#include "app/ids.h"
#include "app/locks.h"
#include "app/memory.h"
#include "app/shared_state.h"
#include "app/status_line.h"
#include "index/directory_walker.h"
#include "index/index_store.h"
#include "drives/drive_table.h"
#include "scan/scan_rows.h"
#include "search/search_query.h"
#include "search/search_slices.h"
#include "app/test_hooks.h"
#include "tests/support/shell_session.h"
#include "tests/support/wide_text.h"
#include "todo/todo_rows.h"

namespace stress {

namespace {

std::string describeText(const std::wstring& text) {
  return text.size() > 40 ? "\"" + narrow(text.substr(0, 12)) + "...\" (" + std::to_string(text.size()) + " units)"
                          : "\"" + narrow(text) + "\"";
}


}  // namespace

// BM_SETCHECK sends no BN_CLICKED, so unlike clickDrive() this gives the window no notice; box and
// record are set outright, whatever was ticked before.
void Driver::tickDataDrives() {
  for (int n = 0; n < driveTable.driveCount; n++) {
    const wchar_t letter = driveTable.drives[n].letter;
    const bool wanted = letter == L'D' || letter == L'E';
    SendMessageW(driveTable.drives[n].checkBox, BM_SETCHECK, wanted ? BST_CHECKED : BST_UNCHECKED, 0);
    if (letter >= L'A' && letter <= L'Z') tracker.input.ticked[letter - L'A'] = wanted;
  }
}

std::string Driver::step() {
  Draws draws;
  // All eight values are drawn even if the action needs none, so a seed picks the same actions in
  // the same order however the workers' timing falls.
  for (uint32_t& value : draws.value) value = random_();
  // The passes of the step run on one thread, two, or one per processor, in turn, so that
  // the checks judge every way of sharing a pass out.
  static const int32_t passThreads[] = {1, 2, searchThreadCount()};
  // Steps 0, 1 and 2 use one thread, two and searchThreadCount(), and step 3 one again. This also
  // replaces the value that searchPastTheCap() leaves behind.
  testHooks.searchThreads = passThreads[stepCount_++ % 3];
  struct Action {
    const char* name;
    int weight;
    std::string (Driver::*run)(const Draws&);
  };
  static const Action actions[] = {
      {"type into the search box", 14, &Driver::type},
      {"press 搜索", 5, &Driver::pressSearch},
      {"press 清除", 3, &Driver::pressClear},
      {"search, then supersede the answer on its way", 3, &Driver::supersedeSearch},
      {"press 重建索引", 3, &Driver::pressRebuild},
      {"tick or untick a drive", 4, &Driver::toggleDrive},
      {"start a scan", 8, &Driver::startScan},
      {"stop the scan", 3, &Driver::stopScan},
      {"clear the scan", 2, &Driver::clearScan},
      {"mark rows", 10, &Driver::markRows},
      {"mark rows and press 标记到待办", 6, &Driver::markRowsIntoTodo},
      {"标记到待办 on the search page", 4, &Driver::markSearchIntoTodo},
      {"标记到待办 on the scan page", 4, &Driver::markScanIntoTodo},
      {"remove to-do rows", 4, &Driver::removeTodoRows},
      {"全选/取消全选", 2, &Driver::tickAllOrNone},
      {"switch tabs", 6, &Driver::switchTab},
      {"scroll a list", 6, &Driver::scrollList},
      {"make an allocation fail", 3, &Driver::failAnAllocation},
      {"search a store of more files than a pass takes", 1, &Driver::searchPastTheCap},
  };
  int total = 0;
  for (const Action& action : actions) total += action.weight;
  // Value 0 picks the action and the last value the pumping; the actions read values 1 to 5.
  // Weights are taken off the pick until it falls inside one: 20 less 14 is 6, less 5 is 1, which
  // is below 3 and gives 清除.
  int pick = (int)draws.below(0, (uint32_t)total);
  std::string done = "nothing";
  for (const Action& action : actions) {
    if (pick < action.weight) {
      tracker.markBefore = markOf(tracker.failures);
      const std::string details = (this->*action.run)(draws);
      noteQuery(tracker);
      done = std::string(action.name) + (details.empty() ? "" : ": " + details);
      break;
    }
    pick -= action.weight;
  }
  return done + "; " + pump(draws.value[STEP_DRAWS - 1]);
}

// The last two digits choose the range and the rest the time: 1234567 gives kind 67 and spread
// 12345, so 12345 % 30 = 15 ms. The ranges are 0 to 29, 30 to 149 and 150 to 599 ms.
std::string Driver::pump(uint32_t value) {
  const uint32_t kind = value % 100, spread = value / 100;
  const DWORD ms = kind < 70 ? spread % 30 : kind < 95 ? 30 + spread % 120 : 150 + spread % 450;
  pumpUntil([] { return false; }, ms, [this](MSG& message) { dispatchTracked(message, tracker); });
  return "pumped " + std::to_string(ms) + " ms";
}

bool Driver::pumpUntilDone(const std::function<bool()>& done, DWORD timeoutMs) {
  return pumpUntil(done, timeoutMs, [this](MSG& message) { dispatchTracked(message, tracker); });
}

// The count is read before the box changes, so a result set that arrives at any point after that
// ends the wait. A violation ends it too, even one noted earlier, so true alone does not prove
// whole results.
bool Driver::searchWhole(const std::wstring& text) {
  const uint64_t before = tracker.wholeResultSets;
  setBox(text);
  click(ID_SEARCH_BUTTON);
  return pumpUntilDone([this, before] { return tracker.wholeResultSets != before || !tracker.violation.empty(); },
                       SETTLE_MS);
}

void Driver::click(int id) {
  tracker.markBefore = markOf(tracker.failures);
  pressButton(id);
  noteQuery(tracker);
}

void Driver::setBox(const std::wstring& text) {
  // Recorded first, because SetWindowTextW makes the box send EN_CHANGE before it returns, and the
  // record then already holds the new text.
  tracker.input.boxText = text;
  SetWindowTextW(control(ID_SEARCH_BOX), text.c_str());
}

void Driver::clickDrive(wchar_t letter) {
  tracker.markBefore = markOf(tracker.failures);
  SendMessageW(driveBox(letter), BM_CLICK, 0, 0);
  tracker.input.ticked[letter - L'A'] = !tracker.input.ticked[letter - L'A'];
  noteQuery(tracker);
}

// Toggles, so marking a row twice unmarks it. Rows may lie past the end of the list: the tests
// against the row count and the marks' size skip them.
std::string Driver::markRowsOf(int listId, uint32_t first, uint32_t count) {
  for (uint32_t row = first; row < first + count; row++) {
    // Held over the tests and the toggle together, so that the marks and counts cannot change
    // between them, and released before the list gets a message.
    lockIndex();
    if (listId == ID_SEARCH_LIST && searchMarks && row < resultCount && row < searchMarksSize) searchMarks[row] ^= 1;
    if (listId == ID_SCAN_LIST && scanMarks && row < scanRowCount && row < scanMarksSize) scanMarks[row] ^= 1;
    unlockIndex();
    SendMessageW(control(listId), LVM_REDRAWITEMS, row, row);
  }
  UpdateWindow(control(listId));
  return "list " + std::to_string(listId) + ", rows " + std::to_string(first) + " to " +
         std::to_string(first + count - 1) + " of " + std::to_string(itemCount(listId));
}

void Driver::failAllocation(uint32_t nth) {
  memFailNth((long)nth);
  tracker.failures.armed++;
  tracker.failures.pending = true;
  tracker.failures.failingCall = memCallCount() + (long)nth;
}

void Driver::clearFailures() {
  memClearFailures();
  tracker.failures.pending = false;
}

// The last digit of kind chooses a table entry (0 to 6), digits (7, 8) or the long text (9). For
// digits, the tens of kind set how many and pick gives them lowest first: kind 27 and pick 4051
// make three, "150".
std::wstring Driver::queryOf(uint32_t kind, uint32_t pick) {
  if (kind % 10 < 7) return QUERIES[pick % QUERY_COUNT];
  if (kind % 10 < 9) {
    std::wstring digits;
    for (uint32_t n = 1 + kind / 10 % 4; n > 0; n--, pick /= 10) digits += (wchar_t)(L'0' + pick % 10);
    return digits;
  }
  return std::wstring(300, L'e');
}

std::string Driver::type(const Draws& draws) {
  std::wstring text = tracker.input.boxText;
  const uint32_t kind = draws.below(1, 4);
  if (kind < 2) {
    text = queryOf(draws.value[2], draws.value[3]);
  } else if (kind == 2) {
    static const wchar_t keys[] = L"0123456789-.\\ecp";
    // The - 1 keeps the array's closing null from being drawn as a key.
    text += keys[draws.below(4, ARRAYSIZE(keys) - 1)];
  } else if (!text.empty()) {
    text.pop_back();
  }
  setBox(text);
  return describeText(text);
}

std::string Driver::pressSearch(const Draws&) {
  click(ID_SEARCH_BUTTON);
  return "";
}

std::string Driver::supersedeSearch(const Draws& draws) {
  const std::wstring first = queryOf(draws.value[2], draws.value[3]);
  setBox(first);
  click(ID_SEARCH_BUTTON);
  // Only peeks, so the first answer is still queued and unhandled when the next click comes. If
  // none arrives within three seconds, the step goes on all the same.
  pollUntil([] {
    MSG queued;
    return PeekMessageW(&queued, mainWindow, WM_APP_SEARCH_RESULTS, WM_APP_SEARCH_RESULTS, PM_NOREMOVE) != FALSE;
  }, 3000);
  if (draws.chance(1, 50)) {
    pressClear(draws);
    return describeText(first) + ", then 清除";
  }
  const std::wstring second = queryOf(draws.value[4], draws.value[5]);
  setBox(second);
  click(ID_SEARCH_BUTTON);
  return describeText(first) + ", then " + describeText(second);
}

std::string Driver::pressClear(const Draws&) {
  click(ID_SEARCH_CLEAR);
  // The window empties the box itself, so only the record has to follow; the noteQuery at the end
  // of step() then sees the empty text.
  tracker.input.boxText.clear();
  return "";
}

std::string Driver::pressRebuild(const Draws&) {
  click(ID_REBUILD_INDEX);
  return "";
}

// Any drive of the table, the first and the last among them.
std::string Driver::toggleDrive(const Draws& draws) {
  const wchar_t letter = driveTable.drives[draws.below(1, (uint32_t)driveTable.driveCount)].letter;
  clickDrive(letter);
  return std::string(1, (char)letter) + ":";
}

std::string Driver::startScan(const Draws& draws) {
  // Mostly a root and bounds that reach files, so that most scans find rows to check.
  const bool reaching = draws.chance(4, 85);
  // Relies on the order of the tables: a reaching draw uses only their first part, any other the
  // whole table, so that one may meet files as well.
  const ScanRoot& root = SCAN_ROOTS[draws.below(1, (uint32_t)(reaching ? SCAN_ROOTS_WITH_FILES : SCAN_ROOT_COUNT))];
  const ScanBounds& bounds =
      SCAN_BOUNDS[draws.below(2, (uint32_t)(reaching ? SCAN_BOUNDS_OVER_D : SCAN_BOUNDS_COUNT))];
  const int mode = draws.chance(3, 30) ? MODE_QUICK : MODE_RECURSIVE;
  SetWindowTextW(control(ID_SCAN_DIR), root.typed);
  SendMessageW(control(ID_SCAN_MODE), CB_SETCURSEL, mode, 0);
  SetWindowTextW(control(ID_SCAN_MIN_SIZE), bounds.minText);
  SetWindowTextW(control(ID_SCAN_MAX_SIZE), bounds.maxText);
  SendMessageW(control(ID_SCAN_UNIT), CB_SETCURSEL, bounds.unit, 0);
  // Start is disabled from a scan's start until its completion is handled.
  const bool idle = IsWindowEnabled(control(ID_SCAN_START)) != FALSE;
  const ScanStart before = beforeScanStart();
  click(ID_SCAN_START);
  // Both halves are needed: a disabled button ignores the click, and one still enabled afterwards
  // means that no scan began. tracker.scan then stays on the scan before.
  const bool started = idle && !IsWindowEnabled(control(ID_SCAN_START));
  if (started) scanStarted(StartedScan{&root, mode, &bounds}, before);
  return narrow(root.typed) + (mode == MODE_QUICK ? " alone" : " and below") + ", " + narrow(bounds.minText) +
         " to " + narrow(bounds.maxText) + " in unit " + std::to_string(bounds.unit) +
         (started ? "" : " (not started)");
}

std::string Driver::stopScan(const Draws&) {
  tracker.scanStill = false;
  click(ID_SCAN_STOP);
  return "";
}

std::string Driver::clearScan(const Draws&) {
  tracker.scanStill = false;
  click(ID_SCAN_CLEAR);
  return "";
}

std::string Driver::markRandomRows(int listId, const Draws& draws) {
  const uint32_t kind = draws.below(3, 100);
  // Of 100 kinds, 8 mark a run of up to 4000 rows, 12 one of up to 800, and 80 mark 1 to 6 rows.
  // With 100 items the first row is 0 to 102, so some runs start past the end.
  const uint32_t count = kind < 20 ? 1 + draws.below(4, kind < 8 ? 4000 : 800) : 1 + draws.below(4, 6);
  return markRowsOf(listId, draws.within(2, (uint64_t)itemCount(listId) + 3), count);
}

std::string Driver::markRows(const Draws& draws) {
  return markRandomRows(draws.chance(1, 50) ? ID_SEARCH_LIST : ID_SCAN_LIST, draws);
}

std::string Driver::markRowsIntoTodo(const Draws& draws) {
  const int listId = draws.chance(1, 50) ? ID_SEARCH_LIST : ID_SCAN_LIST;
  const std::string marked = markRandomRows(listId, draws);
  click(listId == ID_SEARCH_LIST ? ID_SEARCH_MARK : ID_SCAN_MARK);
  return marked;
}

std::string Driver::markSearchIntoTodo(const Draws&) {
  click(ID_SEARCH_MARK);
  return "";
}

std::string Driver::markScanIntoTodo(const Draws&) {
  click(ID_SCAN_MARK);
  return "";
}

std::string Driver::removeTodoRows(const Draws& draws) {
  clearFailures();
  HWND list = control(ID_TODO_LIST);
  const int items = itemCount(ID_TODO_LIST);
  const bool ticks = draws.chance(1, 50);
  std::mt19937 picks(draws.value[3]);
  std::string chosen;
  for (uint32_t n = 1 + draws.below(2, 20); n > 0 && items > 0; n--) {
    // Scales a 32-bit draw to the item count: 2147483648 with 10 items gives item 5. An item drawn
    // twice just has the same state set again.
    const int item = (int)((uint64_t)picks() * (uint64_t)items >> 32);
    LVITEMW state{};
    state.state = ticks ? INDEXTOSTATEIMAGEMASK(2) : LVIS_SELECTED;
    state.stateMask = ticks ? LVIS_STATEIMAGEMASK : LVIS_SELECTED;
    SendMessageW(list, LVM_SETITEMSTATE, item, (LPARAM)&state);
    chosen += " " + std::to_string(item);
  }
  if (chosen.empty()) return "none of " + std::to_string(items) + " items chosen";
  // Must be read before the click, which removes the rows. It reads the list itself, since ticks
  // and selections left by earlier steps count as well as those just made.
  const std::vector<std::wstring> left = rowsLeftByRemoval();
  click(ID_TODO_REMOVE);
  expectRowsLeft(left);
  return std::string(ticks ? "ticked" : "selected") + chosen + " of " + std::to_string(items);
}

std::vector<std::wstring> Driver::rowsLeftByRemoval() {
  HWND list = control(ID_TODO_LIST);
  const int items = itemCount(ID_TODO_LIST);
  std::vector<bool> ticked((size_t)items), selected((size_t)items);
  bool anyTicked = false;
  for (int i = 0; i < items; i++) {
    const UINT state = (UINT)SendMessageW(list, LVM_GETITEMSTATE, i, LVIS_STATEIMAGEMASK | LVIS_SELECTED);
    // Any state image but the empty box's counts as ticked.
    ticked[(size_t)i] = ((state & LVIS_STATEIMAGEMASK) >> 12) != 1;
    selected[(size_t)i] = (state & LVIS_SELECTED) != 0;
    anyTicked = anyTicked || ticked[(size_t)i];
  }
  std::vector<std::wstring> left;
  // With item 1 ticked and item 3 only selected among five, the tick decides and rows 0, 2, 3 and
  // 4 stay. A row beyond the list's items cannot have been chosen, so it stays too.
  for (uint64_t i = 0; i < todoCount; i++)
    if (i >= (uint64_t)items || !(anyTicked ? ticked[(size_t)i] : selected[(size_t)i]))
      left.emplace_back(todoRows[i].path, todoRows[i].pathLength);
  return left;
}

void Driver::expectRowsLeft(const std::vector<std::wstring>& left) {
  // Reports the first difference only, since one row too many or too few shifts all that follow.
  // Where one side merely ends early, the count below tells.
  for (uint64_t i = 0; i < todoCount && i < left.size(); i++) {
    if (std::wstring(todoRows[i].path, todoRows[i].pathLength) == left[i]) continue;
    noteViolation(tracker, "after 移除选中 to-do row " + std::to_string(i) + " is " + pathOf(todoRows[i]) +
                               ", where " + narrow(left[i]) + " was left");
    return;
  }
  if (todoCount != left.size())
    noteViolation(tracker, "移除选中 left " + std::to_string(todoCount) + " rows, not the " +
                               std::to_string(left.size()) + " that were not chosen");
  tracker.removalsChecked++;
}

Driver::ScanStart Driver::beforeScanStart() {
  return ScanStart{markOf(tracker.failures), indexBusy == 0, indexGeneration, tracker.buildsStarted,
                   tracker.storeEdits};
}

void Driver::scanStarted(const StartedScan& scan, const ScanStart& before) {
  // Keeps pointers to the root and the bounds, which must therefore stay valid; startScan() passes
  // entries of the constant tables.
  tracker.scan = scan;
  tracker.scanStill = before.buildIdle;
  tracker.scanIndexGeneration = before.indexGeneration;
  tracker.scanBuildsStarted = before.buildsStarted;
  tracker.scanStoreEdits = before.storeEdits;
  tracker.scanFailures = before.failures;
}

std::string Driver::searchPastTheCap(const Draws&) {
  if (tracker.capReached) return "reached before";
  if (indexBusy) return "not while a build runs";
  clearFailures();
  // Files of no drive that a scan reads, so that no scan row list holds them all.
  const uint32_t files = (uint32_t)RESULT_CAP + 20000;
  IndexStore* const before = buildingStore;
  // Staged files go to buildingStore, so it points at the active store until the last, partly
  // filled batch is flushed, and is put back only then. A running build would be disturbed, hence
  // the test of indexBusy above.
  buildingStore = activeStore;
  for (uint32_t n = 0; n < files; n++) {
    // Adding 1000000 and dropping the first digit pads to six: 1234 gives
    // C:\bulk\001\bulk-item-001234.dat. Each name thus has the 20 units passed as nameLength.
    const std::wstring number = std::to_wstring(1000000 + n).substr(1);
    const std::wstring path = L"C:\\bulk\\" + number.substr(0, 3) + L"\\bulk-item-" + number + L".dat";
    if (indexBatch.count == INDEX_BATCH_FILES) flushIndexBatch();
    if (!stageIndexFile(path.c_str(), (uint32_t)path.size(), /*nameLength=*/20, /*size=*/n, FILE_ATTRIBUTE_ARCHIVE, 0,
                        0)) {
      noteViolation(tracker, "the store took no more files at " + narrow(path));
      break;
    }
  }
  flushIndexBatch();
  buildingStore = before;
  // beforeScanStart() records this count, so a scan started before the edit can be told from a
  // later one.
  tracker.storeEdits++;
  if (!tracker.input.ticked[L'C' - L'A']) clickDrive(L'C');
  // On each way of sharing the pass out, as the cap is kept for the whole pass.
  for (const int32_t threads : {1, 2, searchThreadCount()}) {
    testHooks.searchThreads = threads;
    const std::string on = " on " + std::to_string(threads) + " threads";
    // The spellings match the same files, as case is folded, but change the box text from round to
    // round, unless searchThreadCount() is itself 1 or 2.
    if (!searchWhole(threads == 1 ? L"bulk-item" : threads == 2 ? L"Bulk-Item" : L"BULK-ITEM")) {
      noteViolation(tracker, "the search of more than 500000 files was never installed whole" + on);
      return "";
    }
    if (resultCount != RESULT_CAP)
      noteViolation(tracker, "a search of " + std::to_string(files) + " files installed " +
                                 std::to_string(resultCount) + on);
    if (!wcsstr(statusText, L"500000 个结果")) noteViolation(tracker, "the status reads " + narrow(statusText) + on);
  }
  tracker.capReached = true;
  return std::to_string(files) + " files in the store";
}

std::string Driver::tickAllOrNone(const Draws&) {
  click(ID_TODO_TOGGLE_ALL);
  return "";
}

std::string Driver::switchTab(const Draws& draws) {
  const int page = (int)draws.below(1, 4);
  HWND tabs = control(ID_TABS);
  // TCM_SETCURSEL moves the tab without sending TCN_SELCHANGE, so the notice that a user's click
  // would cause is sent by hand below.
  SendMessageW(tabs, TCM_SETCURSEL, page, 0);
  NMHDR change{tabs, (UINT_PTR)ID_TABS, (UINT)TCN_SELCHANGE};
  SendMessageW(mainWindow, WM_NOTIFY, ID_TABS, (LPARAM)&change);
  return "page " + std::to_string(page);
}

std::string Driver::scrollList(const Draws& draws) {
  static const int lists[] = {ID_SEARCH_LIST, ID_SCAN_LIST, ID_TODO_LIST};
  const int listId = lists[draws.below(1, 3)];
  const int shown = itemCount(listId);
  const uint32_t row = draws.within(2, (uint64_t)shown);
  const std::string what = "list " + std::to_string(listId) + ", row " + std::to_string(row) + " of " +
                           std::to_string(shown);
  if (shown == 0) return what;
  SendMessageW(control(listId), LVM_ENSUREVISIBLE, row, FALSE);
  UpdateWindow(control(listId));
  return what;
}

// Call 1 is the very next one. The failure stays armed when the action returns, so it may strike
// during the pump or in a later step.
std::string Driver::failAnAllocation(const Draws& draws) {
  const uint32_t nth = 1 + draws.below(1, 10);
  failAllocation(nth);
  return "call " + std::to_string(nth) + " from now";
}
}  // namespace stress
