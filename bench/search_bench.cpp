// The search pass over a generated in-memory index, against the time to read once what
// the pass must read (for a name query the key pool and the end bits of the names, or the
// key array and the key pool in a store without those bits; for a path query the path
// pool) and against the plain per-key, per-position test; and the longest hold of
// indexLock, the shortest and the longest over the rounds. Run by hand
// (bench/run_search_bench.sh): search_bench.exe [--sse2] [entries...], 1000000 and
// 4000000 unless told; --sse2 refuses the AVX2 kernels. It exits with 1 when a figure
// misses its target, or when a pass finds another number of matches than the plain test.
// Then each query set on 1, 2, 4, 8 and K threads (one per processor, at most 16): the
// time per pass, the read-once limit of so many threads, started beforehand and woken as
// the slice threads are, reading the pools once with no matching, and the ratio of the two.
#include <windows.h>
#include <emmintrin.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "app/memory.h"
#include "app/shared_state.h"
#include "app/test_hooks.h"
#include "index/directory_walker.h"
#include "index/index_store.h"
#include "search/search_match.h"
#include "search/search_slices.h"
#include "search/search_worker.h"

namespace {

constexpr int ROUNDS = 9;
constexpr int SWEEPS = 4;
constexpr int ROUNDS_PER_SWEEP = 5;

double now() {
  static LARGE_INTEGER frequency;
  if (!frequency.QuadPart) QueryPerformanceFrequency(&frequency);
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return (double)counter.QuadPart * 1000.0 / (double)frequency.QuadPart;
}

// A tree shaped like a Windows disk: system and program folders with thousands of
// files, user folders, source trees, Chinese folder and file names, mixed case, depths
// of 1 to 12; files in walk order, folder by folder, drive after drive: half of them on
// C:, a third on D: and the rest in archives on E:, the top folders of a drive sharing
// its files evenly.
class TreeMaker {
 public:
  explicit TreeMaker(uint64_t files) : wanted_(files), random_(20240601) {}

  void make() {
    static const wchar_t* const systemTops[] = {L"C:\\Windows", L"C:\\Program Files", L"C:\\Program Files (x86)",
                                                L"C:\\Users", L"C:\\ProgramData"};
    static const wchar_t* const dataTops[] = {L"D:\\Projects", L"D:\\Games", L"D:\\资料", L"D:\\Backup"};
    drive(systemTops, ARRAYSIZE(systemTops), wanted_ / 2);
    drive(dataTops, ARRAYSIZE(dataTops), wanted_ / 2 + wanted_ / 3);
    limit_ = wanted_;
    while (made_ < wanted_) folder(L"E:\\Archive" + std::to_wstring(made_), 1);
  }

 private:
  // The top folders of one drive, until `made_` reaches `until`.
  void drive(const wchar_t* const* tops, int count, uint64_t until) {
    for (int t = 0; t < count; t++) {
      limit_ = made_ + (until - made_) / (uint64_t)(count - t);
      folder(tops[t], 1);
    }
  }

  int below(int bound) { return (int)(random_() % (uint32_t)bound); }

  const wchar_t* pick(const wchar_t* const* words, int count) { return words[below(count)]; }

  std::wstring folderName() {
    static const wchar_t* const words[] = {
        L"System32", L"WinSxS", L"Microsoft", L"Common Files", L"node_modules", L"src", L"lib", L"assets",
        L"Documents", L"Desktop", L"Downloads", L"AppData", L"Local", L"Roaming", L"Temp", L"cache",
        L"build", L"Release", L"Debug", L"include", L"bin", L"obj", L"images", L"icons", L"fonts",
        L"locale", L"zh-CN", L"en-US", L"Admin", L"Public", L"Music", L"Pictures", L"Videos", L"drivers",
        L"项目", L"文档", L"照片", L"备份", L"新建文件夹", L"Packages", L"Settings", L"Logs", L"x64"};
    std::wstring name = pick(words, ARRAYSIZE(words));
    if (below(4) == 0) name += L"_" + std::to_wstring(below(3000));
    return name;
  }

