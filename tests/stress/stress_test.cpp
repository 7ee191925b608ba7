// The whole program in the real window under a seeded random mix of what a user does:
// typing and searching, clearing, rebuilding the index, ticking drives, scans of many
// roots and bounds, marking rows into the to-do list and removing them again, switching
// tabs and scrolling, now and then with an allocation made to fail, while builds, scans
// and searches run. After every step the driver checks what the locks promise and what
// the user is shown: every result row is a file that the text the driver typed finds on
// the drives it ticked, a result set installed while the index stood still holds every
// such file, and each to-do item shows its row, new ones with an empty check box. A
// closing round then lets the work under way end and finishes a build, a scan, a search
// and a marking, so that a run in which none of them ever gets anywhere fails; and the
// window is closed with work under way again.
// D: holds 100,000 files, E: a few hundred of many sizes (stress_setup.sh).
//
// TAMLO_STRESS_SEED replays a run: every step draws the same number of values before it
// looks at the window, so the same seed makes the same steps, and each step is printed
// with what it did. Every failure names the seed. TAMLO_STRESS_STEPS and
// TAMLO_STRESS_SECONDS bound the run. The figures of the run (steps, seed, what got done,
// the longest hold of indexLock by kind of holder) are printed and written to
// R:\stress-figures.txt, which is stress/stress-figures.txt in the build tree.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "app/ids.h"
#include "app/locks.h"
#include "app/memory.h"
#include "app/shared_state.h"
#include "drives/drive_table.h"
#include "index/index_store.h"
#include "lists/file_list.h"
#include "scan/scan_rows.h"
#include "search/search_query.h"
#include "tests/faults/program_state.h"
#include "tests/support/held_index_lock.h"
#include "tests/support/shell_session.h"
#include "tests/support/wide_text.h"
#include "todo/todo_rows.h"

