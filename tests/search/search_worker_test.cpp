// One search pass (runSearchPass) over generated stores, compared entry for entry and in
// order with the plain per-position definition of tests/search/search_reference.h, on one
// thread, on two, and on as many as the pass takes by default (one per processor); the
// test thread stands for the search worker.
#include "search/search_worker.h"

#include <gtest/gtest.h>

#include <string.h>

#include <atomic>
#include <mutex>

#include <string>
#include <utility>
#include <algorithm>
#include <vector>

#include "app/memory.h"
#include "app/shared_state.h"
#include "app/test_hooks.h"
#include "app/threads.h"
#include "search/search_match.h"
#include "search/search_slices.h"
#include "tests/search/search_reference.h"
#include "tests/support/held_index_lock.h"
#include "tests/support/moved_store_array.h"
#include "tests/support/worker_state_fixture.h"

namespace {

class SearchPassTest : public WorkerStateTest {
 protected:
  // The matches of one pass of the query, made current; `passed` tells whether the pass
  // gave a batch at all.
  std::vector<uint32_t> pass(SearchQuery query, bool* passed = nullptr) {
    query.queryGeneration = searchGeneration;
    query.queryIndexGeneration = indexGeneration;
    SearchResultBatch* batch = runSearchPass(query);
    if (passed) *passed = batch != nullptr;
    std::vector<uint32_t> matches;
    if (batch) matches.assign(batch->matchEntries, batch->matchEntries + batch->matchCount);
    freeSearchResultBatch(batch);
    return matches;
  }

  void expectReference(const SearchQuery& query) {
    const std::vector<uint32_t> expected = referenceMatches(*activeStore, query);
    const std::vector<uint32_t> found = pass(query);
    if (found == expected) return;
    size_t at = 0;
    while (at < found.size() && at < expected.size() && found[at] == expected[at]) at++;
    ADD_FAILURE() << describeQuery(query) << ": " << found.size() << " matches, the reference has "
                  << expected.size() << "; they part at position " << at;
  }