  std::wstring fileName() {
    static const wchar_t* const stems[] = {
        L"setup", L"readme", L"config", L"Microsoft.Windows.Common-Controls", L"msvcp140", L"kernel32",
        L"index", L"main", L"utils", L"IMG", L"DSC", L"report", L"data", L"cache", L"Thumbs", L"desktop",
        L"license", L"install", L"update", L"player", L"module", L"style", L"报告", L"合同", L"照片",
        L"appsettings", L"package", L"build", L"test_runner", L"Photo", L"Invoice", L"track"};
    static const wchar_t* const extensions[] = {
        L".dll", L".dll", L".dll", L".exe", L".txt", L".jpg", L".jpg", L".png", L".js", L".json", L".xml",
        L".h", L".cpp", L".mp3", L".pdf", L".docx", L".log", L".dat", L".ini", L".manifest", L".mui", L".cab"};
    std::wstring name = pick(stems, ARRAYSIZE(stems));
    switch (below(4)) {
      case 0: name += std::to_wstring(below(100000)); break;
      case 1: name += L"_" + std::to_wstring(below(2024)) + L"-" + std::to_wstring(below(13)); break;
      case 2: name += L" (" + std::to_wstring(below(9)) + L")"; break;
      default: break;
    }
    return name + pick(extensions, ARRAYSIZE(extensions));
  }

  void folder(const std::wstring& path, int depth) {
    const int files = below(4) == 0 ? below(300) : below(30);
    for (int i = 0; i < files && made_ < limit_; i++) stage(path + L"\\" + fileName());
    if (depth >= 12) return;
    const int children = depth < 3 ? 3 + below(12) : below(depth < 7 ? 5 : 3);
    for (int i = 0; i < children && made_ < limit_; i++) folder(path + L"\\" + folderName(), depth + 1);
  }

  // As the walker stages a file: the full path, and the name folded.
  void stage(const std::wstring& path) {
    if (path.size() > 518) return;
    if (indexBatch.count == INDEX_BATCH_FILES) flushIndexBatch();
    const size_t nameLength = path.size() - path.find_last_of(L'\\') - 1;
    if (!stageIndexFile(path.c_str(), (uint32_t)path.size(), (uint32_t)nameLength, /*size=*/0, /*attributes=*/0,
                        /*lastWriteSeconds=*/0, /*creationSeconds=*/0))
      return;
    made_++;
  }

  uint64_t wanted_;
  uint64_t limit_ = 0;  // files made before the current drive is left
  uint64_t made_ = 0;
  std::mt19937 random_;
};

void makeIndex(uint64_t files) {
  releaseStore(activeStore);
  buildingStore = activeStore;
  TreeMaker(files).make();
  flushIndexBatch();
  trimStore(activeStore);
  buildingStore = nullptr;
}

// Reads bytes once, sixteen at a time; the result keeps the reads from being optimised away.
uint32_t readOnce(const void* data, size_t bytes) {
  const __m128i* at = (const __m128i*)data;
  const size_t blocks = bytes / 64;
  __m128i a = _mm_setzero_si128(), b = a, c = a, d = a;
  for (size_t i = 0; i < blocks; i++, at += 4) {
    a = _mm_or_si128(a, _mm_loadu_si128(at));
    b = _mm_or_si128(b, _mm_loadu_si128(at + 1));
    c = _mm_or_si128(c, _mm_loadu_si128(at + 2));
    d = _mm_or_si128(d, _mm_loadu_si128(at + 3));
  }
  const __m128i all = _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d));
  return (uint32_t)_mm_cvtsi128_si32(all) | (uint32_t)_mm_cvtsi128_si32(_mm_srli_si128(all, 8));
}

volatile uint32_t sink;

// Bytes of the end bits of the names that hold a unit of the used key pool.
uint64_t endBitBytes(const IndexStore& store) { return (store.keyPoolUsed + 63) / 64 * sizeof(uint64_t); }