namespace {

constexpr wchar_t FIGURES_PATH[] = L"R:\\stress-figures.txt";
constexpr uint32_t DEFAULT_STEPS = 1000;
constexpr uint32_t DEFAULT_SECONDS = 60;
// Values drawn for every step, whatever it does and whatever the window shows.
constexpr int STEP_DRAWS = 8;
// Fewer steps than this in the time the run had means the steps wait on something.
constexpr uint32_t LEAST_STEPS_PER_SECOND = 2;
// The longest the closing round waits for a build, a scan or a search to end.
constexpr DWORD SETTLE_MS = 60000;
// A query keeps the first 259 units of the box; a pass finds at most 500,000 files.
constexpr size_t QUERY_LIMIT = 259;
constexpr size_t RESULT_CAP = 500000;
// The state image of an empty check box in the to-do view.
constexpr UINT EMPTY_BOX = 1;

enum UnitItem { UNIT_B = 0, UNIT_KB = 1, UNIT_MB = 2, UNIT_GB = 3 };
enum ModeItem { MODE_QUICK = 0, MODE_RECURSIVE = 1 };

// What is typed into the search box. A query finds from none to all of D:'s files; an
// empty one clears the results.
const wchar_t* const QUERIES[] = {
    L"source-file-0001", L"source-file-1", L"file-4", L"42", L"-00", L".cpp", L"SOURCE", L"src",
    L"module-1", L"project-007\\module-1", L"PROJECT-003\\", L"module-2\\src\\", L"src\\source-file-000",
    L"d:\\project-01", L"/src/", L"e:\\", L"\\kb\\k-0", L"k-", L"s-1", L".bin", L"dup", L"Dup.txt",
    L"报告", L"level-07\\", L"huge", L"zzz-nothing", L"file 1", L"*.cpp", L"",
};

struct ScanRoot {
  const wchar_t* typed;
  const wchar_t* root;  // as the scan keeps it: trailing separators removed
};
const ScanRoot SCAN_ROOTS[] = {
    {L"D:\\", L"D:"},
    {L"D:", L"D:"},
    {L"D:\\project-003", L"D:\\project-003"},
    {L"d:\\project-011\\module-07", L"d:\\project-011\\module-07"},
    {L"D:/project-002/", L"D:/project-002"},
    {L"D:\\project-019\\module-49\\src\\", L"D:\\project-019\\module-49\\src"},
    {L"D:\\project-999", L"D:\\project-999"},
    {L"E:\\", L"E:"},
    {L"E:\\small", L"E:\\small"},
    {L"e:\\kb", L"e:\\kb"},
    {L"E:\\mb\\", L"E:\\mb"},
    {L"E:\\deep", L"E:\\deep"},
    {L"E:\\中文", L"E:\\中文"},
    {L"E:\\case", L"E:\\case"},
    {L"E:\\nothing-here", L"E:\\nothing-here"},
};

struct ScanBounds {
  const wchar_t* minText;
  const wchar_t* maxText;
  int unit;
  uint64_t minBytes;  // 0: no lower bound
  uint64_t maxBytes;  // 0: no upper bound
};
const ScanBounds SCAN_BOUNDS[] = {
    {L"", L"", UNIT_MB, 0, 0},
    {L"1", L"2", UNIT_MB, 1048576, 2097152},
    {L"10", L"", UNIT_KB, 10240, 0},
    {L"", L"1", UNIT_KB, 0, 1024},
    {L"0", L"0", UNIT_B, 0, 0},
    {L"5", L"3", UNIT_KB, 5120, 3072},
    {L"1", L"", UNIT_GB, 1073741824, 0},
    {L"100", L"4000", UNIT_B, 100, 4000},
    {L"1048576", L"1048577", UNIT_B, 1048576, 1048577},
};

// What the closing round scans and searches for: D:\project-003, with no bounds, and
// "source-file-0001", which finds ten files there.
constexpr int CLOSING_SCAN_ROOT = 2;
constexpr int CLOSING_SCAN_BOUNDS = 0;
constexpr int CLOSING_QUERY = 0;

uint32_t environmentNumber(const wchar_t* name, uint32_t fallback) {
  wchar_t text[32] = L"";
  const DWORD length = GetEnvironmentVariableW(name, text, ARRAYSIZE(text));
  if (length == 0 || length >= ARRAYSIZE(text)) return fallback;
  wchar_t* end = nullptr;
  const unsigned long value = wcstoul(text, &end, 10);
  return end != text && *end == 0 ? (uint32_t)value : fallback;
}

wchar_t foldUnit(wchar_t unit) { return unit >= L'A' && unit <= L'Z' ? (wchar_t)(unit + 32) : unit; }

// Path units compared as the scan compares a root, and as a path query compares a path:
// ASCII letters folded, either slash.
wchar_t foldPathUnit(wchar_t unit) { return unit == L'/' ? L'\\' : foldUnit(unit); }

std::string pathOf(const FileRow& row) { return narrow(std::wstring(row.path, row.pathLength)); }

// What the driver has typed into the search box and which drive boxes it has ticked.
struct UserInput {
  std::wstring boxText;
  bool ticked[26] = {};
};

// A search as the user asked for it: the text of the box, folded and cut as a query is,
// and the drives ticked at the moment.
struct ExpectedQuery {
  std::wstring text;
  bool pathMode = false;
  bool filtered = false;  // some drive is ticked; with none, every drive is searched
  bool ticked[26] = {};
};

ExpectedQuery expectedQuery(const UserInput& input) {
  ExpectedQuery query;
  for (size_t i = 0; i < input.boxText.size() && i < QUERY_LIMIT; i++) {
    const wchar_t unit = input.boxText[i];
    query.pathMode = query.pathMode || unit == L'\\' || unit == L'/';
    query.text += foldUnit(unit);
  }
  for (int d = 0; d < 26; d++) {
    query.ticked[d] = input.ticked[d];
    query.filtered = query.filtered || input.ticked[d];
  }
  return query;
}

// Whether the query finds the file: the query inside the name (in path mode the path),
// ASCII letters folded and, in path mode, '/' standing for '\', on a ticked drive.
bool finds(const ExpectedQuery& query, const wchar_t* path, uint32_t pathLength, uint32_t nameLength) {
  if (query.text.empty() || nameLength > pathLength) return false;
  if (query.filtered) {
    const wchar_t drive = pathLength ? foldUnit(path[0]) : 0;
    if (drive < L'a' || drive > L'z' || !query.ticked[drive - L'a']) return false;
  }
  const wchar_t* text = query.pathMode ? path : path + (pathLength - nameLength);
  const uint32_t length = query.pathMode ? pathLength : nameLength;
  const auto compared = [&](wchar_t unit) { return query.pathMode ? foldPathUnit(unit) : foldUnit(unit); };
  const size_t wanted = query.text.size();
  for (uint32_t start = 0; start + wanted <= length; start++) {
    size_t j = 0;
    while (j < wanted && compared(text[start + j]) == compared(query.text[j])) j++;
    if (j == wanted) return true;
  }
  return false;
}

// The allocation failures the driver arms, followed until they have come: a pass that
// ran while one was pending may have been cut short by it.
struct FailureWatch {
  uint64_t armed = 0;    // failures armed so far
  bool pending = false;  // the last one has not come yet
  long failingCall = 0;  // memCallCount() once it has
};
// Where the failures stood at a moment.
struct FailureMark {
  uint64_t armed;
  bool pending;
};

FailureMark markOf(FailureWatch& watch) {
  if (watch.pending && memCallCount() >= watch.failingCall) watch.pending = false;
  return FailureMark{watch.armed, watch.pending};
}

// What the driver knew when a query was made: what the user asked for, and whether the
// index could change or an allocation fail before its results came.
struct QueryMoment {
  ExpectedQuery query;
  const IndexStore* store = nullptr;
  bool storeFilling = false;  // a first build was writing into the active store
  HANDLE builder = nullptr;   // the latest builder thread
  uint64_t buildsEnded = 0;
  FailureMark failures{};
};

// The last scan that started, as its form was filled.
struct StartedScan {
  const ScanRoot* root = nullptr;
  int mode = MODE_RECURSIVE;
  const ScanBounds* bounds = nullptr;
};

// Whether a row can come from the scan: a file under its root (in quick mode directly in
// it), or the root itself, within the bounds.
bool belongsToScan(const FileRow& row, const StartedScan& scan) {
  const uint32_t length = (uint32_t)wcslen(scan.root->root);
  if (row.pathLength < length) return false;
  for (uint32_t i = 0; i < length; i++)
    if (foldPathUnit(row.path[i]) != foldPathUnit(scan.root->root[i])) return false;
  if (row.pathLength > length) {
    if (row.path[length] != L'\\') return false;
    if (scan.mode == MODE_QUICK && wmemchr(row.path + length + 1, L'\\', row.pathLength - length - 1)) return false;
  }
  return row.size >= scan.bounds->minBytes && (scan.bounds->maxBytes == 0 || row.size <= scan.bounds->maxBytes);
}

// What the driver knows of the work it set going; the rows on show are judged against it.
struct Tracker {
  UserInput input;
  FailureWatch failures;
  FailureMark markBefore{};  // the failures as the event being handled began
  std::map<int32_t, QueryMoment> queries;  // every query the window made, by generation
  int32_t installedGeneration = 0;         // the query whose results were installed last
  StartedScan scan;
  uint64_t todoListedBefore = 0;  // to-do rows at the last check: the items after them are new
  std::string violation;  // the first broken promise seen while a message was handled
  uint64_t checkerHolds = 0;  // holds of indexLock by the checks' own row fetches
  HANDLE builder = nullptr;   // the latest builder thread seen
  LONG firstIndexGeneration = 0;
  LONG buildsCompleted = 0;  // as the run ends: how far indexGeneration moved
  uint64_t buildsStarted = 0, buildsEnded = 0;
  uint64_t scansDone = 0, scansWithRows = 0, resultsInstalled = 0, resultsDropped = 0;
  uint64_t wholeResultSets = 0;  // installed sets compared with every file their query finds
  uint64_t newTodoItems = 0;     // new to-do items seen with their empty box
  uint64_t mostResults = 0, mostScanRows = 0, mostTodoRows = 0;  // the largest lists checked
};

void noteViolation(Tracker& tracker, const std::string& text) {
  if (tracker.violation.empty()) tracker.violation = text;
}

// A builder starts only on this thread, one at most per message or step, and each one
// takes the place of the last in indexThread.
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
  moment.failures = tracker.markBefore;
  tracker.queries[generation] = moment;
}

