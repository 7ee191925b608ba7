// Marking search rows into the to-do list: 1,000, 10,000 and 100,000 rows into an empty
// list that has no memory yet, so that every round grows it from its first capacity, then
// the same rows again (all of them duplicates), in the real window. The cost
// per row should not grow with the list. Then 500,000 rows, into an empty list and again:
// the longest time the window's thread held indexLock in one piece, as the test build's
// lock helpers count it, and the longest wait of a second thread that keeps asking for the
// lock meanwhile; the builder, the walkers and the search wait as long. Run by hand
// (bench/run_todo_bench.sh); it exits with 1 when a figure misses its target.
#include <windows.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <algorithm>
#include <vector>

#include "app/ids.h"
#include "app/locks.h"
#include "app/memory.h"
#include "app/shared_state.h"
#include "bench/lock_probe.h"
#include "app/startup.h"
#include "index/directory_walker.h"
#include "index/index_store.h"
#include "lists/format.h"
#include "search/search_query.h"
#include "todo/todo_list.h"
#include "todo/todo_rows.h"

namespace {

constexpr uint32_t STORE_FILES = 500000;
constexpr uint32_t HOLD_ROWS = 500000;
constexpr double TARGET_HOLD_MS = 2.0;
constexpr int ROUNDS = 3;

// Stages one synthetic file of a plausible length, flushing full batches.
bool stageFile(uint32_t number) {
  wchar_t path[ROW_PATH_UNITS];
  const int pathLength = formatWide(path, ROW_PATH_UNITS, L"C:\\Users\\bench\\Documents\\projects\\folder%04u\\report-%06u.docx",
                                    number / 100, number);
  const uint32_t nameLength = 18;  // report-NNNNNN.docx
  if (indexBatch.count == INDEX_BATCH_FILES) flushIndexBatch();
  return stageIndexFile(path, (uint32_t)pathLength, nameLength, number * 7ull, FILE_ATTRIBUTE_ARCHIVE,
                        1600000000u + number, 1600000000u);
}

bool fillStore() {
  buildingStore = activeStore;
  for (uint32_t n = 0; n < STORE_FILES; n++)
    if (!stageFile(n)) return false;
  flushIndexBatch();
  buildingStore = nullptr;
  return activeStore->entryCount == STORE_FILES;
}

// The first count entries are the search results, every one of them marked.
bool setMarkedResults(uint32_t count) {
  if (!resultEntries || resultCapacity < count) return false;
  EnterCriticalSection(&indexLock);
  for (uint32_t i = 0; i < count; i++) resultEntries[i] = i;
  resultCount = count;
  LeaveCriticalSection(&indexLock);
  uint8_t* marks = (uint8_t*)memRealloc(searchMarks, count);
  if (!marks) return false;
  memset(marks, 1, count);
  searchMarks = marks;
  searchMarksSize = count;
  return true;
}

double now() {
  LARGE_INTEGER counter, frequency;
  QueryPerformanceCounter(&counter);
  QueryPerformanceFrequency(&frequency);
  return (double)counter.QuadPart / (double)frequency.QuadPart;
}

template <typename Body>
double timed(Body body) {
  const double start = now();
  body();
  return now() - start;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The cost per row at 100,000 rows may be at most this many times the cost at 1,000.
constexpr double TARGET_GROWTH = 2.0;

struct Figures {
  double added;       // seconds per row, marking into an empty list
  double duplicates;  // seconds per row, marking the same rows again
  double rebuild;     // seconds per row, rebuilding the view alone
};

Figures measure(uint32_t rows) {
  std::vector<double> added, duplicates, rebuild;
  for (int round = 0; round < ROUNDS; round++) {
    // A clear keeps the capacity: freed, the rows grow again from nothing.
    releaseTodoRows();
    rebuildTodoView();
    if (todoCapacity != 0) {
      fprintf(stderr, "the list kept a capacity of %llu rows\n", (unsigned long long)todoCapacity);
      exit(1);
    }
    added.push_back(timed(markSearchResults) / rows);
    duplicates.push_back(timed(markSearchResults) / rows);
    rebuild.push_back(timed(rebuildTodoView) / rows);
    if (todoCount != rows) {
      fprintf(stderr, "%u rows marked, %llu listed\n", rows, (unsigned long long)todoCount);
      exit(1);
    }
  }
  return Figures{median(added), median(duplicates), median(rebuild)};
}

struct Hold {
  double totalMs;
  double longestHoldMs;  // the window thread's longest single hold
  uint64_t holds;
  double longestWaitMs;  // of the probing thread
};

Hold markWhileProbed() {
  resetIndexLockStats();
  LockProbe probe;
  const double total = timed(markSearchResults);
  const double longestWaitMs = probe.stop();
  const IndexLockStats stats = indexLockStats();
  const int window = (int)LockHolder::Window;
  return Hold{total * 1000, stats.longestHoldUs[window] / 1000.0, stats.holds[window], longestWaitMs};
}

bool reportHold(const char* label, const Hold& hold) {
  const bool met = hold.longestHoldMs <= TARGET_HOLD_MS;
  printf("%s: %.0f ms in all, longest hold %.3f ms of %llu holds (target %.0f ms: %s),"
         " longest wait of another thread %.3f ms\n",
         label, hold.totalMs, hold.longestHoldMs, (unsigned long long)hold.holds, TARGET_HOLD_MS,
         met ? "met" : "missed", hold.longestWaitMs);
  return met;
}

}  // namespace

int main() {
  if (!startShell(GetModuleHandleW(nullptr), SW_SHOWNOACTIVATE)) return 1;
  KillTimer(mainWindow, TIMER_INDEX_START);
  if (!fillStore()) {
    fprintf(stderr, "cannot fill the store\n");
    return 1;
  }
  printf("Marking search rows into the to-do list (median of %d rounds; microseconds per row)\n", ROUNDS);
  printf("%8s %14s %14s %16s\n", "rows", "into empty", "all duplicates", "view rebuild");
  const uint32_t sizes[] = {1000, 10000, 100000};
  Figures figures[3];
  for (int i = 0; i < 3; i++) {
    if (!setMarkedResults(sizes[i])) return 1;
    figures[i] = measure(sizes[i]);
    printf("%8u %14.2f %14.2f %16.2f\n", sizes[i], figures[i].added * 1e6, figures[i].duplicates * 1e6,
           figures[i].rebuild * 1e6);
  }
  const double addedGrowth = figures[2].added / figures[0].added;
  const double duplicateGrowth = figures[2].duplicates / figures[0].duplicates;
  const bool met = addedGrowth <= TARGET_GROWTH && duplicateGrowth <= TARGET_GROWTH;
  printf("per-row cost at 100,000 over 1,000: into empty %.2f, all duplicates %.2f (target: at most %.0f: %s)\n",
         addedGrowth, duplicateGrowth, TARGET_GROWTH, met ? "met" : "missed");

  printf("\nMarking %u search rows, with a second thread asking for indexLock throughout\n", HOLD_ROWS);
  if (!setMarkedResults(HOLD_ROWS)) return 1;
  releaseTodoRows();
  rebuildTodoView();
  const bool intoEmpty = reportHold("into an empty list", markWhileProbed());
  const bool listed = todoCount == HOLD_ROWS;
  const bool again = reportHold("again, all duplicates", markWhileProbed());
  if (!listed || todoCount != HOLD_ROWS) {
    fprintf(stderr, "%u rows marked, %llu listed\n", HOLD_ROWS, (unsigned long long)todoCount);
    return 1;
  }
  const bool held = intoEmpty && again;

  PostMessageW(mainWindow, WM_CLOSE, 0, 0);
  runMessageLoop();
  return shutdownShell() && met && held ? 0 : 1;
}