// The time to read what a pass reads: a name query reads the key pool and, where the
// store keeps them, the end bits of the names (else the key array); a path query the
// path pool.
double readOnceMs(bool pathMode) {
  const IndexStore& store = *activeStore;
  const uint64_t* endBits = storeNameEnds(&store);
  const double start = now();
  if (pathMode) {
    sink = readOnce(store.pathPool, (size_t)(store.pathPoolUsed * sizeof(wchar_t)));
  } else if (endBits) {
    sink = readOnce(store.keyPool, (size_t)(store.keyPoolUsed * sizeof(wchar_t))) |
           readOnce(endBits, (size_t)endBitBytes(store));
  } else {
    sink = readOnce(store.keys, (size_t)(store.keyCount * sizeof(IndexKey))) |
           readOnce(store.keyPool, (size_t)(store.keyPoolUsed * sizeof(wchar_t)));
  }
  return now() - start;
}

// The drive letters of the index's paths, in walk order, with the entries on each.
struct IndexDrives {
  wchar_t letters[26];
  uint64_t entries[26];
  int count;
};

IndexDrives indexDrives() {
  IndexDrives drives{};
  const IndexStore& store = *activeStore;
  for (uint64_t n = 0; n < store.entryCount; n++) {
    const IndexEntry& entry = store.entries[n];
    const wchar_t letter = entry.pathLength ? store.pathPool[entry.pathOffset] : 0;
    int at = 0;
    while (at < drives.count && drives.letters[at] != letter) at++;
    if (at == drives.count && drives.count < 26) drives.letters[drives.count++] = letter;
    if (at < drives.count) drives.entries[at]++;
  }
  return drives;
}

// The query as requestSearch makes it, with `ticked` as the ticked drives (none: no filter).
SearchQuery queryOf(const wchar_t* typed, const std::wstring& ticked) {
  SearchQuery query{};
  for (int i = 0; typed[i]; i++) {
    query.queryText[i] = typed[i];
    query.queryLength = i + 1;
    if (typed[i] == L'\\' || typed[i] == L'/') query.pathMode = 1;
  }
  for (wchar_t letter : ticked) {
    query.driveMask[letter - L'A'] = 1;
    query.driveFilter = 1;
  }
  query.queryGeneration = searchGeneration;
  query.queryIndexGeneration = indexGeneration;
  return query;
}

double passMs(const SearchQuery& query, uint64_t* matches) {
  const double start = now();
  SearchResultBatch* batch = runSearchPass(query);
  const double elapsed = now() - start;
  *matches = batch ? batch->matchCount : 0;
  // As the window does once it has copied the matches.
  keepSpareMatches(batch);
  return elapsed;
}

// The longest hold of indexLock in a round, the shortest and the longest of it over the
// rounds: a round may lose the processor in the middle of one, which the shortest leaves
// out and the longest shows.
struct Holds {
  double shortest = 1e30, longest = 0;
};

// The pass's chunks again, each under its own hold of indexLock and with the match array
// grown between them as the pass grows it, tested through the pool or key by key; the
// round's longest hold goes into *holds, the matches it found into *found.
double chunksMs(const SearchQuery& query, bool oneByOne, Holds* holds, uint64_t* found) {
  MatchQuery prepared;
  prepareMatchQuery(query, &prepared);
  MatchList list{(uint32_t*)memAlloc(FIRST_MATCH_CAPACITY * sizeof(uint32_t)), 0, FIRST_MATCH_CAPACITY};
  const uint64_t keys = activeStore->keyCount;
  double longest = 0;
  const double start = now();
  for (uint64_t first = 0; first < keys && list.count < MAX_SEARCH_RESULTS; first += SEARCH_CHUNK_KEYS) {
    if (list.count >= list.capacity / 2 && list.capacity - list.count < SEARCH_CHUNK_KEYS) growMatchList(&list);
    const uint64_t end = std::min(first + SEARCH_CHUNK_KEYS, keys);
    const double held = now();
    EnterCriticalSection(&indexLock);
    const bool more = oneByOne ? matchKeysOneByOne(activeStore, prepared, first, end, &list)
                               : matchKeys(activeStore, prepared, first, end, &list);
    LeaveCriticalSection(&indexLock);
    longest = std::max(longest, now() - held);
    if (!more) break;
  }
  const double elapsed = now() - start;
  memFree(list.entries);
  *found = list.count;
  holds->shortest = std::min(holds->shortest, longest);
  holds->longest = std::max(holds->longest, longest);
  return elapsed;
}