  void compareMany(SearchCaseGenerator& generator, const std::vector<std::wstring>& paths, int queries) {
    for (int i = 0; i < queries && !HasFailure(); i++) expectReference(generator.query(paths));
  }
};

// The same, with the pass shared out to the parameter's number of threads.
class SharedPassTest : public SearchPassTest, public ::testing::WithParamInterface<int32_t> {
 protected:
  void SetUp() override {
    SearchPassTest::SetUp();
    testHooks.searchThreads = threads();
  }
  int32_t threads() const { return GetParam(); }
  // The threads a pass over so many keys runs on.
  int32_t threadsOf(uint64_t keys) const {
    const uint64_t chunks = (keys + SEARCH_CHUNK_KEYS - 1) / SEARCH_CHUNK_KEYS;
    return (int32_t)std::min<uint64_t>((uint64_t)threads(), chunks);
  }
};

INSTANTIATE_TEST_SUITE_P(Threads, SharedPassTest, ::testing::Values(1, 2, searchThreadCount()),
                         [](const ::testing::TestParamInfo<int32_t>& row) {
                           return std::to_string(row.param) + (row.param == 1 ? "Thread" : "Threads");
                         });

TEST_P(SharedPassTest, MatchesTheReferenceAcrossChunks) {
  const uint32_t seed = searchSeed();
  SCOPED_TRACE("TAMLO_SEARCH_SEED=" + std::to_string(seed));
  SearchCaseGenerator generator(seed);
  // Four chunks and a part of a fifth.
  const std::vector<std::wstring> paths = generator.paths(4 * 4096 + 1234);
  fillStore(activeStore, paths);
  ASSERT_EQ(activeStore->keyCount, paths.size());
  ASSERT_NE(storeNameEnds(activeStore), nullptr);
  compareMany(generator, paths, 600);
}

TEST_P(SharedPassTest, MatchesTheReferenceWhereKeysDoNotFollowTheirPools) {
  const uint32_t seed = searchSeed();
  SCOPED_TRACE("TAMLO_SEARCH_SEED=" + std::to_string(seed));
  SearchCaseGenerator generator(seed);
  const std::vector<std::wstring> paths = generator.paths(7 * 4096);
  fillStore(activeStore, paths);
  IndexStore& store = *activeStore;
  // Chunk 0 stays as the flush made it; each later chunk breaks it in one way.
  std::swap(store.keys[4096 + 10].entry, store.keys[4096 + 4000].entry);  // keys name other entries
  store.keys[2 * 4096 + 7].keyOffset = store.keys[2 * 4096 + 900].keyOffset;  // a name read twice
  store.keys[2 * 4096 + 7].keyLength = store.keys[2 * 4096 + 900].keyLength;
  store.keys[3 * 4096 + 5].entry = (uint32_t)store.entryCount + 5;  // no such entry
  store.keys[4 * 4096 + 3].keyOffset = (uint32_t)store.keyPoolUsed;  // a name past the pool
  store.keys[4 * 4096 + 3].keyLength = 4;
  store.entries[5 * 4096 + 8].pathOffset = (uint32_t)store.pathPoolUsed - 2;  // a path past the pool
  store.entries[6 * 4096 + 1].pathOffset = store.entries[6 * 4096 + 2000].pathOffset;  // a path read twice
  store.entries[6 * 4096 + 1].pathLength = store.entries[6 * 4096 + 2000].pathLength;
  store.version++;  // as every writer of a store does
  compareMany(generator, paths, 600);
}

TEST_P(SharedPassTest, MatchesTheReferenceWithEveryDriveTickedAndWithOneUnticked) {
  const uint32_t seed = searchSeed();
  SCOPED_TRACE("TAMLO_SEARCH_SEED=" + std::to_string(seed));
  SearchCaseGenerator generator(seed, /*letterDrives=*/true);
  const std::vector<std::wstring> paths = generator.paths(4 * 4096 + 777);
  fillStore(activeStore, paths);
  ASSERT_EQ(storeFirstUnits(activeStore), 0x0200003Cu) << "C, D, E, F and Z, as the flushes saw them";
  compareMany(generator, paths, 600);
}

// Files the hook below adds after the first chunks, as a build's flushes do during a
// pass, and then, when movesArrays is set, every array of the store moved by other means.
// The hook runs on every thread of a pass shared out, one at a time.
std::vector<std::wstring>* pendingPaths;
std::vector<uint64_t> chunkEnds;
bool movesArrays;
std::mutex growing;

void growAfterChunk(uint64_t nextKey) {
  std::lock_guard<std::mutex> one(growing);
  chunkEnds.push_back(nextKey);
  if (chunkEnds.size() > 3 || pendingPaths->empty()) return;
  const size_t take = pendingPaths->size() < 6000 ? pendingPaths->size() : 6000;
  fillStore(activeStore, std::vector<std::wstring>(pendingPaths->begin(), pendingPaths->begin() + take));
  pendingPaths->erase(pendingPaths->begin(), pendingPaths->begin() + take);
  if (!movesArrays) return;
  IndexStore& store = *activeStore;
  HeldIndexLock hold;
  moveStoreArray(store.entries, store.entryCapacity, INDEX_ENTRY_LIMIT);
  moveStoreArray(store.keys, store.keyCapacity, INDEX_ENTRY_LIMIT);
  moveStoreArray(store.keyPool, store.keyPoolCapacity, INDEX_POOL_UNIT_LIMIT);
  moveStoreArray(store.pathPool, store.pathPoolCapacity, INDEX_POOL_UNIT_LIMIT);
}

// The query with `drives` ticked instead of the ones it came with.
SearchQuery withDrives(SearchQuery query, const std::wstring& drives) {
  const SearchQuery ticked = makeQuery(L"x", drives);
  memcpy(query.driveMask, ticked.driveMask, sizeof query.driveMask);
  query.driveFilter = ticked.driveFilter;
  return query;
}

TEST_P(SharedPassTest, ReadsTheGrowingStoreAfreshForEveryChunk) {
  const uint32_t seed = searchSeed();
  SCOPED_TRACE("TAMLO_SEARCH_SEED=" + std::to_string(seed));
  SearchCaseGenerator generator(seed);
  for (int round = 0; round < 15 && !HasFailure(); round++) {
    releaseStore(activeStore);
    std::vector<std::wstring> paths = generator.paths(5000);
    fillStore(activeStore, paths);
    std::vector<std::wstring> later = generator.paths(15000);
    // cppcheck-suppress danglingLifetime ; the hook that reads it is removed after the pass.
    pendingPaths = &later;
    chunkEnds.clear();
    movesArrays = true;
    testHooks.searchChunkDone = growAfterChunk;
    const SearchQuery query = generator.query(paths);
    const std::vector<uint32_t> found = pass(query);
    testHooks.searchChunkDone = nullptr;
    paths.insert(paths.end(), later.begin(), later.end());
    SCOPED_TRACE(describeQuery(query));
    ASSERT_EQ(activeStore->keyCount, 20000u) << "every file was added during the pass";
    // One thread reads the key count afresh at every chunk; shared out, the pass goes over
    // what was flushed while its slices ran once they are joined.
    if (threads() == 1) {
      EXPECT_EQ(chunkEnds, (std::vector<uint64_t>{4096, 8192, 12288, 16384, 20000}));
    }
    EXPECT_EQ(found, referenceMatches(*activeStore, query));
  }
}

TEST_P(SharedPassTest, AStoreGrownByItsFlushesAnswersForItsDrivesAtEveryChunk) {
  const uint32_t seed = searchSeed();
  SCOPED_TRACE("TAMLO_SEARCH_SEED=" + std::to_string(seed));
  SearchCaseGenerator generator(seed, /*letterDrives=*/true);
  // As the builder adds drive after drive: C: and D: first, then files of E: come in
  // while the pass runs.
  const auto onDrive = [](std::vector<std::wstring> paths, const wchar_t* letters) {
    for (size_t i = 0; i < paths.size(); i++) paths[i][0] = letters[i % wcslen(letters)];
    return paths;
  };
  for (int round = 0; round < 12 && !HasFailure(); round++) {
    releaseStore(activeStore);
    std::vector<std::wstring> paths = onDrive(generator.paths(5000), L"Cd");
    fillStore(activeStore, paths);
    ASSERT_EQ(storeFirstUnits(activeStore), 0x0000000Cu);
    std::vector<std::wstring> later = onDrive(generator.paths(15000), L"CdE");
    // cppcheck-suppress danglingLifetime ; the hook that reads it is removed after the pass.
    pendingPaths = &later;
    chunkEnds.clear();
    movesArrays = false;
    testHooks.searchChunkDone = growAfterChunk;
    // Every drive the store began with, or one more.
    const SearchQuery query = withDrives(generator.query(paths), round % 2 ? L"CD" : L"CDE");
    const std::vector<uint32_t> found = pass(query);
    testHooks.searchChunkDone = nullptr;
    SCOPED_TRACE(describeQuery(query));
    ASSERT_EQ(activeStore->keyCount, 20000u);
    EXPECT_EQ(storeFirstUnits(activeStore), 0x0000001Cu) << "the flushes during the pass added E:";
    if (threads() == 1) {
      EXPECT_EQ(chunkEnds, (std::vector<uint64_t>{4096, 8192, 12288, 16384, 20000}));
    }
    EXPECT_EQ(found, referenceMatches(*activeStore, query));
  }
}

TEST_P(SharedPassTest, MatchesTheReferenceWhereDrivesComeOneAfterAnother) {
  const uint32_t seed = searchSeed();
  SCOPED_TRACE("TAMLO_SEARCH_SEED=" + std::to_string(seed));
  SearchCaseGenerator generator(seed, /*letterDrives=*/true);
  // As the builder walks them: C: over two chunks and a part, then d:, whose run ends
  // inside a chunk, then E: and F:. Some chunks lie on one drive, some on two.
  std::vector<std::wstring> paths = generator.paths(5 * 4096 + 300);
  for (size_t i = 0; i < paths.size(); i++) paths[i][0] = i < 9000 ? L'C' : i < 13000 ? L'd' : i < 15000 ? L'E' : L'F';
  fillStore(activeStore, paths);
  ASSERT_EQ(storeRangeFirstUnits(activeStore, 0, 8191), 0x4u);
  ASSERT_EQ(storeRangeFirstUnits(activeStore, 8192, 12287), 0xCu);
  static const wchar_t* const driveSets[] = {L"C", L"D", L"DE", L"CF", L"EF", L"Q", L"CDEF"};
  for (int i = 0; i < 400 && !HasFailure(); i++)
    expectReference(withDrives(generator.query(paths), driveSets[i % ARRAYSIZE(driveSets)]));
}

TEST_P(SharedPassTest, ASummaryThatNoLongerDescribesTheStoreIsNotTrusted) {
  std::vector<std::wstring> paths;
  for (int i = 0; i < 3 * 4096; i++)
    paths.push_back(std::wstring(i % 2 ? L"C" : L"D") + L":\\docs\\report " + std::to_wstring(i) + L".txt");
  fillStore(activeStore, paths);
  IndexStore& store = *activeStore;
  ASSERT_EQ(storeFirstUnits(&store), 0x0000000Cu);
  // Three paths cut to begin at their first separator, and the entries moved to a new
  // block, as code other than the flush would leave them: those files lie on no drive.
  for (uint64_t n : {17u, 4100u, 9001u}) {
    store.entries[n].pathOffset += 2;
    store.entries[n].pathLength -= 2;
  }
  moveStoreArray(store.entries, store.entryCapacity, INDEX_ENTRY_LIMIT);
  store.version++;  // as every writer of a store does
  ASSERT_EQ(storeFirstUnits(&store), ANY_FIRST_UNIT);
  struct Case {
    const wchar_t* typed;
    uint32_t cut;
  } const cases[] = {{L"report 17.", 17}, {L"report 4100.", 4100}, {L"report 9001.", 9001}};
  for (const Case& c : cases) {
    SCOPED_TRACE("the file cut at entry " + std::to_string(c.cut));
    EXPECT_EQ(pass(makeQuery(c.typed)), (std::vector<uint32_t>{c.cut})) << "no drive filter";
    EXPECT_EQ(pass(makeQuery(c.typed, L"CD")), (std::vector<uint32_t>{})) << "every drive of the store ticked";
  }
}

std::atomic<int> hookCalls;
std::atomic<int> callsAfterTheStop;

// A new query comes once the pass's first chunk is done: every slice stops within one
// chunk of it, the threads in a chunk then ending that chunk, and none beginning another.
// The first chunk, of the worker's own first slice, is the pass's answer, which the worker
// does not post. Chunks of 64 keys, so that each slice has several on every thread count.
TEST_P(SharedPassTest, ASupersededPassStopsBeforeItsNextChunk) {
  fillStore(activeStore, std::vector<std::wstring>(12 * 4096, L"D:\\docs\\report.txt"));
  testHooks.searchChunkKeys = 64;
  hookCalls = 0;
  callsAfterTheStop = 0;
  testHooks.searchChunkDone = [](uint64_t nextKey) {
    if (hookCalls++ > 0 && searchGeneration != 0) callsAfterTheStop++;
    if (nextKey == 64) InterlockedExchange(&searchGeneration, 1);
  };
  ASSERT_EQ(searchGeneration, 0);
  bool passed = false;
  const std::vector<uint32_t> found = pass(makeQuery(L"report"), &passed);
  EXPECT_TRUE(passed) << "the batch goes back to the worker, which does not post it";
  EXPECT_LE(callsAfterTheStop, threads() - 1) << "a chunk at most on each other thread";
  EXPECT_EQ(found.size(), 64u) << "the first chunk only";
}

double counterMs() {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return (double)now.QuadPart * 1000.0 / (double)frequency.QuadPart;
}

double hookMs;  // time the pass spent in the hook, as the hook measured it

// The time a pass takes shows in whole milliseconds, rounded: a pass made slow by its
// chunk hook shows no less than the hook took and no more than the test saw. The tick
// count it was once read from steps in 10 to 16 ms, and under Wine it read a few ms for
// passes that took more.
TEST_F(SearchPassTest, APassShowsTheMillisecondsItTook) {
  // On one thread, so that the hook's sleeps add up to the pass's time.
  testHooks.searchThreads = 1;
  fillStore(activeStore, std::vector<std::wstring>(3 * 4096, L"D:\\docs\\report.txt"));
  testHooks.searchChunkDone = [](uint64_t) {
    const double start = counterMs();
    Sleep(7);
    hookMs += counterMs() - start;
  };
  for (int round = 0; round < 8; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    hookMs = 0;
    SearchQuery query = makeQuery(L"report");
    query.queryGeneration = searchGeneration;
    query.queryIndexGeneration = indexGeneration;
    const double start = counterMs();
    SearchResultBatch* batch = runSearchPass(query);
    const double testMs = counterMs() - start;
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->matchCount, 3u * 4096u);
    EXPECT_GE(batch->elapsedMs, (uint32_t)hookMs) << "the hook alone took " << hookMs << " ms";
    EXPECT_LE(batch->elapsedMs, (uint32_t)testMs + 1) << "the test measured " << testMs << " ms";
    freeSearchResultBatch(batch);
  }
}

