// The index build against bare listings of the same tree, for 1, 2, 4, 8 and all walker
// threads: the single-thread bare walk, a bare walk on as many threads as the build's
// walkers (files counted only, no order kept: the most a pool can reach), and the build;
// the memory a build leaves held and its peak; the most walkers at a listing
// budget of 4 KiB against one walker; a rebuild's peak beside the store it replaces; and
// the memory the finished index holds per file. Every build must index each file the bare
// walks count, which pass by the names the walker passes by on purpose and count them
// apart. Run by hand (bench/run_index_bench.sh): index_bench.exe [--rounds N]
// [--walkers 1,15] <letter>..., one tree a drive; it exits with 1 when a figure misses its
// target.
#include <windows.h>
#include <process.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/memory.h"
#include "app/shared_state.h"
#include "app/test_hooks.h"
#include "index/index_builder.h"
#include "index/index_store.h"
#include "search/store_summary.h"
#include "index/walker_pool.h"

namespace {

// Rounds for each number of walkers, and the numbers of walkers measured (none: 1, 2, 4, 8
// and one per processor); set from the command line.
int rounds = 3;
std::vector<int> walkerCounts;
// The build's wall time, times a bare walk's: with one walker against the single-thread
// bare walk; with all walkers against that walk, and against the bare walk on as many
// threads; with any number of walkers against the bare walk on as many threads.
constexpr double TARGET_ONE_WALKER = 1.05;
constexpr double TARGET_ALL_WALKERS = 0.60;
constexpr double TARGET_POOL = 1.15;
constexpr double TARGET_HELD = 1.05;       // the finished store's arrays, times the packed layout
constexpr double TARGET_COMMITTED = 1.05;  // bytes the build leaves held, times the packed layout
constexpr double TARGET_PEAK = 1.15;       // bytes held at the build's peak, times the packed layout
// The most walkers at a listing budget of 4 KiB, against the build on one walker.
constexpr double TARGET_SMALL_BUDGET = 1.20;
constexpr uint64_t SMALL_BUDGET_BYTES = 4096;
constexpr int BARE_PATH_UNITS = 32768;
constexpr int LONGEST_PATH_UNITS = 518;

// The names a build passes by on purpose, as Windows would read them: a path past 518
// units; a name holding a separator (a Linux name, which Wine shows as it is); a name
// ending in a dot or a blank (Windows reads "trail." as "trail"). A folder so named is not
// entered either.
bool passedBy(int folderLength, const wchar_t* name) {
  const size_t length = wcslen(name);
  return folderLength + 1 + (int)length > LONGEST_PATH_UNITS || wcschr(name, L'\\') || wcschr(name, L'/') ||
         name[length - 1] == L'.' || name[length - 1] == L' ';
}

struct BareWalk {
  wchar_t letter;
  uint64_t files;
  uint64_t passed;  // names passed by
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
    if (passedBy(length, name)) {
      walk->passed++;
      continue;
    }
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

// A bare walk on several threads: a shared stack of folders, each listed by whichever
// thread is free, its files counted and its subfolders pushed; no order is kept.
struct ParallelWalk {
  CRITICAL_SECTION lock;
  CONDITION_VARIABLE changed;
  std::vector<std::wstring> folders;  // under lock
  int listing;                        // threads listing a folder, under lock
  volatile LONG64 files;
  volatile LONG64 passed;             // names passed by
};

unsigned __stdcall parallelWalkThread(void* parameter) {
  ParallelWalk* walk = (ParallelWalk*)parameter;
  uint64_t counted = 0, passed = 0;
  std::vector<std::wstring> found;
  EnterCriticalSection(&walk->lock);
  for (;;) {
    while (walk->folders.empty() && walk->listing > 0) SleepConditionVariableCS(&walk->changed, &walk->lock, INFINITE);
    if (walk->folders.empty()) break;
    const std::wstring folder = walk->folders.back();
    walk->folders.pop_back();
    walk->listing++;
    LeaveCriticalSection(&walk->lock);
    WIN32_FIND_DATAW data;
    HANDLE listing = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                      nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (listing != INVALID_HANDLE_VALUE) {
      do {
        const wchar_t* name = data.cFileName;
        if (name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0))) continue;
        if (passedBy((int)folder.size(), name))
          passed++;
        else if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
          counted++;
        else if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
          found.push_back(folder + L"\\" + name);
      } while (FindNextFileW(listing, &data));
      FindClose(listing);
    }
    EnterCriticalSection(&walk->lock);
    walk->listing--;
    for (std::wstring& child : found) walk->folders.push_back(std::move(child));
    found.clear();
    WakeAllConditionVariable(&walk->changed);
  }
  LeaveCriticalSection(&walk->lock);
  WakeAllConditionVariable(&walk->changed);
  InterlockedAdd64(&walk->files, (LONG64)counted);
  InterlockedAdd64(&walk->passed, (LONG64)passed);
  return 0;
}