template <typename F>
double best(F run) {
  double fastest = 1e30;
  for (int round = 0; round < ROUNDS; round++) fastest = std::min(fastest, run());
  return fastest;
}

// The worst ratios below the cap and the longest holds, over the queries run so far.
struct Worst {
  double unfiltered, allTicked, oneUnticked, hold, bestRoundHold;
};

// The pass with the drive filter off, with every drive of the index ticked (as users have
// it) and with the first one unticked.
struct DriveSets {
  std::wstring all, oneUnticked;
  wchar_t unticked;
};

// The fastest read and passes of one query seen so far, and what the passes found; a
// round whose pass found another count than the round before makes the figures unsteady.
struct Figures {
  double read = 1e30, pass = 1e30, all = 1e30, unticked = 1e30;
  uint64_t matches = 0, allMatches = 0, untickedMatches = 0;
  int rounds = 0;
  bool unsteady = false;
};

// A pass's count, against the rounds before.
void noteCount(Figures* figures, uint64_t* kept, uint64_t found) {
  if (figures->rounds > 0 && *kept != found) figures->unsteady = true;
  *kept = found;
}

// A few rounds of one query. The read and the passes take turns, round after round, and
// every query has its rounds in each of several sweeps over them all, so that a stretch
// in which the machine is slower (it shares its processors) weighs on both sides of a
// ratio and on no query alone.
void measure(const wchar_t* typed, const DriveSets& drives, Figures* figures) {
  const SearchQuery query = queryOf(typed, L"");
  const SearchQuery allTicked = queryOf(typed, drives.all);
  const SearchQuery oneUnticked = queryOf(typed, drives.oneUnticked);
  for (int round = 0; round < ROUNDS_PER_SWEEP; round++) {
    uint64_t found = 0;
    figures->read = std::min(figures->read, readOnceMs(query.pathMode != 0));
    figures->pass = std::min(figures->pass, passMs(query, &found));
    noteCount(figures, &figures->matches, found);
    figures->all = std::min(figures->all, passMs(allTicked, &found));
    noteCount(figures, &figures->allMatches, found);
    figures->unticked = std::min(figures->unticked, passMs(oneUnticked, &found));
    noteCount(figures, &figures->untickedMatches, found);
    figures->rounds++;
  }
}