// The first non-zero mark byte below rows, or -1: a new result starts with none marked.
int64_t firstMarked(const uint8_t* marks, uint64_t size, uint64_t rows) {
  for (uint64_t i = 0; marks && i < rows && i < size; i++)
    if (marks[i]) return (int64_t)i;
  return -1;
}

// No step opens a dialog box. One that opens all the same is answered from this thread,
// so that the run fails with its text instead of waiting in the box's loop.
class DialogWatch {
 public:
  DialogWatch() : uiThread_(GetCurrentThreadId()), thread_([this] { watch(); }) {}
  ~DialogWatch() {
    stop_ = true;
    thread_.join();
  }
  DialogWatch(const DialogWatch&) = delete;
  DialogWatch& operator=(const DialogWatch&) = delete;
  std::string seen() {
    std::lock_guard<std::mutex> guard(mutex_);
    return seen_;
  }

 private:
  static BOOL CALLBACK findBox(HWND window, LPARAM found) {
    wchar_t className[16] = L"";
    GetClassNameW(window, className, ARRAYSIZE(className));
    if (wcscmp(className, L"#32770") != 0 || !IsWindowVisible(window)) return TRUE;
    *(HWND*)found = window;
    return FALSE;
  }
  static BOOL CALLBACK appendText(HWND child, LPARAM text) {
    *(std::wstring*)text += L" " + windowText(child);
    return TRUE;
  }
  void watch() {
    while (!stop_) {
      HWND box = nullptr;
      EnumThreadWindows(uiThread_, findBox, (LPARAM)&box);
      if (box) {
        std::wstring text = windowText(box) + L":";
        EnumChildWindows(box, appendText, (LPARAM)&text);
        {
          std::lock_guard<std::mutex> guard(mutex_);
          seen_ += narrow(text) + "\n";
        }
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        pollUntil([box] { return !IsWindow(box); }, 5000);
      }
      Sleep(20);
    }
  }
  DWORD uiThread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string seen_;
  std::thread thread_;
};

