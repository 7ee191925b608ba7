// The index build against a bare listing of the same tree, and the memory the finished
// index holds per file; every build must index each file the bare listing counts. Run by
// hand (bench/run_index_bench.sh): index_bench.exe <letter>; it exits with 1 when a
// figure misses its target.
#include <windows.h>
#include <process.h>
#include <psapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#include <algorithm>
#include <vector>

#include "app/memory.h"
#include "app/shared_state.h"
#include "index/index_builder.h"
#include "index/index_store.h"

namespace {

constexpr int ROUNDS = 7;
constexpr double TARGET_RATIO = 1.10;      // the build's wall time, times the bare walk's
constexpr double TARGET_COMMITTED = 1.6;   // memory committed by the build, times the packed layout
constexpr int BARE_PATH_UNITS = 32768;

struct BareWalk {
  wchar_t letter;
  uint64_t files;
  wchar_t path[BARE_PATH_UNITS];
};

// The least a walk can do with the same listing calls: count the files.
void countFiles(BareWalk* walk, int length) {
  wchar_t* path = walk->path;
  path[length] = L'\\';
  path[length + 1] = L'*';
  path[length + 2] = 0;
  WIN32_FIND_DATAW data;
  HANDLE listing = FindFirstFileExW(path, FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                    FIND_FIRST_EX_LARGE_FETCH);
  if (listing == INVALID_HANDLE_VALUE) return;
  do {
    const wchar_t* name = data.cFileName;
    if (name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0))) continue;
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      walk->files++;
      continue;
    }
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
    const int nameLength = (int)wcslen(name);
    if (length + 1 + nameLength + 3 > BARE_PATH_UNITS) continue;
    wmemcpy(path + length + 1, name, nameLength);
    countFiles(walk, length + 1 + nameLength);
  } while (FindNextFileW(listing, &data));
  FindClose(listing);
}

unsigned __stdcall bareWalkThread(void* parameter) {
  BareWalk* walk = (BareWalk*)parameter;
  walk->path[0] = walk->letter;
  walk->path[1] = L':';
  countFiles(walk, /*length=*/2);
  return 0;
}

double seconds(LARGE_INTEGER from, LARGE_INTEGER to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return (double)(to.QuadPart - from.QuadPart) / (double)frequency.QuadPart;
}

struct Timing {
  double wall;  // seconds
  double cpu;   // seconds of the thread in user and kernel mode
};

double fileTimeSeconds(FILETIME time) {
  return (double)(((uint64_t)time.dwHighDateTime << 32) | time.dwLowDateTime) / 1e7;
}

struct TimedRun {
  unsigned(__stdcall* body)(void*);
  void* argument;
  double cpu;
};

// Wine forgets a thread's times once it has ended, so the thread reads its own at the end.
unsigned __stdcall timedThread(void* parameter) {
  TimedRun* run = (TimedRun*)parameter;
  run->body(run->argument);
  FILETIME created, exited, kernel, user;
  if (GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user))
    run->cpu = fileTimeSeconds(kernel) + fileTimeSeconds(user);
  return 0;
}

// Runs a body on a thread made like the builder's, and times it.
Timing timeThread(unsigned(__stdcall* body)(void*), void* argument) {
  TimedRun run{body, argument, 0};
  LARGE_INTEGER start, end;
  QueryPerformanceCounter(&start);
  HANDLE thread = (HANDLE)_beginthreadex(nullptr, INDEX_THREAD_STACK_BYTES, timedThread, &run,
                                         STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (!thread) {
    fprintf(stderr, "cannot start a thread\n");
    exit(1);
  }
  WaitForSingleObject(thread, INFINITE);
  QueryPerformanceCounter(&end);
  CloseHandle(thread);
  return Timing{seconds(start, end), run.cpu};
}

Timing bareWalk(wchar_t letter, uint64_t* files) {
  static BareWalk walk;
  walk.letter = letter;
  walk.files = 0;
  const Timing elapsed = timeThread(bareWalkThread, &walk);
  *files = walk.files;
  return elapsed;
}

// A first build through the builder's own thread body, as the start timer makes it.
Timing indexBuild(wchar_t letter) {
  releaseStore(activeStore);
  buildingStore = activeStore;
  indexStop = rebuildPending = 0;
  indexBusy = 1;
  DriveList* list = (DriveList*)memAllocZeroed(sizeof(DriveList));
  if (!list) exit(1);
  list->letters[0] = letter;
  list->count = 1;
  return timeThread(indexBuilderThread, list);
}

// Private memory committed by the process: what the heap holds on Windows and on Wine.
uint64_t committedBytes() {
  uint64_t total = 0;
  MEMORY_BASIC_INFORMATION region;
  for (char* address = nullptr; VirtualQuery(address, &region, sizeof region) == sizeof region;
       address = (char*)region.BaseAddress + region.RegionSize) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) total += region.RegionSize;
    if ((uint64_t)(uintptr_t)region.BaseAddress + region.RegionSize < (uint64_t)(uintptr_t)address) break;
  }
  return total;
}

uint64_t workingSet() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return counters.WorkingSetSize;
}

// The capacity doubling alone would have left: first, doubled until it holds used.
uint64_t doubledCapacity(uint64_t used, uint64_t first) {
  uint64_t capacity = first;
  while (capacity < used) capacity *= 2;
  return capacity;
}