// One line per query. The longest hold is judged by the longest seen over the rounds, and
// shown beside the shortest; it is taken with the first drive unticked, where every match
// tests its drive. Every pass must find what the plain key-by-key test finds for its
// query, or a pass that is fast because it finds less would pass for met; false when one
// does not.
bool report(const wchar_t* typed, const DriveSets& drives, const Figures& figures, Worst* worst) {
  const SearchQuery query = queryOf(typed, L"");
  const SearchQuery allTicked = queryOf(typed, drives.all);
  const SearchQuery oneUnticked = queryOf(typed, drives.oneUnticked);
  const uint64_t matches = figures.matches, allMatches = figures.allMatches,
                 untickedMatches = figures.untickedMatches;
  const double read = figures.read, pass = figures.pass, all = figures.all, unticked = figures.unticked;
  Holds hold, plainHold, uncounted;
  uint64_t heldMatches = 0, plainMatches = 0, plainAll = 0, plainUnticked = 0;
  best([&] { return chunksMs(oneUnticked, /*oneByOne=*/false, &hold, &heldMatches); });
  const double plain = best([&] { return chunksMs(query, /*oneByOne=*/true, &plainHold, &plainMatches); });
  chunksMs(allTicked, /*oneByOne=*/true, &uncounted, &plainAll);
  chunksMs(oneUnticked, /*oneByOne=*/true, &uncounted, &plainUnticked);
  const bool agree = !figures.unsteady && matches == plainMatches && allMatches == plainAll &&
                     untickedMatches == plainUnticked && heldMatches == plainUnticked;
  std::string shown;
  for (const wchar_t* unit = typed; *unit; unit++) {
    char bytes[8];
    const int length = WideCharToMultiByte(CP_UTF8, 0, unit, 1, bytes, sizeof bytes, nullptr, nullptr);
    shown.append(bytes, length > 0 ? (size_t)length : 0);
  }
  const auto capped = [](uint64_t found) { return found >= MAX_SEARCH_RESULTS ? " (cap)" : "      "; };
  printf("  %-4s %2d  %-16s %7llu%s  pass %7.2f ms  read-once %6.2f ms  ratio %5.2f  all ticked %7.2f ms"
         " ratio %5.2f  %c: unticked %7llu%s %7.2f ms ratio %5.2f  plain %8.2f ms"
         "  longest hold: best round %.3f ms, worst round %.3f ms (plain %.3f ms)\n",
         query.pathMode ? "path" : "name", query.queryLength, shown.c_str(), (unsigned long long)matches,
         capped(matches), pass, read, pass / read, all, all / read, (char)drives.unticked,
         (unsigned long long)untickedMatches, capped(untickedMatches), unticked, unticked / read, plain,
         hold.shortest, hold.longest, plainHold.shortest);
  if (!agree)
    printf("       MISMATCH: the passes found %llu, %llu with all drives ticked and %llu with %c: unticked"
           "%s, the plain test %llu, %llu and %llu\n",
           (unsigned long long)matches, (unsigned long long)allMatches, (unsigned long long)untickedMatches,
           (char)drives.unticked, figures.unsteady ? " (not the same in every round)" : "",
           (unsigned long long)plainMatches, (unsigned long long)plainAll, (unsigned long long)plainUnticked);
  if (matches < MAX_SEARCH_RESULTS) worst->unfiltered = std::max(worst->unfiltered, pass / read);
  if (allMatches < MAX_SEARCH_RESULTS) worst->allTicked = std::max(worst->allTicked, all / read);
  if (untickedMatches < MAX_SEARCH_RESULTS) worst->oneUnticked = std::max(worst->oneUnticked, unticked / read);
  worst->hold = std::max(worst->hold, hold.longest);
  worst->bestRoundHold = std::max(worst->bestRoundHold, hold.shortest);
  return agree;
}

constexpr double NAME_TARGET = 2.0;  // a name pass, times the read-once
constexpr double PATH_TARGET = 3.0;  // a path pass, times the read-once
constexpr double HOLD_TARGET_MS = 2.0;

// Prints whether the figures of one index meet their targets; false when one misses, or
// when a pass found other matches than the plain test (`agree` false).
bool judge(const Worst& name, const Worst& path, wchar_t unticked, bool agree) {
  const double nameWorst = std::max(name.unfiltered, std::max(name.allTicked, name.oneUnticked));
  const double pathWorst = std::max(path.unfiltered, std::max(path.allTicked, path.oneUnticked));
  const double hold = std::max(name.hold, path.hold);
  const bool met = agree && nameWorst <= NAME_TARGET && pathWorst <= PATH_TARGET && hold <= HOLD_TARGET_MS;
  printf("  worst ratio below the cap: name %.2f, all drives ticked %.2f, %c: unticked %.2f (target <= %.0f: %s);"
         " path %.2f, all drives ticked %.2f, %c: unticked %.2f (target <= %.0f: %s); longest hold of indexLock"
         " %.3f ms over the worst round (target <= %.0f: %s), best round %.3f ms; matches %s the plain test's\n",
         name.unfiltered, name.allTicked, (char)unticked, name.oneUnticked, NAME_TARGET,
         nameWorst <= NAME_TARGET ? "met" : "missed", path.unfiltered, path.allTicked, (char)unticked,
         path.oneUnticked, PATH_TARGET, pathWorst <= PATH_TARGET ? "met" : "missed", hold, HOLD_TARGET_MS,
         hold <= HOLD_TARGET_MS ? "met" : "missed", std::max(name.bestRoundHold, path.bestRoundHold),
         agree ? "are" : "are NOT");
  return met;
}

