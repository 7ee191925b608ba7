// The whole program in the real window under a seeded random mix of what a user does:
// typing and searching, clearing, rebuilding the index, ticking drives, scans of many
// roots and bounds, marking rows into the to-do list and removing them again, switching
// tabs and scrolling, now and then with an allocation made to fail, while builds, scans
// and searches run. After every step the driver checks what the locks promise, and at the
// end it closes the window with work under way.
// D: holds 100,000 files, E: a few hundred of many sizes (stress_setup.sh).
//
// TAMLO_STRESS_SEED replays a run (every failure names the seed); TAMLO_STRESS_STEPS and
// TAMLO_STRESS_SECONDS bound it. The figures of the run (steps, seed, the longest hold of
// indexLock by kind of holder) are printed and written to R:\stress-figures.txt, which is
// stress/stress-figures.txt in the build tree.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <algorithm>
#include <atomic>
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
#include "tests/support/shell_session.h"
#include "todo/todo_rows.h"

namespace {

constexpr wchar_t FIGURES_PATH[] = L"R:\\stress-figures.txt";
constexpr uint32_t DEFAULT_STEPS = 1000;
constexpr uint32_t DEFAULT_SECONDS = 60;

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

uint32_t environmentNumber(const wchar_t* name, uint32_t fallback) {
  wchar_t text[32] = L"";
  const DWORD length = GetEnvironmentVariableW(name, text, ARRAYSIZE(text));
  if (length == 0 || length >= ARRAYSIZE(text)) return fallback;
  wchar_t* end = nullptr;
  const unsigned long value = wcstoul(text, &end, 10);
  return end != text && *end == 0 ? (uint32_t)value : fallback;
}

wchar_t foldUnit(wchar_t unit) { return unit >= L'A' && unit <= L'Z' ? (wchar_t)(unit + 32) : unit; }

// Path units compared as the scan compares a root: ASCII letters folded, either slash.
wchar_t foldPathUnit(wchar_t unit) { return unit == L'/' ? L'\\' : foldUnit(unit); }

std::string narrow(const std::wstring& text) {
  std::string bytes(text.size() * 3 + 1, '\0');
  const int written = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), &bytes[0],
                                          (int)bytes.size(), nullptr, nullptr);
  bytes.resize(written > 0 ? (size_t)written : 0);
  return bytes;
}

std::string pathOf(const FileRow& row) { return narrow(std::wstring(row.path, row.pathLength)); }

// Whether the row is one the query finds: the query (folded, a '/' standing for '\' in
// path mode) inside the folded name, or the folded path in path mode, on a ticked drive
// when the query filters drives.
bool matchesQuery(const FileRow& row, const SearchQuery& query) {
  if (query.driveFilter) {
    const wchar_t drive = row.pathLength ? foldUnit(row.path[0]) : 0;
    if (drive < L'a' || drive > L'z' || !query.driveMask[drive - L'a']) return false;
  }
  const uint32_t length = query.pathMode ? row.pathLength : row.nameLength;
  const wchar_t* text = query.pathMode ? row.path : row.path + (row.pathLength - row.nameLength);
  const uint32_t wanted = (uint32_t)query.queryLength;
  for (uint32_t start = 0; start + wanted <= length; start++) {
    uint32_t j = 0;
    while (j < wanted && foldPathUnit(text[start + j]) == foldPathUnit(query.queryText[j])) j++;
    if (j == wanted) return true;
  }
  return false;
}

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
  std::map<int32_t, SearchQuery> queries;  // every query the window made, by generation
  int32_t installedGeneration = 0;         // the query whose results were installed last
  StartedScan scan;
  std::string violation;  // the first broken promise seen while a message was handled
  uint64_t checkerHolds = 0;  // holds of indexLock by the checks' own row fetches
  uint64_t buildsDone = 0, scansDone = 0, resultsInstalled = 0, resultsDropped = 0;
  uint64_t mostResults = 0, mostScanRows = 0, mostTodoRows = 0;  // the largest lists checked
};

void noteViolation(Tracker& tracker, const std::string& text) {
  if (tracker.violation.empty()) tracker.violation = text;
}