TEST_P(SharedPassTest, APassOverAReplacedIndexGivesNoBatch) {
  // A pass that saw the index change went on to post the entry numbers it had found in
  // the old index, to be shown as rows of the new one.
  fillStore(activeStore, std::vector<std::wstring>(3 * 4096, L"D:\\docs\\report.txt"));
  testHooks.searchChunkDone = [](uint64_t nextKey) {
    if (nextKey == 4096) InterlockedIncrement(&indexGeneration);
  };
  const long live = memLiveBlocks();
  const int32_t listsBefore = keptSliceLists();
  bool passed = true;
  pass(makeQuery(L"report"), &passed);
  EXPECT_FALSE(passed);
  ASSERT_NE(spareMatches, nullptr) << "the batch is kept for the next pass";
  // Slices that ended before the index moved may have been joined behind the first chunk.
  if (threads() == 1) {
    EXPECT_EQ(spareMatches->matchCount, 4096u);
  } else {
    EXPECT_GE(spareMatches->matchCount, 4096u);
  }
  EXPECT_EQ(memLiveBlocks(), live + 2 + keptSliceLists() - listsBefore)
      << "the batch and its array, the slices' lists kept for the next pass, and nothing else";
}

// A pass fills the batch an earlier one left, in place: a query that matches many names
// maps no new pages, and a failing allocation cannot stop it.
TEST_P(SharedPassTest, APassFillsTheKeptBatchWithoutAllocating) {
  fillStore(activeStore, std::vector<std::wstring>(5 * 4096, L"D:\\docs\\report.txt"));
  SearchQuery query = makeQuery(L"report");
  query.queryGeneration = searchGeneration;
  query.queryIndexGeneration = indexGeneration;
  SearchResultBatch* first = runSearchPass(query);
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first->matchCount, 5u * 4096);
  const uint32_t* array = first->matchEntries;
  const uint64_t capacity = first->matchCapacity;
  EXPECT_GE(capacity, 5u * 4096);
  keepSpareMatches(first);
  const long live = memLiveBlocks();
  const long calls = memCallCount();
  memFailNth(1);
  SearchResultBatch* second = runSearchPass(query);
  memClearFailures();
  ASSERT_EQ(second, first) << "the kept batch";
  EXPECT_EQ(second->matchEntries, array);
  EXPECT_EQ(second->matchCapacity, capacity);
  EXPECT_EQ(second->matchCount, 5u * 4096);
  EXPECT_EQ(memCallCount(), calls) << "no allocation was asked for";
  EXPECT_EQ(spareMatches, nullptr);
  EXPECT_EQ(memLiveBlocks(), live);

  // Of two batches kept, the one with the larger array stays.
  SearchResultBatch* small = runSearchPass(makeQuery(L"none such"));
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->matchCapacity, FIRST_MATCH_CAPACITY);
  keepSpareMatches(second);
  keepSpareMatches(small);
  EXPECT_EQ(spareMatches, second);
  EXPECT_EQ(memLiveBlocks(), live) << "the smaller one was freed";
  keepSpareMatches(nullptr);
  EXPECT_EQ(spareMatches, second);
}