// Reader threads for the read-once limit, kept from one measurement to the next and woken
// as the slice threads of a pass are, each by an event of its own; reader 0 is the calling
// thread, as the worker is in a pass.
struct Reader {
  HANDLE thread;
  HANDLE wake;  // auto-reset
  const uint8_t* data[2];
  size_t bytes[2];
  uint32_t seen;
  bool quit;
};
Reader readers[MAX_SEARCH_THREADS];
int32_t readersStarted = 1;
HANDLE readersDone;          // auto-reset: the last reader of a round is done
volatile LONG readersPending;  // interlocked

void readShare(Reader* reader) {
  reader->seen = readOnce(reader->data[0], reader->bytes[0]) | readOnce(reader->data[1], reader->bytes[1]);
}

DWORD WINAPI readerThread(void* argument) {
  Reader* reader = (Reader*)argument;
  for (;;) {
    WaitForSingleObject(reader->wake, INFINITE);
    if (reader->quit) return 0;
    readShare(reader);
    if (InterlockedDecrement(&readersPending) == 0) SetEvent(readersDone);
  }
}

void stopReaders() {
  for (int32_t t = 1; t < readersStarted; t++) {
    readers[t].quit = true;
    SetEvent(readers[t].wake);
    WaitForSingleObject(readers[t].thread, INFINITE);
    CloseHandle(readers[t].thread);
    CloseHandle(readers[t].wake);
  }
  readersStarted = 1;
}

// The read-once limit on `threads` threads: each reads its share of what a pass reads once
// (readOnceMs), with no matching, the time running from the wake of the first to the end
// of the last.
double readOnceSharedMs(bool pathMode, int32_t threads) {
  const IndexStore& store = *activeStore;
  const uint64_t* endBits = storeNameEnds(&store);
  const void* data[2] = {};
  size_t bytes[2] = {};
  if (pathMode) {
    data[0] = store.pathPool;
    bytes[0] = (size_t)(store.pathPoolUsed * sizeof(wchar_t));
  } else {
    data[0] = store.keyPool;
    bytes[0] = (size_t)(store.keyPoolUsed * sizeof(wchar_t));
    data[1] = endBits ? (const void*)endBits : (const void*)store.keys;
    bytes[1] = endBits ? (size_t)endBitBytes(store) : (size_t)(store.keyCount * sizeof(IndexKey));
  }
  if (!readersDone) readersDone = CreateEventW(nullptr, /*manualReset=*/FALSE, /*initialState=*/FALSE, nullptr);
  for (; readersStarted < threads; readersStarted++) {
    Reader& reader = readers[readersStarted];
    reader = Reader{};
    reader.wake = CreateEventW(nullptr, /*manualReset=*/FALSE, /*initialState=*/FALSE, nullptr);
    reader.thread = CreateThread(nullptr, 0, readerThread, &reader, 0, nullptr);
  }
  for (int32_t t = 0; t < threads; t++) {
    for (int b = 0; b < 2; b++) {
      const size_t each = (bytes[b] / (size_t)threads + 63) / 64 * 64;
      const size_t from = std::min(bytes[b], (size_t)t * each), to = std::min(bytes[b], from + each);
      readers[t].data[b] = (const uint8_t*)data[b] + from;
      readers[t].bytes[b] = to - from;
    }
  }
  readersPending = threads - 1;
  const double start = now();
  for (int32_t t = 1; t < threads; t++) SetEvent(readers[t].wake);
  readShare(&readers[0]);
  if (threads > 1) WaitForSingleObject(readersDone, INFINITE);
  const double elapsed = now() - start;
  uint32_t seen = 0;
  for (int32_t t = 0; t < threads; t++) seen |= readers[t].seen;
  sink = seen;
  return elapsed;
}

// One set of queries on one thread count: the summed best pass of each query, the summed
// read-once limit, and the matches of each query.
struct SharedFigures {
  double pass = 0, limit = 0;
  std::vector<uint64_t> matches;
};