void noteQuery(Tracker& tracker) {
  EnterCriticalSection(&queryLock);
  const SearchQuery query = searchQuery;
  LeaveCriticalSection(&queryLock);
  if (query.queryGeneration != 0 && !tracker.queries.count(query.queryGeneration))
    tracker.queries[query.queryGeneration] = query;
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
        const DWORD start = GetTickCount();
        while (IsWindow(box) && GetTickCount() - start < 5000) Sleep(10);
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

HWND control(int id) { return GetDlgItem(mainWindow, id); }

void click(int id) { SendMessageW(control(id), BM_CLICK, 0, 0); }

int itemCount(int listId) { return (int)SendMessageW(control(listId), LVM_GETITEMCOUNT, 0, 0); }

HWND driveBox(wchar_t letter) {
  for (int n = 0; n < driveTable.driveCount; n++)
    if (driveTable.drives[n].letter == letter) return driveTable.drives[n].checkBox;
  return nullptr;
}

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

// A store as readers may find it: counts within capacities and blocks, one key per entry,
// every path and name inside its pool, every key the folded name of its entry. The
// caller holds indexLock.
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
  if (!broken.empty()) return broken;
  if (store->keyCount != store->entryCount)
    return prefix + ": " + std::to_string(store->keyCount) + " keys for " + std::to_string(store->entryCount) +
           " entries";
  for (uint64_t n = 0; n < store->entryCount; n++) {
    const IndexEntry& entry = store->entries[n];
    if (entry.pathLength == 0 || entry.pathLength > MAX_PATH_UNITS || entry.nameLength == 0 ||
        entry.nameLength > entry.pathLength || (uint64_t)entry.pathOffset + entry.pathLength > store->pathPoolUsed)
      return prefix + ": entry " + std::to_string(n) + " lies outside its path pool";
  }
  for (uint64_t k = 0; k < store->keyCount; k++) {
    const IndexKey& key = store->keys[k];
    if (key.entry >= store->entryCount || (uint64_t)key.keyOffset + key.keyLength > store->keyPoolUsed)
      return prefix + ": key " + std::to_string(k) + " names no entry or lies outside its pool";
    const IndexEntry& entry = store->entries[key.entry];
    const wchar_t* fileName = store->pathPool + entry.pathOffset + (entry.pathLength - entry.nameLength);
    bool same = key.keyLength == entry.nameLength;
    for (uint32_t i = 0; same && i < key.keyLength; i++) same = store->keyPool[key.keyOffset + i] == foldUnit(fileName[i]);
    if (!same) return prefix + ": key " + std::to_string(k) + " is not the folded name of its entry";
  }
  return "";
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
    if (!matchesQuery(*row, installed->second))
      return "search row " + std::to_string(r) + " shows " + pathOf(*row) + ", which query \"" +
             narrow(installed->second.queryText) + "\" does not find";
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

// One view item and one path per to-do row, no path twice (exact, case-sensitive).
std::string checkTodo() {
  if ((uint64_t)itemCount(ID_TODO_LIST) != todoCount)
    return "the to-do view holds " + std::to_string(itemCount(ID_TODO_LIST)) + " items for " +
           std::to_string(todoCount) + " rows";
  const std::wstring label = windowText(control(ID_TODO_COUNT));
  if (label != L"待办文件：共 " + std::to_wstring(todoCount) + L" 项") return "the count label reads " + narrow(label);
  std::unordered_set<std::wstring> paths;
  for (uint64_t i = 0; i < todoCount; i++) {
    const FileRow& row = todoRows[i];
    if (row.pathLength < 3 || row.pathLength > MAX_PATH_UNITS || row.nameLength > row.pathLength ||
        row.path[row.pathLength] != 0 || row.path[1] != L':')
      return "to-do row " + std::to_string(i) + " is no file's row";
    if (!paths.insert(std::wstring(row.path, row.pathLength)).second)
      return "to-do row " + std::to_string(i) + " repeats " + pathOf(row);
  }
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
  const uint64_t holdsBefore = indexLockStats().holds[(int)LockHolder::Window];
  EnterCriticalSection(&indexLock);
  broken = checkArrays();
  if (broken.empty()) broken = checkSearchRows(tracker);
  if (broken.empty()) broken = checkScanRows(tracker);
  if (broken.empty()) broken = checkTodo();
  tracker.mostResults = std::max(tracker.mostResults, resultCount);
  tracker.mostScanRows = std::max(tracker.mostScanRows, scanRowCount);
  tracker.mostTodoRows = std::max(tracker.mostTodoRows, todoCount);
  LeaveCriticalSection(&indexLock);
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
  // A finished build has swapped the stores, and its completion has not been handled:
  // the moment in which the rows on show must already fit the new index.
  if (ours && message.message == WM_APP_INDEX_DONE) {
    const std::string broken = checkState(tracker);
    if (!broken.empty()) noteViolation(tracker, "with a build's completion queued: " + broken);
  }
  if (ours && message.message == WM_APP_SEARCH_RESULTS && message.lParam) {
    // Held across the handler, so that no index swap comes between its generation check
    // and this one.
    EnterCriticalSection(&indexLock);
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
    } else {
      tracker.resultsDropped++;
      if (std::vector<uint32_t>(resultEntries, resultEntries + resultCount) != shown)
        noteViolation(tracker, "the results of a replaced query were installed");
    }
    LeaveCriticalSection(&indexLock);
  } else {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (ours && message.message == WM_APP_INDEX_DONE) {
    tracker.buildsDone++;
    // The version check that a completed build arms has no part in this run.
    KillTimer(mainWindow, TIMER_UPDATE_CHECK);
  }
  if (ours && message.message == WM_APP_SCAN_DONE) {
    tracker.scansDone++;
    EnterCriticalSection(&indexLock);
    if (firstMarked(scanMarks, scanMarksSize, scanRowCount) >= 0)
      noteViolation(tracker, "a finished scan shows a row marked");
    LeaveCriticalSection(&indexLock);
  }
  noteQuery(tracker);
}

// The user's side: one random action per step.
class Driver {
 public:
  explicit Driver(uint32_t seed) : random_(seed) {}
  Tracker tracker;

  int below(int n) { return n > 0 ? std::uniform_int_distribution<int>(0, n - 1)(random_) : 0; }
  bool chance(int percent) { return below(100) < percent; }

  // Runs one action and returns its name.
  const char* step() {
    struct Action {
      const char* name;
      int weight;
      void (Driver::*run)();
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
    int pick = below(total);
    for (const Action& action : actions) {
      if (pick < action.weight) {
        (this->*action.run)();
        noteQuery(tracker);
        return action.name;
      }
      pick -= action.weight;
    }
    return "nothing";
  }

  // Mostly short pumps, so that steps come while workers run; now and then a long one,
  // so that builds and scans also get to their end.
  void pump() {
    const int kind = below(100);
    const DWORD ms = kind < 70 ? (DWORD)below(30) : kind < 95 ? 30 + (DWORD)below(120) : 150 + (DWORD)below(450);
    pumpUntil([] { return false; }, ms, [this](MSG& message) { dispatchTracked(message, tracker); });
  }

 private:
  std::wstring query() {
    const int kind = below(10);
    if (kind < 7) return QUERIES[below(ARRAYSIZE(QUERIES))];
    if (kind < 9) {
      std::wstring digits;
      for (int n = 1 + below(4); n > 0; n--) digits += (wchar_t)(L'0' + below(10));
      return digits;
    }
    // Longer than a query may be: the search keeps its first 259 units.
    return std::wstring(300, L'e');
  }

  void type() {
    HWND box = control(ID_SEARCH_BOX);
    std::wstring text = windowText(box);
    const int kind = below(4);
    if (kind < 2) {
      text = query();
    } else if (kind == 2) {
      static const wchar_t keys[] = L"0123456789-.\\ecp";
      text += keys[below(ARRAYSIZE(keys) - 1)];
    } else if (!text.empty()) {
      text.pop_back();
    }
    // EN_CHANGE arms the debounce timer; the pumps let it fire.
    SetWindowTextW(box, text.c_str());
  }

  void pressSearch() { click(ID_SEARCH_BUTTON); }

  // Searches and, once the answer is queued for the window, clears or searches again
  // before it is handled: the queued batch is then stale.
  void supersedeSearch() {
    SetWindowTextW(control(ID_SEARCH_BOX), query().c_str());
    click(ID_SEARCH_BUTTON);
    const DWORD start = GetTickCount();
    MSG queued;
    while (!PeekMessageW(&queued, mainWindow, WM_APP_SEARCH_RESULTS, WM_APP_SEARCH_RESULTS, PM_NOREMOVE) &&
           GetTickCount() - start < 3000)
      Sleep(1);
    if (chance(50)) {
      click(ID_SEARCH_CLEAR);
      return;
    }
    SetWindowTextW(control(ID_SEARCH_BOX), query().c_str());
    click(ID_SEARCH_BUTTON);
  }
  void pressClear() { click(ID_SEARCH_CLEAR); }
  void pressRebuild() { click(ID_REBUILD_INDEX); }
  void toggleDrive() { SendMessageW(driveBox(chance(50) ? L'D' : L'E'), BM_CLICK, 0, 0); }

  void startScan() {
    const ScanRoot& root = SCAN_ROOTS[below(ARRAYSIZE(SCAN_ROOTS))];
    const ScanBounds& bounds = SCAN_BOUNDS[below(ARRAYSIZE(SCAN_BOUNDS))];
    const int mode = chance(30) ? MODE_QUICK : MODE_RECURSIVE;
    SetWindowTextW(control(ID_SCAN_DIR), root.typed);
    SendMessageW(control(ID_SCAN_MODE), CB_SETCURSEL, mode, 0);
    SetWindowTextW(control(ID_SCAN_MIN_SIZE), bounds.minText);
    SetWindowTextW(control(ID_SCAN_MAX_SIZE), bounds.maxText);
    SendMessageW(control(ID_SCAN_UNIT), CB_SETCURSEL, bounds.unit, 0);
    // Start is disabled from a scan's start until its completion is handled.
    const bool idle = IsWindowEnabled(control(ID_SCAN_START)) != FALSE;
    click(ID_SCAN_START);
    if (idle && !IsWindowEnabled(control(ID_SCAN_START))) tracker.scan = StartedScan{&root, mode, &bounds};
  }

  void stopScan() { click(ID_SCAN_STOP); }
  void clearScan() { click(ID_SCAN_CLEAR); }

  void markRows() { markRowsOf(chance(50) ? ID_SEARCH_LIST : ID_SCAN_LIST); }

  void markRowsIntoTodo() {
    const int listId = chance(50) ? ID_SEARCH_LIST : ID_SCAN_LIST;
    markRowsOf(listId);
    click(listId == ID_SEARCH_LIST ? ID_SEARCH_MARK : ID_SCAN_MARK);
  }

  // Toggles marks as a click in the 标记 column does, redrawing the row: a few rows, now
  // and then a run of them, some beyond the rows on show.
  void markRowsOf(int listId) {
    const int shown = itemCount(listId);
    int first = below(shown + 3);
    int count = 1 + below(6);
    const int kind = below(100);
    if (kind < 20) {
      first = below(shown + 1);
      count = 1 + below(kind < 8 ? 4000 : 800);
    }
    for (int row = first; row < first + count; row++) {
      lockIndex();
      if (listId == ID_SEARCH_LIST && searchMarks && (uint64_t)row < resultCount && (uint64_t)row < searchMarksSize)
        searchMarks[row] ^= 1;
      if (listId == ID_SCAN_LIST && scanMarks && (uint64_t)row < scanRowCount && (uint64_t)row < scanMarksSize)
        scanMarks[row] ^= 1;
      unlockIndex();
      SendMessageW(control(listId), LVM_REDRAWITEMS, row, row);
    }
    UpdateWindow(control(listId));
  }

  void markSearchIntoTodo() { click(ID_SEARCH_MARK); }
  void markScanIntoTodo() { click(ID_SCAN_MARK); }

  // Ticks or selects a few items, so that 移除选中 has something to act on. A failure
  // armed for the choice would show the box that asks for one.
  void removeTodoRows() {
    HWND list = control(ID_TODO_LIST);
    const int items = itemCount(ID_TODO_LIST);
    if (items == 0) return;
    memClearFailures();
    const bool ticks = chance(50);
    for (int n = 1 + below(items < 20 ? items : 20); n > 0; n--) {
      LVITEMW state{};
      state.state = ticks ? INDEXTOSTATEIMAGEMASK(2) : LVIS_SELECTED;
      state.stateMask = ticks ? LVIS_STATEIMAGEMASK : LVIS_SELECTED;
      SendMessageW(list, LVM_SETITEMSTATE, below(items), (LPARAM)&state);
    }
    click(ID_TODO_REMOVE);
  }

  void tickAllOrNone() { click(ID_TODO_TOGGLE_ALL); }

  void switchTab() {
    HWND tabs = control(ID_TABS);
    SendMessageW(tabs, TCM_SETCURSEL, below(4), 0);
    NMHDR change{tabs, (UINT_PTR)ID_TABS, (UINT)TCN_SELCHANGE};
    SendMessageW(mainWindow, WM_NOTIFY, ID_TABS, (LPARAM)&change);
  }

  // Brings a random row into view and paints it at once, through LVN_GETDISPINFOW.
  void scrollList() {
    static const int lists[] = {ID_SEARCH_LIST, ID_SCAN_LIST, ID_TODO_LIST};
    const int listId = lists[below(3)];
    const int shown = itemCount(listId);
    if (shown == 0) return;
    SendMessageW(control(listId), LVM_ENSUREVISIBLE, below(shown), FALSE);
    UpdateWindow(control(listId));
  }

  // One of the next allocations fails, on whichever thread makes it: every promise above
  // holds also when a growth is dropped.
  void failAnAllocation() { memFailNth(1 + below(10)); }

  std::mt19937 random_;
};

// The figures of a run, in one line that a reader of the output can find.
std::string figuresLine(uint32_t seed, int steps, DWORD steppedMs, const IndexLockStats& stats,
                        const Tracker& tracker, DWORD closeMs) {
  std::string line = "[stress figures] seed " + std::to_string(seed) + ", " + std::to_string(steps) +
                     " steps in " + std::to_string(steppedMs) + " ms; builds done " +
                     std::to_string(tracker.buildsDone) + ", scans done " + std::to_string(tracker.scansDone) +
                     ", result sets installed " + std::to_string(tracker.resultsInstalled) + " and dropped " +
                     std::to_string(tracker.resultsDropped) + "; largest lists checked: " +
                     std::to_string(tracker.mostResults) + " results, " + std::to_string(tracker.mostScanRows) +
                     " scan rows, " + std::to_string(tracker.mostTodoRows) +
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
  int stepsRun = 0;
  DWORD steppedMs = 0;
  IndexLockStats stats{};
  DWORD closeMs = 0;
  {
    ShellSession shell;
    ASSERT_TRUE(shell.started());
    DialogWatch dialogs;
    // C: is Wine's own and R: receives the figures; only D: and E: are ever indexed.
    SendMessageW(driveBox(L'C'), BM_SETCHECK, BST_UNCHECKED, 0);
    SendMessageW(driveBox(L'R'), BM_SETCHECK, BST_UNCHECKED, 0);
    ASSERT_TRUE(driveBox(L'D') && driveBox(L'E'));
    resetIndexLockStats();
    resetWorkerCounts();
    click(ID_REBUILD_INDEX);

    const DWORD start = GetTickCount();
    while ((uint32_t)stepsRun < steps && GetTickCount() - start < budgetMs) {
      const char* action = driver.step();
      stepsRun++;
      driver.pump();
      const std::string broken = checkInvariants(tracker, dialogs);
      if (!broken.empty()) {
        ADD_FAILURE() << "after step " << stepsRun << " (" << action << "): " << broken;
        break;
      }
    }
    steppedMs = GetTickCount() - start;
    memClearFailures();
    stats = indexLockStats();
    EXPECT_LE(mostWorkersAtOnce(LockHolder::IndexBuilder), 1);
    EXPECT_LE(mostWorkersAtOnce(LockHolder::ScanThread), 1);
    // The to-do rows name files that exist: nothing in the run touched them.
    for (uint64_t i = 0; i < todoCount; i++)
      EXPECT_NE(GetFileAttributesW(todoRows[i].path), INVALID_FILE_ATTRIBUTES) << pathOf(todoRows[i]);

    // Closed with whatever the last steps left running.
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
  writeFigures(figuresLine(seed, stepsRun, steppedMs, stats, tracker, closeMs));
}

}  // namespace
