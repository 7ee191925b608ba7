#include "tests/stress/stress_checks.h"

#include <commctrl.h>
#include <wchar.h>

#include <algorithm>
#include <vector>

#include "app/ids.h"
#include "app/locks.h"
#include "app/memory.h"
#include "app/shared_state.h"
#include "drives/drive_table.h"
#include "lists/file_list.h"
#include "scan/scan_rows.h"
#include "search/search_query.h"
#include "tests/faults/program_state.h"
#include "tests/support/held_index_lock.h"
#include "tests/support/moved_store_array.h"
#include "tests/support/shell_session.h"
#include "tests/support/wide_text.h"
#include "todo/todo_rows.h"

namespace stress {

namespace {

// The state image of an empty check box in the to-do view.
constexpr UINT EMPTY_BOX = 1;

// The first non-zero mark byte below rows, or -1: a new result starts with none marked.
int64_t firstMarked(const uint8_t* marks, uint64_t size, uint64_t rows) {
  for (uint64_t i = 0; marks && i < rows && i < size; i++)
    if (marks[i]) return (int64_t)i;
  return -1;
}

// The bytes a heap block really holds: memAlloc takes its blocks from the process heap.
uint64_t blockBytes(const void* block) { return block ? (uint64_t)HeapSize(GetProcessHeap(), 0, block) : 0; }

// `bytesBehind` tells the bytes the array's memory holds: a heap block's size, or the pages
// committed behind a store's array, which never moves and commits as it grows.
std::string checkArray(const std::string& name, const void* block, uint64_t count, uint64_t capacity,
                       uint64_t elementBytes, uint64_t (*bytesBehind)(const void*) = blockBytes) {
  if (count > capacity)
    return name + ": count " + std::to_string(count) + " beyond capacity " + std::to_string(capacity);
  if (!block && capacity) return name + ": capacity " + std::to_string(capacity) + " without an array";
  if (block && bytesBehind(block) < capacity * elementBytes)
    return name + ": capacity " + std::to_string(capacity) + " in " + std::to_string(bytesBehind(block)) + " bytes";
  return "";
}

// A store as readers may find it: counts within capacities and blocks, and its contents
// as program_state.h checks them, the end bits of its names among them. The caller holds
// indexLock.
std::string checkStore(const char* name, const IndexStore* store) {
  const std::string prefix = name;
  std::string broken = checkArray(prefix + " entries", store->entries, store->entryCount, store->entryCapacity,
                                  sizeof(IndexEntry), committedBytesFrom);
  if (broken.empty())
    broken = checkArray(prefix + " keys", store->keys, store->keyCount, store->keyCapacity, sizeof(IndexKey),
                        committedBytesFrom);
  if (broken.empty())
    broken = checkArray(prefix + " key pool", store->keyPool, store->keyPoolUsed, store->keyPoolCapacity,
                        sizeof(wchar_t), committedBytesFrom);
  if (broken.empty())
    broken = checkArray(prefix + " path pool", store->pathPool, store->pathPoolUsed, store->pathPoolCapacity,
                        sizeof(wchar_t), committedBytesFrom);
  if (broken.empty()) {
    const std::string contents = storeProblems(*store);
    if (!contents.empty()) broken = prefix + ": " + contents;
  }
  return broken;
}

// Counts within capacities and the blocks behind them, for every shared array. The
// caller holds indexLock.
std::string checkArrays() {
  std::string broken = checkArray("results", resultEntries, resultCount, resultCapacity, sizeof(uint32_t));
  if (broken.empty()) broken = checkArray("scan rows", scanRows, scanRowCount, scanRowCapacity, sizeof(FileRow));
  if (broken.empty()) broken = checkArray("to-do rows", todoRows, todoCount, todoCapacity, sizeof(FileRow));
  if (broken.empty()) broken = checkArray("search marks", searchMarks, searchMarksSize, searchMarksSize, 1);
  if (broken.empty()) broken = checkArray("scan marks", scanMarks, scanMarksSize, scanMarksSize, 1);
  if (!broken.empty()) return broken;
  if (activeStore != &indexStores[0] && activeStore != &indexStores[1]) return "activeStore points at no store";
  if (buildingStore && buildingStore != &indexStores[0] && buildingStore != &indexStores[1])
    return "buildingStore points at no store";
  broken = checkStore("active store", activeStore);
  if (broken.empty() && buildingStore && buildingStore != activeStore) broken = checkStore("building store", buildingStore);
  return broken;
}

// The entries of the active store that the query finds, in store order, at most as many
// as a pass takes. The caller holds indexLock.
std::vector<uint32_t> entriesFound(const ExpectedQuery& query) {
  std::vector<uint32_t> found;
  const IndexStore& store = *activeStore;
  for (uint64_t n = 0; n < store.entryCount && found.size() < RESULT_CAP; n++) {
    const IndexEntry& entry = store.entries[n];
    if ((uint64_t)entry.pathOffset + entry.pathLength > store.pathPoolUsed) continue;
    if (oracleFinds(query, store.pathPool + entry.pathOffset, entry.pathLength, entry.nameLength))
      found.push_back((uint32_t)n);
  }
  return found;
}

std::string entryPath(uint32_t entry) {
  FileRow row;
  return entryToRow(activeStore, entry, &row) ? pathOf(row) : "<entry " + std::to_string(entry) + ">";
}

// A result set just installed, against every file its query finds in the active store.
// Where the store stood still from the query to its results and no allocation could fail
// meanwhile, the results are exactly those files; where only a failure could have come,
// they are the first of them, up to where the pass was cut short. Otherwise the rows are
// judged one by one, as every step does. The caller holds indexLock.
std::string checkInstalled(Tracker& tracker, int32_t generation) {
  const auto made = tracker.queries.find(generation);
  if (made == tracker.queries.end())
    return "results of query " + std::to_string(generation) + ", which the driver never saw";
  const QueryMoment& moment = made->second;
  const bool stoodStill = !moment.storeFilling && buildingStore != activeStore && moment.store == activeStore &&
                          moment.builder == indexThread && moment.buildsEnded == tracker.buildsEnded &&
                          moment.storeEdits == tracker.storeEdits;
  if (!stoodStill) return "";
  const FailureMark now = markOf(tracker.failures);
  const bool failureCouldCome = moment.failures.pending || now.armed != moment.failures.armed;
  const std::vector<uint32_t> expected = entriesFound(moment.query);
  const std::string query = "query \"" + narrow(moment.query.text) + "\"";
  if (resultCount > expected.size() || (!failureCouldCome && resultCount != expected.size()))
    return query + " installed " + std::to_string(resultCount) + " results, and the index holds " +
           std::to_string(expected.size()) + " files it finds";
  for (uint64_t r = 0; r < resultCount; r++)
    if (resultEntries[r] != expected[r])
      return query + " installed " + entryPath(resultEntries[r]) + " as result " + std::to_string(r) + ", where " +
             entryPath(expected[r]) + " belongs";
  if (!failureCouldCome) tracker.wholeResultSets++;
  return "";
}

// Every row of list 260 below its item count expands from activeStore into a file the
// installed query finds, or, beyond the results, shows nothing. The caller holds indexLock.
std::string checkSearchRows(const Tracker& tracker) {
  const int shown = itemCount(ID_SEARCH_LIST);
  if (resultCount > (uint64_t)shown)
    return std::to_string(resultCount) + " results but " + std::to_string(shown) + " rows on show";
  const auto installed = tracker.queries.find(tracker.installedGeneration);
  if (resultCount && installed == tracker.queries.end())
    return "results of query " + std::to_string(tracker.installedGeneration) + ", which the driver never saw";
  for (int r = 0; r < shown; r++) {
    const FileRow* row = fetchRow(ID_SEARCH_LIST, r);
    if ((uint64_t)r >= resultCount) {
      if (row) return "search row " + std::to_string(r) + " beyond the results shows " + pathOf(*row);
      continue;
    }
    if (!row) return "search result row " + std::to_string(r) + " shows nothing";
    FileRow entry;
    if (!entryToRow(activeStore, resultEntries[r], &entry) || entry.pathLength != row->pathLength ||
        wmemcmp(entry.path, row->path, entry.pathLength) != 0)
      return "search row " + std::to_string(r) + " shows " + pathOf(*row) + ", not its entry of the active store";
    const ExpectedQuery& query = installed->second.query;
    if (!oracleFinds(query, row->path, row->pathLength, row->nameLength))
      return "search row " + std::to_string(r) + " shows " + pathOf(*row) + ", which \"" + narrow(query.text) +
             "\" on the ticked drives does not find";
  }
  return "";
}

// Every row of scanRows, on show or filled behind the list's count, belongs to the last
// scan started; rows at or beyond scanRowCount show nothing. The caller holds indexLock.
std::string checkScanRows(const Tracker& tracker) {
  const uint64_t shown = (uint64_t)itemCount(ID_SCAN_LIST);
  const uint64_t rows = scanRowCount;
  for (uint64_t r = 0; r < std::max(shown, rows); r++) {
    const FileRow* row = fetchRow(ID_SCAN_LIST, (int64_t)r);
    if (r >= rows) {
      if (row) return "scan row " + std::to_string(r) + " beyond the rows shows " + pathOf(*row);
      continue;
    }
    if (!row) return "scan row " + std::to_string(r) + " shows nothing";
    if (!tracker.scan.root) return "scan rows without a scan: " + pathOf(*row);
    if (!belongsToScan(*row, tracker.scan))
      return "scan row " + std::to_string(r) + " " + pathOf(*row) + " (" + std::to_string(row->size) +
             " bytes) is not a file of the scan of " + narrow(tracker.scan.root->root);
  }
  return "";
}

// The to-do list as every test reads it (todoProblems), and beyond that each item shows
// the name of its row, every row is a file's on a lettered drive, and every item added
// since the last check has the empty check box.
std::string checkTodo(Tracker& tracker) {
  const std::string broken = todoProblems();
  if (!broken.empty()) return "to-do list: " + broken;
  HWND list = control(ID_TODO_LIST);
  for (uint64_t i = 0; i < todoCount; i++) {
    const FileRow& row = todoRows[i];
    const std::string at = "to-do item " + std::to_string(i);
    if (row.pathLength < 3 || row.path[1] != L':') return "to-do row " + std::to_string(i) + " is no file's row";
    wchar_t name[ROW_PATH_UNITS] = L"";
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = (int)i;
    item.pszText = name;
    item.cchTextMax = ROW_PATH_UNITS;
    if (!SendMessageW(list, LVM_GETITEMW, 0, (LPARAM)&item)) return at + " cannot be read";
    const std::wstring wanted(row.path + row.pathLength - row.nameLength, row.nameLength);
    if (name != wanted) return at + " shows " + narrow(name) + " for the row of " + pathOf(row);
    if (i < tracker.todoListedBefore) continue;
    const UINT image = ((UINT)SendMessageW(list, LVM_GETITEMSTATE, i, LVIS_STATEIMAGEMASK) & LVIS_STATEIMAGEMASK) >> 12;
    if (image != EMPTY_BOX)
      return at + ", new, has state image " + std::to_string(image) + " instead of the empty check box";
    tracker.newTodoItems++;
  }
  tracker.todoListedBefore = todoCount;
  return "";
}

// One builder and one scan thread at most at work, and none once its claim is given back.
std::string checkClaims() {
  const LONG busy = indexBusy;
  const LONG running = scanRunning;
  if (mostWorkersAtOnce(LockHolder::IndexBuilder) > 1) return "two index builders were at work at once";
  if (mostWorkersAtOnce(LockHolder::ScanThread) > 1) return "two scan threads were at work at once";
  if (!busy && workersAtWork(LockHolder::IndexBuilder)) return "a builder at work with indexBusy clear";
  if (!running && workersAtWork(LockHolder::ScanThread)) return "a scan thread at work with scanRunning clear";
  if (!busy && buildingStore) return "a building store with no build";
  return "";
}

// The rows of a finished scan under which nothing moved, against the model: from the
// index, every entry of the active store that belongs to the scan, in store order; from
// disk, the files of the test's own listing under the root, in walk order. The caller
// holds indexLock.
std::string checkScanAnswer(Tracker& tracker, bool fromIndex) {
  const FailureMark now = markOf(tracker.failures);
  const bool still = tracker.scanStill && tracker.scan.root && !indexBusy &&
                     tracker.buildsStarted == tracker.scanBuildsStarted &&
                     indexGeneration == tracker.scanIndexGeneration && tracker.storeEdits == tracker.scanStoreEdits &&
                     !tracker.scanFailures.pending && now.armed == tracker.scanFailures.armed;
  tracker.scanStill = false;
  if (!still) return "";
  std::vector<DiskFile> expected;
  if (fromIndex) {
    for (uint64_t n = 0; n < activeStore->entryCount; n++) {
      FileRow row;
      if (entryToRow(activeStore, (uint32_t)n, &row) && belongsToScan(row, tracker.scan))
        expected.push_back(DiskFile{std::wstring(row.path, row.pathLength), row.size});
    }
  } else {
    expected = diskAnswer(*tracker.disk, tracker.scan);
  }
  const std::string scan = std::string("the scan of ") + narrow(tracker.scan.root->typed) + " from " +
                           (fromIndex ? "the index" : "disk");
  for (uint64_t r = 0; r < scanRowCount && r < expected.size(); r++) {
    const FileRow& row = scanRows[r];
    if (std::wstring(row.path, row.pathLength) != expected[r].path || row.size != expected[r].size)
      return scan + " has " + pathOf(row) + " (" + std::to_string(row.size) + " bytes) as row " + std::to_string(r) +
             ", where " + narrow(expected[r].path) + " (" + std::to_string(expected[r].size) + " bytes) belongs";
  }
  if (scanRowCount != expected.size())
    return scan + " found " + std::to_string(scanRowCount) + " rows of the " + std::to_string(expected.size()) +
           " files it should";
  tracker.wholeScans++;
  return "";
}

}  // namespace

void noteViolation(Tracker& tracker, const std::string& text) {
  if (tracker.violation.empty()) tracker.violation = text;
}

FailureMark markOf(FailureWatch& watch) {
  if (watch.pending && memCallCount() >= watch.failingCall) watch.pending = false;
  return FailureMark{watch.armed, watch.pending};
}

void noteBuilder(Tracker& tracker) {
  if (indexThread == tracker.builder) return;
  tracker.builder = indexThread;
  tracker.buildsStarted++;
}

// The generation of the query the window made last, with what the user had asked for
// then. Only the generation is taken from the window: the query is the driver's own.
void noteQuery(Tracker& tracker) {
  noteBuilder(tracker);
  EnterCriticalSection(&queryLock);
  const int32_t generation = searchQuery.queryGeneration;
  LeaveCriticalSection(&queryLock);
  if (generation == 0 || tracker.queries.count(generation)) return;
  QueryMoment moment;
  moment.query = expectedQuery(tracker.input);
  {
    HeldIndexLock hold;
    moment.store = activeStore;
    moment.storeFilling = buildingStore == activeStore;
  }
  moment.builder = tracker.builder;
  moment.buildsEnded = tracker.buildsEnded;
  moment.storeEdits = tracker.storeEdits;
  moment.failures = tracker.markBefore;
  tracker.queries[generation] = moment;
}

HWND control(int id) { return GetDlgItem(mainWindow, id); }

int itemCount(int listId) { return (int)SendMessageW(control(listId), LVM_GETITEMCOUNT, 0, 0); }

HWND driveBox(wchar_t letter) {
  for (int n = 0; n < driveTable.driveCount; n++)
    if (driveTable.drives[n].letter == letter) return driveTable.drives[n].checkBox;
  return nullptr;
}

// Every promise that can be read off the shared state at this moment.
std::string checkState(Tracker& tracker) {
  std::string broken = checkClaims();
  if (!broken.empty()) return broken;
  const std::wstring box = windowText(control(ID_SEARCH_BOX));
  if (box != tracker.input.boxText)
    return "the search box holds \"" + narrow(box) + "\", the driver left \"" + narrow(tracker.input.boxText) + "\"";
  const uint64_t holdsBefore = indexLockStats().holds[(int)LockHolder::Window];
  {
    HeldIndexLock hold;
    broken = checkArrays();
    if (broken.empty()) broken = checkSearchRows(tracker);
    if (broken.empty()) broken = checkScanRows(tracker);
    if (broken.empty()) broken = checkTodo(tracker);
    tracker.mostResults = std::max(tracker.mostResults, resultCount);
    tracker.mostScanRows = std::max(tracker.mostScanRows, scanRowCount);
    tracker.mostTodoRows = std::max(tracker.mostTodoRows, todoCount);
  }
  tracker.checkerHolds += indexLockStats().holds[(int)LockHolder::Window] - holdsBefore;
  return broken;
}

std::string checkInvariants(Tracker& tracker, DialogAnswerer& dialogs) {
  if (!tracker.violation.empty()) return tracker.violation;
  if (!IsWindow(mainWindow)) return "the window is gone";
  const std::vector<SeenDialog> seen = dialogs.seenSoFar();
  if (!seen.empty()) return "a dialog box opened: " + narrow(seen[0].caption) + ": " + narrow(seen[0].text);
  return checkState(tracker);
}

void dispatchTracked(MSG& message, Tracker& tracker) {
  const bool ours = message.hwnd == mainWindow && mainWindow;
  tracker.markBefore = markOf(tracker.failures);
  // A finished build has swapped the stores, and its completion has not been handled:
  // the moment in which the rows on show must already fit the new index.
  if (ours && message.message == WM_APP_INDEX_DONE) {
    const std::string broken = checkState(tracker);
    if (!broken.empty()) noteViolation(tracker, "with a build's completion queued: " + broken);
  }
  if (ours && message.message == WM_APP_SEARCH_RESULTS && message.lParam) {
    // Held across the handler, so that no index swap comes between its generation check
    // and this one.
    HeldIndexLock hold;
    const int32_t generation = ((const SearchResultBatch*)message.lParam)->matchGeneration;
    const bool installs = generation == searchGeneration;
    // A stale batch must leave the results on show as they are.
    const std::vector<uint32_t> shown =
        installs ? std::vector<uint32_t>() : std::vector<uint32_t>(resultEntries, resultEntries + resultCount);
    DispatchMessageW(&message);
    if (installs) {
      tracker.installedGeneration = generation;
      tracker.resultsInstalled++;
      if (firstMarked(searchMarks, searchMarksSize, resultCount) >= 0)
        noteViolation(tracker, "new search results arrived with a row marked");
      const std::string broken = checkInstalled(tracker, generation);
      if (!broken.empty()) noteViolation(tracker, broken);
    } else {
      tracker.resultsDropped++;
      if (std::vector<uint32_t>(resultEntries, resultEntries + resultCount) != shown)
        noteViolation(tracker, "the results of a replaced query were installed");
    }
  } else {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (ours && message.message == WM_APP_INDEX_DONE) {
    tracker.buildsEnded++;
    // The version check that a completed build arms has no part in this run.
    KillTimer(mainWindow, TIMER_UPDATE_CHECK);
  }
  if (ours && message.message == WM_APP_SCAN_DONE) {
    tracker.scansDone++;
    HeldIndexLock hold;
    tracker.scansWithRows += scanRowCount > 0;
    if (firstMarked(scanMarks, scanMarksSize, scanRowCount) >= 0)
      noteViolation(tracker, "a finished scan shows a row marked");
    const std::string broken = checkScanAnswer(tracker, message.wParam != 0);
    if (!broken.empty()) noteViolation(tracker, broken);
  }
  noteQuery(tracker);
}

}  // namespace stress