SharedFigures measureShared(const wchar_t* const* queries, size_t count, int32_t threads) {
  testHooks.searchThreads = threads;
  SharedFigures figures;
  for (size_t q = 0; q < count; q++) {
    const SearchQuery query = queryOf(queries[q], L"");
    uint64_t found = 0, kept = 0;
    figures.pass += best([&] {
      const double ms = passMs(query, &found);
      kept = found;
      return ms;
    });
    figures.matches.push_back(kept);
    figures.limit += best([&] { return readOnceSharedMs(query.pathMode != 0, threads); });
  }
  testHooks.searchThreads = 0;
  return figures;
}

constexpr double SHARED_PATH_TARGET = 0.35;   // the path pass on K >= 4 threads, times the one-thread pass
constexpr double SHARED_LIMIT_TARGET = 1.5;   // the same, times the K-thread read-once limit
constexpr double SHARED_NAME_TARGET = 0.5;    // the name pass on K threads, times the one-thread pass

// The passes of each query set on 1, 2, 4, 8 and K threads. `plain` holds each query's
// match count as the plain per-key test found it (report); false on a mismatch, or where
// a target of the size is missed.
bool judgeShared(const wchar_t* const* queries, size_t count, bool pathMode, const std::vector<uint64_t>& plain,
                 bool targeted) {
  const int32_t k = searchThreadCount();
  std::vector<int32_t> counts = {1, 2, 4, 8};
  if (std::find(counts.begin(), counts.end(), k) == counts.end()) counts.push_back(k);
  bool ok = true;
  double one = 0;
  for (int32_t threads : counts) {
    const SharedFigures figures = measureShared(queries, count, threads);
    if (threads == 1) one = figures.pass;
    const bool same = figures.matches == plain;
    ok = ok && same;
    printf("  %s queries on %2d threads: pass %8.2f ms (%.2f x one thread)  read-once limit %7.2f ms  ratio %5.2f%s\n",
           pathMode ? "path" : "name", threads, figures.pass, figures.pass / one, figures.limit,
           figures.pass / figures.limit, same ? "" : "  MISMATCH with the plain test's matches");
    if (threads != k || !targeted) continue;
    if (pathMode) {
      const bool met = k >= 4 && figures.pass <= SHARED_PATH_TARGET * one &&
                       figures.pass <= SHARED_LIMIT_TARGET * figures.limit;
      printf("  path pass on K = %d threads: %.2f x one thread (target <= %.2f), %.2f x the read-once limit"
             " (target <= %.1f): %s\n",
             k, figures.pass / one, SHARED_PATH_TARGET, figures.pass / figures.limit, SHARED_LIMIT_TARGET,
             met ? "met" : "missed");
      ok = ok && met;
    } else {
      const bool met = figures.pass <= SHARED_NAME_TARGET * one;
      printf("  name pass on K = %d threads: %.2f x one thread (target <= %.2f): %s\n", k, figures.pass / one,
             SHARED_NAME_TARGET, met ? "met" : "missed");
      ok = ok && met;
    }
  }
  return ok;
}

// The plain per-key count of each query, with no drive filter.
std::vector<uint64_t> plainCounts(const wchar_t* const* queries, size_t count) {
  std::vector<uint64_t> counts;
  for (size_t q = 0; q < count; q++) {
    Holds unused;
    uint64_t found = 0;
    chunksMs(queryOf(queries[q], L""), /*oneByOne=*/true, &unused, &found);
    counts.push_back(found);
  }
  return counts;
}

}  // namespace