double median(const std::vector<Timing>& timings, double Timing::*field) {
  std::vector<double> values;
  for (const Timing& timing : timings) values.push_back(timing.*field);
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const wchar_t letter = argc > 1 ? (wchar_t)(argv[1][0] & ~0x20) : L'B';
  InitializeCriticalSection(&indexLock);
  printf("Index build against a bare FindFirstFileExW walk of %c:\\, %d rounds\n", (char)letter, ROUNDS);

  uint64_t files = 0;
  const Timing warmUp = bareWalk(letter, &files);
  printf("warm-up bare walk: %.3f s, %llu files\n", warmUp.wall, (unsigned long long)files);
  if (files == 0) return 1;
  // The staging buffers stay for the life of the process, so the first build makes them
  // and the memory figures below count the store alone.
  indexBuild(letter);

  std::vector<Timing> bare, build;
  uint64_t committedDelta = 0, workingSetDelta = 0;
  // Every walk counts the same files, and every build indexes each of them.
  bool allIndexed = true;
  for (int round = 0; round < ROUNDS; round++) {
    uint64_t counted = 0;
    // Alternating which goes first keeps a drift of the machine from favouring either.
    if (round % 2 == 0) bare.push_back(bareWalk(letter, &counted));
    releaseStore(activeStore);
    const uint64_t committedBefore = committedBytes();
    const uint64_t workingSetBefore = workingSet();
    build.push_back(indexBuild(letter));
    committedDelta = committedBytes() - committedBefore;
    workingSetDelta = workingSet() - workingSetBefore;
    if (round % 2 == 1) bare.push_back(bareWalk(letter, &counted));
    allIndexed = allIndexed && counted == files && activeStore->entryCount == files;
    printf("round %d: bare walk %.3f s (cpu %.3f s, %llu files), index build %.3f s (cpu %.3f s, %llu entries),"
           " ratio %.3f\n",
           round + 1, bare.back().wall, bare.back().cpu, (unsigned long long)counted, build.back().wall,
           build.back().cpu, (unsigned long long)activeStore->entryCount, build.back().wall / bare.back().wall);
  }

  const IndexStore& store = *activeStore;
  const double indexed = (double)store.entryCount;
  const double layout = (double)(store.entryCount * sizeof(IndexEntry) + store.keyCount * sizeof(IndexKey) +
                                 (store.keyPoolUsed + store.pathPoolUsed) * sizeof(wchar_t));
  // The end bits of the names, which the search reads instead of the key array, beside the store.
  const double endBits =
      storeNameEnds(&store) ? (double)(storeNames[&store == &indexStores[0] ? 0 : 1].wordCapacity * 8) : 0.0;
  const double held = (double)(store.entryCapacity * sizeof(IndexEntry) + store.keyCapacity * sizeof(IndexKey) +
                               (store.keyPoolCapacity + store.pathPoolCapacity) * sizeof(wchar_t)) +
                      endBits;
  const double doubled =
      (double)(doubledCapacity(store.entryCount, FIRST_ENTRY_CAPACITY) * sizeof(IndexEntry) +
               doubledCapacity(store.keyCount, FIRST_ENTRY_CAPACITY) * sizeof(IndexKey) +
               (doubledCapacity(store.keyPoolUsed, FIRST_POOL_CAPACITY) +
                doubledCapacity(store.pathPoolUsed, FIRST_POOL_CAPACITY)) * sizeof(wchar_t));
  const double bareWall = median(bare, &Timing::wall), buildWall = median(build, &Timing::wall);
  const double bareCpu = median(bare, &Timing::cpu), buildCpu = median(build, &Timing::cpu);
  printf("\nmedian bare walk   %.3f s (thread cpu %.3f s)\n", bareWall, bareCpu);
  printf("median index build %.3f s (thread cpu %.3f s)\n", buildWall, buildCpu);
  const double ratio = buildWall / bareWall;
  printf("ratio (target <= %.2f: %s): %.3f wall, %.3f thread cpu\n", TARGET_RATIO,
         ratio <= TARGET_RATIO ? "met" : "missed", ratio, buildCpu / bareCpu);
  printf("\nfiles walked %llu, indexed %llu (%s); average path %.1f units, name %.1f units\n",
         (unsigned long long)files, (unsigned long long)store.entryCount,
         allIndexed ? "every build indexed every file walked" : "a build or a walk MISSED files",
         (double)store.pathPoolUsed / indexed, (double)store.keyPoolUsed / indexed);
  printf("packed layout          %7.1f bytes per file\n", layout / indexed);
  printf("end bits of the names  %7.1f bytes per file\n", endBits / indexed);
  printf("store arrays held      %7.1f bytes per file (%.3f x layout, with the end bits)\n", held / indexed,
         held / layout);
  const double committed = (double)committedDelta / layout;
  printf("committed by the build %7.1f bytes per file (%.3f x layout, target <= %.1f: %s)\n",
         (double)committedDelta / indexed, committed, TARGET_COMMITTED, committed <= TARGET_COMMITTED ? "met" : "missed");
  printf("working set growth     %7.1f bytes per file (%.3f x layout)\n", (double)workingSetDelta / indexed,
         (double)workingSetDelta / layout);
  printf("doubling without trim  %7.1f bytes per file (%.3f x layout)\n", doubled / indexed, doubled / layout);
  const bool met = allIndexed && ratio <= TARGET_RATIO && committed <= TARGET_COMMITTED;
  printf("\n%s\n", met ? "every target met" : "a target missed");
  return met ? 0 : 1;
}