// The bytes a heap block really holds: memAlloc takes its blocks from the process heap.
uint64_t blockBytes(const void* block) { return block ? (uint64_t)HeapSize(GetProcessHeap(), 0, block) : 0; }

std::string checkArray(const std::string& name, const void* block, uint64_t count, uint64_t capacity,
                       uint64_t elementBytes) {
  if (count > capacity)
    return name + ": count " + std::to_string(count) + " beyond capacity " + std::to_string(capacity);
  if (!block && capacity) return name + ": capacity " + std::to_string(capacity) + " without an array";
  if (block && blockBytes(block) < capacity * elementBytes)
    return name + ": capacity " + std::to_string(capacity) + " in a block of " + std::to_string(blockBytes(block)) +
           " bytes";
  return "";
}

HWND control(int id) { return GetDlgItem(mainWindow, id); }

int itemCount(int listId) { return (int)SendMessageW(control(listId), LVM_GETITEMCOUNT, 0, 0); }

HWND driveBox(wchar_t letter) {
  for (int n = 0; n < driveTable.driveCount; n++)
    if (driveTable.drives[n].letter == letter) return driveTable.drives[n].checkBox;
  return nullptr;
}

// A store as readers may find it: counts within capacities and blocks, and its contents
// as program_state.h checks them, the end bits of its names among them. The caller holds
// indexLock.
std::string checkStore(const char* name, const IndexStore* store) {
  const std::string prefix = name;
  std::string broken = checkArray(prefix + " entries", store->entries, store->entryCount, store->entryCapacity,
                                  sizeof(IndexEntry));
  if (broken.empty())
    broken = checkArray(prefix + " keys", store->keys, store->keyCount, store->keyCapacity, sizeof(IndexKey));
  if (broken.empty())
    broken = checkArray(prefix + " key pool", store->keyPool, store->keyPoolUsed, store->keyPoolCapacity,
                        sizeof(wchar_t));
  if (broken.empty())
    broken = checkArray(prefix + " path pool", store->pathPool, store->pathPoolUsed, store->pathPoolCapacity,
                        sizeof(wchar_t));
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
    if (finds(query, store.pathPool + entry.pathOffset, entry.pathLength, entry.nameLength))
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
                          moment.builder == indexThread && moment.buildsEnded == tracker.buildsEnded;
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
    if (!finds(query, row->path, row->pathLength, row->nameLength))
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

// One view item per to-do row, item i showing the name of row i and carrying its number,
// every item added since the last check with the empty check box; one path per row, no
// path twice (exact, case-sensitive).
std::string checkTodo(Tracker& tracker) {
  HWND list = control(ID_TODO_LIST);
  if ((uint64_t)itemCount(ID_TODO_LIST) != todoCount)
    return "the to-do view holds " + std::to_string(itemCount(ID_TODO_LIST)) + " items for " +
           std::to_string(todoCount) + " rows";
  const std::wstring label = windowText(control(ID_TODO_COUNT));
  if (label != L"待办文件：共 " + std::to_wstring(todoCount) + L" 项") return "the count label reads " + narrow(label);
  std::unordered_set<std::wstring> paths;
  for (uint64_t i = 0; i < todoCount; i++) {
    const FileRow& row = todoRows[i];
    const std::string at = "to-do item " + std::to_string(i);
    if (row.pathLength < 3 || row.pathLength > MAX_PATH_UNITS || row.nameLength > row.pathLength ||
        row.path[row.pathLength] != 0 || row.path[1] != L':')
      return "to-do row " + std::to_string(i) + " is no file's row";
    if (!paths.insert(std::wstring(row.path, row.pathLength)).second)
      return "to-do row " + std::to_string(i) + " repeats " + pathOf(row);
    wchar_t name[ROW_PATH_UNITS] = L"";
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = (int)i;
    item.pszText = name;
    item.cchTextMax = ROW_PATH_UNITS;
    if (!SendMessageW(list, LVM_GETITEMW, 0, (LPARAM)&item)) return at + " cannot be read";
    const std::wstring wanted(row.path + row.pathLength - row.nameLength, row.nameLength);
    if (name != wanted) return at + " shows " + narrow(name) + " for the row of " + pathOf(row);
    if (item.lParam != (LPARAM)i) return at + " carries row number " + std::to_string((long long)item.lParam);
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

std::string checkInvariants(Tracker& tracker, DialogWatch& dialogs) {
  if (!tracker.violation.empty()) return tracker.violation;
  if (!IsWindow(mainWindow)) return "the window is gone";
  if (!dialogs.seen().empty()) return "a dialog box opened: " + dialogs.seen();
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
  }
  noteQuery(tracker);
}

// The values of one step, all drawn before it looks at the window.
struct Draws {
  uint32_t value[STEP_DRAWS];
  uint32_t below(int i, uint32_t n) const { return value[i] % n; }
  bool chance(int i, uint32_t percent) const { return below(i, 100) < percent; }
  // A number below n from value i, as a fraction of n: a list's rows are chosen from the
  // same draw however many it holds.
  uint32_t within(int i, uint64_t n) const { return (uint32_t)((uint64_t)value[i] * n >> 32); }
};

std::string describeText(const std::wstring& text) {
  return text.size() > 40 ? "\"" + narrow(text.substr(0, 12)) + "...\" (" + std::to_string(text.size()) + " units)"
                          : "\"" + narrow(text) + "\"";
}

// The user's side: one random action per step.
class Driver {
 public:
  explicit Driver(uint32_t seed) : random_(seed) {}
  Tracker tracker;

  // Unticks every drive but D: and E:, which it ticks.
  void tickDataDrives() {
    for (int n = 0; n < driveTable.driveCount; n++) {
      const wchar_t letter = driveTable.drives[n].letter;
      const bool wanted = letter == L'D' || letter == L'E';
      SendMessageW(driveTable.drives[n].checkBox, BM_SETCHECK, wanted ? BST_CHECKED : BST_UNCHECKED, 0);
      if (letter >= L'A' && letter <= L'Z') tracker.input.ticked[letter - L'A'] = wanted;
    }
  }

  // Runs one action and returns what it did.
  std::string step() {
    Draws draws;
    for (uint32_t& value : draws.value) value = random_();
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
    };
    int total = 0;
    for (const Action& action : actions) total += action.weight;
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

  // Pumps, mostly briefly, so that steps come while workers run; now and then long, so
  // that builds and scans also get to their end.
  std::string pump(uint32_t value) {
    const uint32_t kind = value % 100, spread = value / 100;
    const DWORD ms = kind < 70 ? spread % 30 : kind < 95 ? 30 + spread % 120 : 150 + spread % 450;
    pumpUntil([] { return false; }, ms, [this](MSG& message) { dispatchTracked(message, tracker); });
    return "pumped " + std::to_string(ms) + " ms";
  }

  // Pumps until done() holds, or for at most timeoutMs.
  bool pumpUntilDone(const std::function<bool()>& done, DWORD timeoutMs) {
    return pumpUntil(done, timeoutMs, [this](MSG& message) { dispatchTracked(message, tracker); });
  }

  // Searches for text and waits until its results are installed and found whole, or a
  // promise is seen broken; false when neither came.
  bool searchWhole(const std::wstring& text) {
    const uint64_t before = tracker.wholeResultSets;
    setBox(text);
    click(ID_SEARCH_BUTTON);
    return pumpUntilDone([this, before] { return tracker.wholeResultSets != before || !tracker.violation.empty(); },
                         SETTLE_MS);
  }

  void click(int id) {
    tracker.markBefore = markOf(tracker.failures);
    pressButton(id);
    noteQuery(tracker);
  }

  // The user's text in the box; EN_CHANGE arms the debounce timer, which pumps let fire.
  void setBox(const std::wstring& text) {
    tracker.input.boxText = text;
    SetWindowTextW(control(ID_SEARCH_BOX), text.c_str());
  }

  // Toggles the box of a drive as a click does, and the driver's record of it.
  void clickDrive(wchar_t letter) {
    tracker.markBefore = markOf(tracker.failures);
    SendMessageW(driveBox(letter), BM_CLICK, 0, 0);
    tracker.input.ticked[letter - L'A'] = !tracker.input.ticked[letter - L'A'];
    noteQuery(tracker);
  }

  // Marks a run of rows of a result list as clicks in the 标记 column do, redrawing each.
  std::string markRowsOf(int listId, uint32_t first, uint32_t count) {
    for (uint32_t row = first; row < first + count; row++) {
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

  // A failure of one of the next allocations, on whichever thread makes it.
  void failAllocation(uint32_t nth) {
    memFailNth((long)nth);
    tracker.failures.armed++;
    tracker.failures.pending = true;
    tracker.failures.failingCall = memCallCount() + (long)nth;
  }

  void clearFailures() {
    memClearFailures();
    tracker.failures.pending = false;
  }

 private:
  // A query from two draws: mostly one of QUERIES, sometimes digits, now and then one
  // longer than a query may be (the search keeps its first 259 units).
  static std::wstring queryOf(uint32_t kind, uint32_t pick) {
    if (kind % 10 < 7) return QUERIES[pick % ARRAYSIZE(QUERIES)];
    if (kind % 10 < 9) {
      std::wstring digits;
      for (uint32_t n = 1 + kind / 10 % 4; n > 0; n--, pick /= 10) digits += (wchar_t)(L'0' + pick % 10);
      return digits;
    }
    return std::wstring(300, L'e');
  }

  std::string type(const Draws& draws) {
    std::wstring text = tracker.input.boxText;
    const uint32_t kind = draws.below(1, 4);
    if (kind < 2) {
      text = queryOf(draws.value[2], draws.value[3]);
    } else if (kind == 2) {
      static const wchar_t keys[] = L"0123456789-.\\ecp";
      text += keys[draws.below(4, ARRAYSIZE(keys) - 1)];
    } else if (!text.empty()) {
      text.pop_back();
    }
    setBox(text);
    return describeText(text);
  }

  std::string pressSearch(const Draws&) {
    click(ID_SEARCH_BUTTON);
    return "";
  }

  // Searches and, once the answer is queued for the window, clears or searches again
  // before it is handled: the queued batch is then stale.
  std::string supersedeSearch(const Draws& draws) {
    const std::wstring first = queryOf(draws.value[2], draws.value[3]);
    setBox(first);
    click(ID_SEARCH_BUTTON);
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

  // 清除 empties the box as well.
  std::string pressClear(const Draws&) {
    click(ID_SEARCH_CLEAR);
    tracker.input.boxText.clear();
    return "";
  }

  std::string pressRebuild(const Draws&) {
    click(ID_REBUILD_INDEX);
    return "";
  }

  std::string toggleDrive(const Draws& draws) {
    const wchar_t letter = draws.chance(1, 50) ? L'D' : L'E';
    clickDrive(letter);
    return std::string(1, (char)letter) + ":";
  }

  std::string startScan(const Draws& draws) {
    const ScanRoot& root = SCAN_ROOTS[draws.below(1, ARRAYSIZE(SCAN_ROOTS))];
    const ScanBounds& bounds = SCAN_BOUNDS[draws.below(2, ARRAYSIZE(SCAN_BOUNDS))];
    const int mode = draws.chance(3, 30) ? MODE_QUICK : MODE_RECURSIVE;
    SetWindowTextW(control(ID_SCAN_DIR), root.typed);
    SendMessageW(control(ID_SCAN_MODE), CB_SETCURSEL, mode, 0);
    SetWindowTextW(control(ID_SCAN_MIN_SIZE), bounds.minText);
    SetWindowTextW(control(ID_SCAN_MAX_SIZE), bounds.maxText);
    SendMessageW(control(ID_SCAN_UNIT), CB_SETCURSEL, bounds.unit, 0);
    // Start is disabled from a scan's start until its completion is handled.
    const bool idle = IsWindowEnabled(control(ID_SCAN_START)) != FALSE;
    click(ID_SCAN_START);
    const bool started = idle && !IsWindowEnabled(control(ID_SCAN_START));
    if (started) tracker.scan = StartedScan{&root, mode, &bounds};
    return narrow(root.typed) + (mode == MODE_QUICK ? " alone" : " and below") + ", " + narrow(bounds.minText) +
           " to " + narrow(bounds.maxText) + " in unit " + std::to_string(bounds.unit) +
           (started ? "" : " (not started)");
  }

  std::string stopScan(const Draws&) {
    click(ID_SCAN_STOP);
    return "";
  }
  std::string clearScan(const Draws&) {
    click(ID_SCAN_CLEAR);
    return "";
  }

  // A few rows, now and then a run of them, some beyond the rows on show.
  std::string markRandomRows(int listId, const Draws& draws) {
    const uint32_t kind = draws.below(3, 100);
    const uint32_t count = kind < 20 ? 1 + draws.below(4, kind < 8 ? 4000 : 800) : 1 + draws.below(4, 6);
    return markRowsOf(listId, draws.within(2, (uint64_t)itemCount(listId) + 3), count);
  }

  std::string markRows(const Draws& draws) {
    return markRandomRows(draws.chance(1, 50) ? ID_SEARCH_LIST : ID_SCAN_LIST, draws);
  }

  std::string markRowsIntoTodo(const Draws& draws) {
    const int listId = draws.chance(1, 50) ? ID_SEARCH_LIST : ID_SCAN_LIST;
    const std::string marked = markRandomRows(listId, draws);
    click(listId == ID_SEARCH_LIST ? ID_SEARCH_MARK : ID_SCAN_MARK);
    return marked;
  }

  std::string markSearchIntoTodo(const Draws&) {
    click(ID_SEARCH_MARK);
    return "";
  }
  std::string markScanIntoTodo(const Draws&) {
    click(ID_SCAN_MARK);
    return "";
  }

  // Ticks or selects a few items, so that 移除选中 has something to act on; the items are
  // drawn by a generator of their own, seeded from the step's draws, so the step draws no
  // more than any other. A failure armed for the choice would show the box that asks for
  // one.
  std::string removeTodoRows(const Draws& draws) {
    clearFailures();
    HWND list = control(ID_TODO_LIST);
    const int items = itemCount(ID_TODO_LIST);
    const bool ticks = draws.chance(1, 50);
    std::mt19937 picks(draws.value[3]);
    std::string chosen;
    for (uint32_t n = 1 + draws.below(2, 20); n > 0 && items > 0; n--) {
      const int item = (int)((uint64_t)picks() * (uint64_t)items >> 32);
      LVITEMW state{};
      state.state = ticks ? INDEXTOSTATEIMAGEMASK(2) : LVIS_SELECTED;
      state.stateMask = ticks ? LVIS_STATEIMAGEMASK : LVIS_SELECTED;
      SendMessageW(list, LVM_SETITEMSTATE, item, (LPARAM)&state);
      chosen += " " + std::to_string(item);
    }
    if (chosen.empty()) return "none of " + std::to_string(items) + " items chosen";
    click(ID_TODO_REMOVE);
    return std::string(ticks ? "ticked" : "selected") + chosen + " of " + std::to_string(items);
  }

  std::string tickAllOrNone(const Draws&) {
    click(ID_TODO_TOGGLE_ALL);
    return "";
  }

  std::string switchTab(const Draws& draws) {
    const int page = (int)draws.below(1, 4);
    HWND tabs = control(ID_TABS);
    SendMessageW(tabs, TCM_SETCURSEL, page, 0);
    NMHDR change{tabs, (UINT_PTR)ID_TABS, (UINT)TCN_SELCHANGE};
    SendMessageW(mainWindow, WM_NOTIFY, ID_TABS, (LPARAM)&change);
    return "page " + std::to_string(page);
  }

  // Brings a row into view and paints it at once, through LVN_GETDISPINFOW.
  std::string scrollList(const Draws& draws) {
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

  std::string failAnAllocation(const Draws& draws) {
    const uint32_t nth = 1 + draws.below(1, 10);
    failAllocation(nth);
    return "call " + std::to_string(nth) + " from now";
  }

  std::mt19937 random_;
};

// Lets the work under way end, then finishes one of each kind of work with nothing
// failing and the index still, and checks each: a build of D: and E: completes, a scan
// finds rows, a search installs every file it finds, marking adds to-do items. A program in which
// none of them gets anywhere fails here, whatever the random steps met. Returns the
// first problem, or "".
std::string closingRound(Driver& driver, DialogWatch& dialogs) {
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

  const auto scanEnded = [] { return !scanRunning && IsWindowEnabled(control(ID_SCAN_START)); };
  if (!driver.pumpUntilDone(scanEnded, SETTLE_MS)) return "the last scan did not end";
  if (tracker.scansWithRows == 0) {
    const ScanRoot& root = SCAN_ROOTS[CLOSING_SCAN_ROOT];
    const ScanBounds& bounds = SCAN_BOUNDS[CLOSING_SCAN_BOUNDS];
    SendMessageW(control(ID_SCAN_MODE), CB_SETCURSEL, MODE_RECURSIVE, 0);
    SetWindowTextW(control(ID_SCAN_DIR), root.typed);
    SetWindowTextW(control(ID_SCAN_MIN_SIZE), bounds.minText);
    SetWindowTextW(control(ID_SCAN_MAX_SIZE), bounds.maxText);
    SendMessageW(control(ID_SCAN_UNIT), CB_SETCURSEL, bounds.unit, 0);
    driver.click(ID_SCAN_START);
    tracker.scan = StartedScan{&root, MODE_RECURSIVE, &bounds};
    if (!driver.pumpUntilDone(scanEnded, SETTLE_MS)) return "a scan of " + narrow(root.typed) + " did not end";
    if (tracker.scansWithRows == 0) return "a scan of " + narrow(root.typed) + " found nothing";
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

// The figures of a run, in one line that a reader of the output can find.
std::string figuresLine(uint32_t seed, int steps, DWORD steppedMs, const IndexLockStats& stats,
                        const Tracker& tracker, DWORD closeMs) {
  std::string line = "[stress figures] seed " + std::to_string(seed) + ", " + std::to_string(steps) +
                     " steps in " + std::to_string(steppedMs) + " ms; builds ended " +
                     std::to_string(tracker.buildsEnded) + ", completed " +
                     std::to_string(tracker.buildsCompleted) + "; scans done " +
                     std::to_string(tracker.scansDone) + ", with rows " + std::to_string(tracker.scansWithRows) +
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
    DialogWatch dialogs;
    // C: is Wine's own and R: receives the figures; only D: and E: are ever indexed.
    ASSERT_TRUE(driveBox(L'D') && driveBox(L'E'));
    driver.tickDataDrives();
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
    EXPECT_EQ(dialogs.seen(), "");
  }
  EXPECT_EQ(memLiveBlocks(), liveBefore) << "blocks left after the clean exit";
  // A run cut short by a broken promise has said what broke; one that ran its course got
  // somewhere. Steps that each waited on something would leave it with few of them.
  if (!HasFailure()) {
    const uint32_t leastSteps = std::min<uint32_t>(steps, budgetMs / 1000 * LEAST_STEPS_PER_SECOND);
    EXPECT_GE(stepsRun, leastSteps) << "steps in " << steppedMs << " ms";
    EXPECT_GT(tracker.resultsInstalled, 0u);
    EXPECT_GT(tracker.mostResults, 0u);
    EXPECT_GT(tracker.mostScanRows, 0u);
    EXPECT_GT(tracker.mostTodoRows, 0u);
  }
  writeFigures(figuresLine(seed, (int)stepsRun, steppedMs, stats, tracker, closeMs));
}

}  // namespace