int main(int argc, char** argv) {
  InitializeCriticalSection(&indexLock);
  indexBatch.entries = (IndexEntry*)memAlloc(INDEX_BATCH_FILES * sizeof(IndexEntry));
  indexBatch.keys = (IndexKey*)memAlloc(INDEX_BATCH_FILES * sizeof(IndexKey));
  indexBatch.keyText = (wchar_t*)memAlloc(INDEX_BATCH_FILES * KEY_TEXT_UNITS_PER_FILE * sizeof(wchar_t));
  indexBatch.pathText = (wchar_t*)memAlloc(INDEX_BATCH_FILES * ROW_PATH_UNITS * sizeof(wchar_t));
  if (!indexBatch.entries || !indexBatch.keys || !indexBatch.keyText || !indexBatch.pathText) return 1;
  std::vector<uint64_t> sizes;
  bool sse2 = false;
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--sse2") == 0)
      sse2 = true;
    else
      sizes.push_back(strtoull(argv[i], nullptr, 10));
  }
  // The AVX2 kernels run where the processor has them, unless told not to.
  testHooks.wideKernelsRefused = sse2;
  const bool wide = wideKernels();
  printf("kernels: %s\n", wide ? "AVX2" : "SSE2");
  if (sizes.empty()) sizes = {1000000, 4000000};

  // Frequent and rare, 1 to 12 units; the typed text is already folded.
  static const wchar_t* const nameQueries[] = {L"e", L"q", L"文", L"dl", L".txt", L"setup", L"config",
                                               L"zqx", L"readme", L"microsoft", L"qzwxecrvtbyn", L"manifest.xml"};
  static const wchar_t* const pathQueries[] = {L"\\", L"\\s", L"c:\\u", L"\\src\\", L"\\zq", L"\\文档\\",
                                               L"system32\\", L"users\\admin", L"appdata\\loca", L"\\qzwxecrvtby"};
  bool allMet = true;
  for (uint64_t size : sizes) {
    const double start = now();
    makeIndex(size);
    const IndexStore& store = *activeStore;
    // Name queries read the end bits of the names instead of the key array.
    const double endBitsMb = storeNameEnds(&store) ? (double)endBitBytes(store) / 1e6 : 0.0;
    printf("\n%llu entries, made in %.0f ms: path %.1f units and name %.1f units on average; key array %.1f MB,"
           " key pool %.1f MB, end bits of the names %.1f MB, path pool %.1f MB\n",
           (unsigned long long)store.entryCount, now() - start, (double)store.pathPoolUsed / (double)store.entryCount,
           (double)store.keyPoolUsed / (double)store.entryCount, store.keyCount * 12 / 1e6,
           store.keyPoolUsed * 2 / 1e6, endBitsMb, store.pathPoolUsed * 2 / 1e6);
    const IndexDrives found = indexDrives();
    DriveSets drives{};
    printf("  drives:");
    for (int d = 0; d < found.count; d++) {
      printf(" %c: %llu entries", (char)found.letters[d], (unsigned long long)found.entries[d]);
      drives.all += found.letters[d];
      if (d > 0) drives.oneUnticked += found.letters[d];
    }
    drives.unticked = found.letters[0];
    printf("\n");
    Worst name{}, path{};
    Figures nameFigures[ARRAYSIZE(nameQueries)], pathFigures[ARRAYSIZE(pathQueries)];
    for (int sweep = 0; sweep < SWEEPS; sweep++) {
      for (size_t q = 0; q < ARRAYSIZE(nameQueries); q++) measure(nameQueries[q], drives, &nameFigures[q]);
      for (size_t q = 0; q < ARRAYSIZE(pathQueries); q++) measure(pathQueries[q], drives, &pathFigures[q]);
    }
    bool agree = true;
    for (size_t q = 0; q < ARRAYSIZE(nameQueries); q++)
      agree = report(nameQueries[q], drives, nameFigures[q], &name) && agree;
    for (size_t q = 0; q < ARRAYSIZE(pathQueries); q++)
      agree = report(pathQueries[q], drives, pathFigures[q], &path) && agree;
    allMet = judge(name, path, drives.unticked, agree) && allMet;
    // The targets of the threads are set for the larger index, where a pass is long
    // enough for the threads to pay for their start.
    const bool targeted = size >= 4000000;
    allMet = judgeShared(nameQueries, ARRAYSIZE(nameQueries), false,
                         plainCounts(nameQueries, ARRAYSIZE(nameQueries)), targeted) && allMet;
    allMet = judgeShared(pathQueries, ARRAYSIZE(pathQueries), true,
                         plainCounts(pathQueries, ARRAYSIZE(pathQueries)), targeted) && allMet;
  }
  releaseSpareMatches();
  stopSearchSlices();
  stopReaders();
  printf("\n%s\n", allMet ? "every target met" : "a target missed");
  return allMet ? 0 : 1;
}
