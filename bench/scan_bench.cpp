// The scan's index answer over an index of 1,000,000 entries made in memory, for a root
// that holds most of them and for one that holds few: its total time, and the longest
// time indexLock was held in one piece, as the test build's lock helpers count it, next
// to the stretches between the answer's pauses and the longest wait of a second thread
// that keeps asking for the lock; and the rows it found, which must be the files of the
// root, path for path and size for size in index order: a scan that walked the disk
// instead would find none, one that dropped a slice of the index would find too few. Then,
// given a folder of 100,000 files on disk, a scan that walks it: the longest hold of the
// scan thread, whose flushes hand over 8,192 rows at a time. Run by hand
// (bench/run_scan_bench.sh); it exits with 1 when a figure misses its target.
#include <windows.h>
#include <shellapi.h>
#include <process.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#include <algorithm>
#include <vector>

#include "app/locks.h"
#include "app/memory.h"
#include "app/shared_state.h"
#include "app/test_hooks.h"
#include "bench/lock_probe.h"
#include "lists/format.h"
#include "scan/scan_rows.h"
#include "scan/scan_thread.h"
#include "tests/scan/made_index.h"

namespace {

constexpr uint64_t INDEX_FILES = 1000000;
constexpr uint64_t MOST_FILES = 950000;  // D:\Most, first in store order
constexpr uint64_t FEW_FILES = 10000;    // D:\Few, next; the rest under D:\Rest
constexpr int ROUNDS = 5;
constexpr double TARGET_HOLD_MS = 5.0;
constexpr double TARGET_DISK_HOLD_MS = 2.0;
constexpr uint64_t DISK_FILES = 100000;

double frequency;

double nowMs() {
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return (double)counter.QuadPart * 1000.0 / frequency;
}

void describeFile(uint64_t i, MadeFile* file) {
  const wchar_t* folder = i < MOST_FILES ? L"Most" : i < MOST_FILES + FEW_FILES ? L"Few" : L"Rest";
  // A hundred files a subfolder, as a walk lists them: folder by folder.
  file->pathLength = (uint32_t)formatWide(file->path, ROW_PATH_UNITS, L"D:\\%s\\d%05llu\\file%07llu.dat", folder,
                                          (unsigned long long)(i / 100), (unsigned long long)i);
  file->nameLength = 15;
  file->size = i * 4096;
}

// The answer's stretches under indexLock, from its pauses: a stretch begins when the lock
// is taken back and ends when it is let go.
double heldSinceMs;
double longestHeldMs;

void notePause(ScanPause moment) {
  const double now = nowMs();
  if (moment == ScanPause::Released)
    longestHeldMs = std::max(longestHeldMs, now - heldSinceMs);
  else
    heldSinceMs = now;
}

// Whether the rows are the files first to first + count of the index, in its order, each
// with its path and size.
bool rowsAreFiles(uint64_t first, uint64_t count) {
  if (scanRowCount != count) return false;
  MadeFile file;
  for (uint64_t r = 0; r < count; r++) {
    describeFile(first + r, &file);
    const FileRow& row = scanRows[r];
    if (row.pathLength != file.pathLength || row.size != file.size ||
        wmemcmp(row.path, file.path, file.pathLength) != 0)
      return false;
  }
  return true;
}

struct Round {
  double totalMs;
  double longestHoldMs;
  double longestWaitMs;
  uint64_t rows;
  bool rootFiles;  // the rows are the root's files, in index order
  double lockLongestMs;  // the lock helpers' own measure: outermost holds by the scan thread
  uint64_t lockHolds;
};

Round answer(const wchar_t* root, uint64_t first, uint64_t files) {
  ScanRequest* request = (ScanRequest*)memAllocZeroed(sizeof(ScanRequest));
  if (!request) exit(1);
  request->rootLength = formatWide(request->root, ROW_PATH_UNITS, L"%s", root);
  scanStop = 0;
  scanRunning = 1;
  longestHeldMs = 0;
  resetIndexLockStats();
  LockProbe probe;
  // The first stretch begins before the thread does: a slight overestimate.
  const double start = nowMs();
  heldSinceMs = start;
  HANDLE thread = (HANDLE)_beginthreadex(nullptr, SCAN_THREAD_STACK_BYTES, scanThreadMain, request,
                                         STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (!thread) {
    fprintf(stderr, "cannot start a thread\n");
    exit(1);
  }
  WaitForSingleObject(thread, INFINITE);
  const double end = nowMs();
  CloseHandle(thread);
  const double longestWaitMs = probe.stop();
  // The last stretch ended before the thread did.
  const double longestHold = std::max(longestHeldMs, end - heldSinceMs);
  const IndexLockStats stats = indexLockStats();
  const int scan = (int)LockHolder::ScanThread;
  return Round{end - start, longestHold, longestWaitMs, scanRowCount, rowsAreFiles(first, files),
               stats.longestHoldUs[scan] / 1000.0, stats.holds[scan]};
}

// Whether the rounds of one root met the targets: every round found the root's files,
// and no hold took longer than the target.
bool report(const char* label, const wchar_t* root, uint64_t first, uint64_t files) {
  std::vector<Round> rounds;
  for (int round = 0; round < ROUNDS; round++) {
    rounds.push_back(answer(root, first, files));
    const Round& done = rounds.back();
    printf("  round %d: %llu rows%s, total %.1f ms, longest hold %.2f ms (%.2f ms of %llu holds as the lock counts them),"
           " longest wait of another thread %.2f ms\n",
           round + 1, (unsigned long long)done.rows, done.rootFiles ? "" : " (NOT the root's files)", done.totalMs,
           done.longestHoldMs, done.lockLongestMs,
           (unsigned long long)done.lockHolds, done.longestWaitMs);
  }
  std::vector<double> totals;
  double worstHold = 0, worstStretch = 0, worstWait = 0;
  bool allFound = true;
  for (const Round& done : rounds) {
    allFound = allFound && done.rootFiles;
    totals.push_back(done.totalMs);
    worstHold = std::max(worstHold, done.lockLongestMs);
    worstStretch = std::max(worstStretch, done.longestHoldMs);
    worstWait = std::max(worstWait, done.longestWaitMs);
  }
  std::sort(totals.begin(), totals.end());
  // The lock's own measure decides: the stretches between pauses also take in the
  // thread's start and end, and the hook's own time.
  printf("%s: median total %.1f ms; longest hold %.2f ms (stretch between pauses %.2f ms), longest wait %.2f ms"
         " over %d rounds (target %.0f ms: %s); rows %s the %llu files of the root\n",
         label, totals[totals.size() / 2], worstHold, worstStretch, worstWait, ROUNDS, TARGET_HOLD_MS,
         worstHold <= TARGET_HOLD_MS ? "met" : "missed", allFound ? "are" : "are NOT", (unsigned long long)files);
  return allFound && worstHold <= TARGET_HOLD_MS;
}

// Scans the folder from disk, ROUNDS times: the index holds no drive of it.
bool reportDisk(const wchar_t* folder) {
  bool allFound = true;
  double worstHold = 0, worstWait = 0;
  for (int round = 0; round < ROUNDS; round++) {
    scanRowCount = 0;  // as a Start does
    const Round done = answer(folder, 0, 0);
    // Wine's drive roots may hold a few files of its own beside the tree.
    allFound = allFound && done.rows >= DISK_FILES;
    worstHold = std::max(worstHold, done.lockLongestMs);
    worstWait = std::max(worstWait, done.longestWaitMs);
    printf("  round %d: %llu rows, total %.1f ms, longest hold %.3f ms of %llu holds, longest wait of another"
           " thread %.3f ms\n",
           round + 1, (unsigned long long)done.rows, done.totalMs, done.lockLongestMs,
           (unsigned long long)done.lockHolds, done.longestWaitMs);
  }
  printf("scan from disk of %ls: longest hold %.3f ms, longest wait %.3f ms over %d rounds (target %.0f ms: %s);"
         " %s %llu rows each round\n",
         folder, worstHold, worstWait, ROUNDS, TARGET_DISK_HOLD_MS, worstHold <= TARGET_DISK_HOLD_MS ? "met" : "missed",
         allFound ? "at least" : "NOT", (unsigned long long)DISK_FILES);
  return allFound && worstHold <= TARGET_DISK_HOLD_MS;
}

}  // namespace

// The folder of 100,000 files to scan from disk may be given; without it only the index
// answer is measured.
int main() {
  LARGE_INTEGER counter;
  QueryPerformanceFrequency(&counter);
  frequency = (double)counter.QuadPart;
  InitializeCriticalSection(&indexLock);
  if (!makeIndex(activeStore, INDEX_FILES, /*writeSeconds=*/1600000000, describeFile)) {
    fprintf(stderr, "cannot make the index\n");
    return 1;
  }
  testHooks.scanPaused = notePause;
  printf("Index answer of the scan over %llu entries, %d rounds each\n", (unsigned long long)INDEX_FILES, ROUNDS);
  const bool most = report("root holding most (D:\\Most)", L"D:\\Most", 0, MOST_FILES);
  const bool few = report("root holding few (D:\\Few)", L"D:\\Few", MOST_FILES, FEW_FILES);
  bool disk = true;
  int arguments = 0;
  wchar_t** argument = CommandLineToArgvW(GetCommandLineW(), &arguments);
  if (argument && arguments > 1) disk = reportDisk(argument[1]);
  printf("\n%s\n", most && few && disk ? "every target met" : "a target missed");
  return most && few && disk ? 0 : 1;
}