double seconds(LARGE_INTEGER from, LARGE_INTEGER to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return (double)(to.QuadPart - from.QuadPart) / (double)frequency.QuadPart;
}

struct Timing {
  double wall;  // seconds
};

// Runs a body on a thread made like the builder's, and times it.
Timing timeThread(unsigned(__stdcall* body)(void*), void* argument) {
  LARGE_INTEGER start, end;
  QueryPerformanceCounter(&start);
  HANDLE thread = (HANDLE)_beginthreadex(nullptr, INDEX_THREAD_STACK_BYTES, body, argument,
                                         STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (!thread) {
    fprintf(stderr, "cannot start a thread\n");
    exit(1);
  }
  WaitForSingleObject(thread, INFINITE);
  QueryPerformanceCounter(&end);
  CloseHandle(thread);
  return Timing{seconds(start, end)};
}

Timing bareWalk(wchar_t letter, uint64_t* files, uint64_t* passed = nullptr) {
  static BareWalk walk;
  walk.letter = letter;
  walk.files = 0;
  walk.passed = 0;
  const Timing elapsed = timeThread(bareWalkThread, &walk);
  *files = walk.files;
  if (passed) *passed = walk.passed;
  return elapsed;
}

Timing parallelBareWalk(wchar_t letter, int threads, uint64_t* files) {
  ParallelWalk walk;
  InitializeCriticalSection(&walk.lock);
  InitializeConditionVariable(&walk.changed);
  walk.folders.push_back(std::wstring(1, letter) + L":");
  walk.listing = 0;
  walk.files = 0;
  walk.passed = 0;
  LARGE_INTEGER start, end;
  QueryPerformanceCounter(&start);
  std::vector<HANDLE> running;
  for (int i = 0; i < threads; i++)
    if (HANDLE thread = (HANDLE)_beginthreadex(nullptr, 0, parallelWalkThread, &walk, 0, nullptr)) running.push_back(thread);
  WaitForMultipleObjects((DWORD)running.size(), running.data(), /*waitAll=*/TRUE, INFINITE);
  QueryPerformanceCounter(&end);
  for (HANDLE thread : running) CloseHandle(thread);
  DeleteCriticalSection(&walk.lock);
  *files = (uint64_t)walk.files;
  return Timing{seconds(start, end)};
}

// A build through the builder's own thread body, with the given walkers: a first build, as
// the start timer makes it, into the active store; or a rebuild into the other store,
// which the builder swaps in when it completes.
Timing indexBuild(wchar_t letter, int walkers, bool rebuild = false) {
  IndexStore* const target = rebuild ? (activeStore == &indexStores[0] ? &indexStores[1] : &indexStores[0])
                                     : activeStore;
  releaseStore(target);
  buildingStore = target;
  indexStop = rebuildPending = 0;
  indexBusy = 1;
  DriveList* list = (DriveList*)memAllocZeroed(sizeof(DriveList));
  if (!list) exit(1);
  list->letters[0] = letter;
  list->count = 1;
  testHooks.walkerThreads = walkers;
  const Timing timing = timeThread(indexBuilderThread, list);
  testHooks.walkerThreads = 0;
  return timing;
}

// The memory a first build holds once it has returned, and the most it held while it ran,
// both beyond what was held before it: the program's own heap blocks and the pages
// committed in its reservations (app/memory), counted as they change, so the peak is
// exact. The process's committed memory is not used: Wine commits each thread's whole
// stack (16 MiB for the builder) and 1 MiB beside it at once, and frees an ended thread's
// only when the next one ends, where Windows commits the pages a stack touches.
struct Held {
  int64_t after;
  int64_t peak;
};

Held memoryBuild(wchar_t letter, int walkers, bool rebuild = false) {
  if (!rebuild) releaseStore(activeStore);
  const int64_t before = (int64_t)memHeldBytes();
  memResetMostHeldBytes();
  indexBuild(letter, walkers, rebuild);
  return Held{(int64_t)memHeldBytes() - before, (int64_t)memMostHeldBytes() - before};
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double median(const std::vector<Timing>& timings, double Timing::*field) {
  std::vector<double> values;
  for (const Timing& timing : timings) values.push_back(timing.*field);
  return median(values);
}

// The median over the rounds of each round's build time over its walk's. The walks and
// the build of a round run one after the other, so a drift of the machine, which here
// moves a whole walk by a third between rounds, cancels out of each round's ratio.
double medianRatio(const std::vector<Timing>& builds, const std::vector<Timing>& walks) {
  std::vector<double> ratios;
  for (size_t i = 0; i < builds.size(); i++) ratios.push_back(builds[i].wall / walks[i].wall);
  return median(ratios);
}


// The figures of one number of walkers over one tree.
struct Threads {
  int walkers;
  double singleBare;    // median wall seconds
  double parallelBare;
  double build;
  double toSingle;      // median of the rounds' ratios
  double toParallel;
  bool allIndexed;
  Held committed;
};

bool benchTree(wchar_t letter) {
  printf("\n== %c:\\\n", (char)letter);
  uint64_t files = 0, passed = 0;
  const Timing warmUp = bareWalk(letter, &files, &passed);
  printf("warm-up bare walk: %.3f s, %llu files, %llu names passed by as the walker passes them by"
         " (a path past %d units, a separator in the name, a final dot or blank)\n",
         warmUp.wall, (unsigned long long)files, (unsigned long long)passed, LONGEST_PATH_UNITS);
  if (files == 0) return false;
  // The staging buffers stay for the life of the process, so the first build makes them
  // and the memory figures of the rows count the store alone.
  const Held first = memoryBuild(letter, defaultWalkerThreads());

  SYSTEM_INFO system;
  GetSystemInfo(&system);
  const int processors = (int)system.dwNumberOfProcessors;
  // What a build uses when nobody chooses: the row the target for all walkers is about.
  const int allWalkers = defaultWalkerThreads();
  std::vector<int> counts = walkerCounts;
  if (counts.empty()) counts = {1, 2, 4, 8};
  // The target for all walkers is judged on the default count, whatever was asked for.
  if (std::find(counts.begin(), counts.end(), allWalkers) == counts.end()) counts.push_back(allWalkers);
  std::sort(counts.begin(), counts.end());
  std::vector<Threads> figures;
  bool met = true;
  for (int walkers : counts) {
    std::vector<Timing> single, parallel, build;
    bool allIndexed = true;
    for (int round = 0; round < rounds; round++) {
      uint64_t counted = 0, countedParallel = 0;
      // Alternating which goes first keeps a drift of the machine from favouring either.
      if (round % 2 == 0) single.push_back(bareWalk(letter, &counted));
      // On one thread the bare walk on the same threads is the single-thread one.
      if (walkers > 1) parallel.push_back(parallelBareWalk(letter, walkers, &countedParallel));
      releaseStore(activeStore);
      build.push_back(indexBuild(letter, walkers));
      if (round % 2 == 1) single.push_back(bareWalk(letter, &counted));
      if (walkers == 1) {
        parallel.push_back(single.back());
        countedParallel = counted;
      }
      allIndexed = allIndexed && counted == files && countedParallel == files && activeStore->entryCount == files;
      printf("%2d walkers, round %d: bare walk %.3f s, bare walk on %d threads %.3f s, build %.3f s"
             " (%llu, %llu walked, %llu indexed)\n",
             walkers, round + 1, single.back().wall, walkers, parallel.back().wall, build.back().wall,
             (unsigned long long)counted, (unsigned long long)countedParallel,
             (unsigned long long)activeStore->entryCount);
    }
    // Apart from the timed rounds, so that the sampling of the peak slows none of them.
    resetListingBytesHeld();
    const Held committed = memoryBuild(letter, walkers);
    allIndexed = allIndexed && activeStore->entryCount == files;
    figures.push_back(Threads{walkers, median(single, &Timing::wall), median(parallel, &Timing::wall),
                              median(build, &Timing::wall), medianRatio(build, single),
                              medianRatio(build, parallel), allIndexed, committed});
  }
  const uint64_t budgetInForce = lastWalkListingBudget();
  const uint64_t mostHeldAhead = mostListingBytesHeld(), largestListing = largestListingBytes();

  // The most walkers at a budget that holds back nearly every listing but the awaited
  // folder's, against one walker: what waking walkers that find nothing to take costs.
  std::vector<Timing> oneWalker, smallBudget;
  bool smallBudgetIndexed = true;
  auto atSmallBudget = [&] {
    testHooks.listingBudgetLowered = true;
    testHooks.listingBudgetBytes = SMALL_BUDGET_BYTES;
    smallBudget.push_back(indexBuild(letter, MAX_WALKER_THREADS));
    testHooks.listingBudgetLowered = false;
    smallBudgetIndexed = smallBudgetIndexed && activeStore->entryCount == files;
  };
  for (int round = 0; round < rounds; round++) {
    // Alternating which goes first, as above.
    if (round % 2 == 1) atSmallBudget();
    oneWalker.push_back(indexBuild(letter, 1));
    smallBudgetIndexed = smallBudgetIndexed && activeStore->entryCount == files;
    if (round % 2 == 0) atSmallBudget();
    printf("%2d walkers at a %llu-byte budget, round %d: %.3f s; one walker %.3f s\n", MAX_WALKER_THREADS,
           (unsigned long long)SMALL_BUDGET_BYTES, round + 1, smallBudget.back().wall, oneWalker.back().wall);
  }
  const double smallToOne = medianRatio(smallBudget, oneWalker);

  // A rebuild fills the other store while the finished one keeps serving: its peak is the
  // new store's beside the old, which goes once the new one is swapped in.
  const IndexStore* const served = activeStore;
  const Held rebuild = memoryBuild(letter, allWalkers, /*rebuild=*/true);
  const bool rebuilt = activeStore != served && activeStore->entryCount == files;

  printf("\n%c: %llu files, %d processors; medians of %d rounds (of the times, and of each round's ratios)\n",
         (char)letter, (unsigned long long)files, processors, rounds);
  const IndexStore& store = *activeStore;
  const double indexed = (double)store.entryCount;
  const double layout = (double)(store.entryCount * sizeof(IndexEntry) + store.keyCount * sizeof(IndexKey) +
                                 (store.keyPoolUsed + store.pathPoolUsed) * sizeof(wchar_t));
  printf("walkers | bare walk | bare walk, same threads | build | build / bare | build / same threads |"
         " held after / peak, x layout\n");
  for (const Threads& row : figures) {
    const double toSingle = row.toSingle, toParallel = row.toParallel;
    const double after = (double)row.committed.after / layout, peak = (double)row.committed.peak / layout;
    bool rowMet = row.allIndexed && toParallel <= TARGET_POOL && after <= TARGET_COMMITTED && peak <= TARGET_PEAK;
    if (row.walkers == 1) rowMet = rowMet && toSingle <= TARGET_ONE_WALKER;
    // On one processor the default is one walker, which the one-walker target judges.
    if (row.walkers == allWalkers && allWalkers > 1) rowMet = rowMet && toSingle <= TARGET_ALL_WALKERS;
    met = met && rowMet;
    printf("%7d | %8.3f s | %22.3f s | %6.3f s | %12.3f | %20.3f | %7.3f / %.3f %s%s\n", row.walkers,
           row.singleBare, row.parallelBare, row.build, toSingle, toParallel, after, peak, rowMet ? "met" : "MISSED",
           row.allIndexed ? "" : " (a build or a walk missed files)");
  }
  const bool smallMet = smallBudgetIndexed && smallToOne <= TARGET_SMALL_BUDGET;
  met = met && smallMet;
  printf("%2d at a %llu-byte budget: %.3f s, one walker %.3f s: %.3f x one walker %s%s\n", MAX_WALKER_THREADS,
         (unsigned long long)SMALL_BUDGET_BYTES, median(smallBudget, &Timing::wall), median(oneWalker, &Timing::wall),
         smallToOne, smallMet ? "met" : "MISSED", smallBudgetIndexed ? "" : " (a build missed files)");
  printf("targets: one walker <= %.2f x bare walk; all walkers (%d, the default) <= %.2f x bare walk; every row"
         " <= %.2f x the bare walk on the same threads, holds <= %.2f x layout at its peak and leaves <= %.2f x"
         " held; %d walkers at a %llu-byte budget <= %.2f x one walker\n",
         TARGET_ONE_WALKER, allWalkers, TARGET_ALL_WALKERS, TARGET_POOL, TARGET_PEAK, TARGET_COMMITTED,
         MAX_WALKER_THREADS, (unsigned long long)SMALL_BUDGET_BYTES, TARGET_SMALL_BUDGET);
  printf("listing budget in force: %llu bytes (%.1f MiB), as the walks on several threads took it\n",
         (unsigned long long)budgetInForce, (double)budgetInForce / (1 << 20));

  // The end bits of the names, which the search reads instead of the key array, beside the store.
  const double endBits =
      storeNameEnds(&store) ? (double)(storeNames[&store == &indexStores[0] ? 0 : 1].wordCapacity * 8) : 0.0;
  const double held = (double)(store.entryCapacity * sizeof(IndexEntry) + store.keyCapacity * sizeof(IndexKey) +
                               (store.keyPoolCapacity + store.pathPoolCapacity) * sizeof(wchar_t)) +
                      endBits;
  printf("\naverage path %.1f units, name %.1f units\n", (double)store.pathPoolUsed / indexed,
         (double)store.keyPoolUsed / indexed);
  printf("packed layout          %7.1f bytes per file\n", layout / indexed);
  printf("end bits of the names  %7.1f bytes per file\n", endBits / indexed);
  const bool heldMet = held / layout <= TARGET_HELD;
  printf("store arrays held      %7.1f bytes per file (%.3f x layout, with the end bits; target <= %.2f: %s)\n",
         held / indexed, held / layout, TARGET_HELD, heldMet ? "met" : "MISSED");
  const Held& last = figures.back().committed;
  printf("held by the build      %7.1f bytes per file after it, %.1f at its peak (%d walkers: %.3f x and %.3f x"
         " layout, target after <= %.2f)\n",
         (double)last.after / indexed, (double)last.peak / indexed, figures.back().walkers, (double)last.after / layout,
         (double)last.peak / layout, TARGET_COMMITTED);
  printf("the tree's first build  %6.1f bytes per file after it, %.1f at its peak (%.3f x and %.3f x layout,"
         " with the staging buffers when it is the process's first)\n",
         (double)first.after / indexed, (double)first.peak / indexed, (double)first.after / layout,
         (double)first.peak / layout);
  printf("rebuild with %d walkers  %.3f x layout held at its peak beside the store it replaces, %+.3f x after"
         " the swap%s\n",
         allWalkers, (double)rebuild.peak / layout, (double)rebuild.after / layout,
         rebuilt ? "" : " (MISSED: the rebuild was not swapped in whole)");
  // What the budget counts: listings made and not yet taken by the builder, not the blocks
  // of the folders found, the queue or the listings the builder is in the middle of.
  printf("listings held ahead    %7.1f MiB at most with %d walkers (counted by the budget of %.1f MiB, beside the"
         " awaited folder's listing); the largest listing %.1f MiB\n",
         (double)mostHeldAhead / (1 << 20), figures.back().walkers, (double)budgetInForce / (1 << 20),
         (double)largestListing / (1 << 20));
  return met && heldMet && rebuilt;
}

}  // namespace

int main(int argc, char** argv) {
  InitializeCriticalSection(&indexLock);
  std::vector<wchar_t> letters;
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "--rounds") && i + 1 < argc) {
      rounds = atoi(argv[++i]);
    } else if (!strcmp(argv[i], "--walkers") && i + 1 < argc) {
      for (const char* at = argv[++i]; *at;) {
        char* end;
        const long walkers = strtol(at, &end, 10);
        if (end == at || walkers < 1 || walkers > MAX_WALKER_THREADS) break;
        walkerCounts.push_back((int)walkers);
        at = *end == ',' ? end + 1 : end;
      }
    } else {
      letters.push_back((wchar_t)(argv[i][0] & ~0x20));
    }
  }
  if (rounds < 1) rounds = 1;
  if (letters.empty()) letters.push_back(L'B');
  printf("Index build against bare FindFirstFileExW walks, %d rounds for each number of walkers\n", rounds);
  bool met = true;
  for (wchar_t letter : letters) met = benchTree(letter) && met;
  printf("\n%s\n", met ? "every target met" : "a target missed");
  return met ? 0 : 1;
}