// The lists of the slices after the worker's first are made on the worker, in key order,
// before any slice is matched: the pass's third allocation (after its batch and the
// batch's first array) is the list of the second slice, and when it fails the pass is
// the first slice alone, cut short. On one thread the third allocation is the first
// growth of the batch's array, and the pass ends with the 2048 matches it holds.
TEST_P(SharedPassTest, AListThatCannotBeMadeCutsThePassBeforeItsSlice) {
  fillStore(activeStore, std::vector<std::wstring>(6 * 4096, L"D:\\docs\\report.txt"));
  ASSERT_EQ(spareMatches, nullptr);
  memFailNth(3);
  const std::vector<uint32_t> found = pass(makeQuery(L"report"));
  memClearFailures();
  std::vector<uint32_t> expected(threads() == 1 ? 2048 : 4096);
  for (uint32_t n = 0; n < expected.size(); n++) expected[n] = n;
  EXPECT_EQ(found, expected) << "the first matches in key order";
  // The next pass makes the list and finds them all.
  EXPECT_EQ(pass(makeQuery(L"report")).size(), 6u * 4096);
}

// The slice threads are started by the first pass that has a slice for them and kept for
// the next ones; a slice thread that cannot be started leaves its slice to the threads
// that could, down to the worker alone, with the same answer.
TEST_P(SharedPassTest, SliceThreadsAreStartedOnceAndTheAnswerStaysWithoutThem) {
  const uint32_t seed = searchSeed();
  SCOPED_TRACE("TAMLO_SEARCH_SEED=" + std::to_string(seed));
  SearchCaseGenerator generator(seed);
  const std::vector<std::wstring> paths = generator.paths(6 * 4096 + 99);
  fillStore(activeStore, paths);
  compareMany(generator, paths, 20);
  EXPECT_EQ(searchSliceThreads(), threadsOf(paths.size()) - 1);
  compareMany(generator, paths, 20);
  EXPECT_EQ(searchSliceThreads(), threadsOf(paths.size()) - 1) << "the same threads again";
  stopSearchSlices();
  EXPECT_EQ(searchSliceThreads(), 0);
  EXPECT_EQ(keptSliceLists(), 0) << "the lists go with their threads";

  testHooks.failingThreadStart = ThreadKind::SearchSlice;
  compareMany(generator, paths, 40);
  EXPECT_EQ(searchSliceThreads(), 0);
}

}  // namespace
