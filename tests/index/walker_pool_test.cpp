// The walk over several threads against the walk on one, over the trees of D:
// (walker_pool_setup.sh): the same entries in the same order, whatever the number of
// walkers; a stop or a failed allocation anywhere leaves a store that holds a part of that
// order, and nothing behind.
#include "index/walker_pool.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "app/memory.h"
#include "app/shared_state.h"
#include "app/test_hooks.h"
#include "index/directory_walker.h"
#include "index/index_store.h"
#include "scan/scan_rows.h"
#include "tests/support/remove_tree.h"
#include "tests/support/worker_state_fixture.h"

namespace {

// What the index holds of one file, as a search or a row shows it.
struct Entry {
  std::wstring path;
  std::wstring key;
  uint32_t nameLength;
  uint64_t size;
  uint32_t attributes;
  uint32_t lastWriteSeconds;
  uint32_t creationSeconds;
  bool operator==(const Entry& other) const {
    return path == other.path && key == other.key && nameLength == other.nameLength && size == other.size &&
           attributes == other.attributes && lastWriteSeconds == other.lastWriteSeconds &&
           creationSeconds == other.creationSeconds;
  }
};

void PrintTo(const Entry& entry, std::ostream* out) { *out << ::testing::PrintToString(entry.path); }

std::vector<Entry> storedEntries(const IndexStore& store) {
  std::vector<Entry> entries;
  for (uint64_t n = 0; n < store.entryCount; n++) {
    const IndexEntry& entry = store.entries[n];
    const IndexKey& key = store.keys[n];
    entries.push_back(Entry{std::wstring(store.pathPool + entry.pathOffset, entry.pathLength),
                            std::wstring(store.keyPool + key.keyOffset, key.keyLength), entry.nameLength, entry.size,
                            entry.attributes, entry.lastWriteSeconds, entry.creationSeconds});
    EXPECT_EQ(key.entry, n);
  }
  return entries;
}

// Remakes D:\vanish\gone, which the listing hook removes.
void makeVanishing() {
  CreateDirectoryW(L"D:\\vanish\\gone", nullptr);
  CreateDirectoryW(L"D:\\vanish\\gone\\deeper", nullptr);
  for (const wchar_t* name : {L"D:\\vanish\\gone\\g1.txt", L"D:\\vanish\\gone\\deeper\\d.txt"}) {
    HANDLE file = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(file);
  }
}


// Once D:\vanish is being listed, its folder "gone" goes: it is found in the listing, and
// cannot itself be listed.
void removeGoneOnItsParentsListing(const wchar_t* directory, int32_t length) {
  if (std::wstring(directory, (size_t)length) == L"D:\\vanish") removeTree(L"D:\\vanish\\gone");
}

std::atomic<int> listingsSeen{0};
std::atomic<int> stopAtListing{0};
void stopAtTheNthListing(const wchar_t*, int32_t) {
  if (++listingsSeen == stopAtListing) InterlockedExchange(&indexStop, 1);
}

class WalkerPoolTest : public WorkerStateTest {
 protected:
  // The entries a walk of the roots with `walkers` threads puts into an empty store.
  static std::vector<Entry> walk(const std::vector<std::wstring>& roots, int32_t walkers) {
    releaseStore(activeStore);
    buildingStore = activeStore;
    std::vector<const wchar_t*> paths;
    std::vector<int32_t> lengths;
    for (const std::wstring& root : roots) {
      paths.push_back(root.c_str());
      lengths.push_back((int32_t)root.size());
    }
    walkRoots(paths.data(), lengths.data(), (int32_t)roots.size(), /*noRecursion=*/0, /*minSize=*/0, /*maxSize=*/0,
              /*scanKind=*/0, walkers);
    flushIndexBatch();
    buildingStore = nullptr;
    return storedEntries(*activeStore);
  }
};

TEST_F(WalkerPoolTest, EveryNumberOfWalkersMakesTheSameEntriesInTheSameOrder) {
  testHooks.listingOpened = removeGoneOnItsParentsListing;
  struct Roots {
    const char* name;
    std::vector<std::wstring> roots;
  } const cases[] = {
      {"the whole drive", {L"D:"}},
      {"folders as roots, one after another", {L"D:\\mixed", L"D:\\chain", L"D:\\wide", L"D:\\vanish"}},
  };
  for (const Roots& c : cases) {
    SCOPED_TRACE(c.name);
    makeVanishing();
    const std::vector<Entry> single = walk(c.roots, 1);
    ASSERT_GT(single.size(), 20000u);
    for (int32_t walkers : {2, 8}) {
      SCOPED_TRACE(std::to_string(walkers) + " walkers");
      makeVanishing();
      resetListingBytesHeld();
      EXPECT_EQ(walk(c.roots, walkers), single);
      EXPECT_LE(mostListingBytesHeld(), LISTING_BUDGET_BYTES + (4u << 20)) << "within the budget and one listing";
    }
  }
  const std::vector<Entry> whole = walk({L"D:"}, 8);
  auto holds = [&](const std::wstring& path) {
    for (const Entry& entry : whole)
      if (entry.path == path) return true;
    return false;
  };
  const std::wstring deepest = L"D:\\chain" + [] {
    std::wstring levels;
    for (int i = 0; i < 50; i++) levels += L"\\" + std::wstring(9, L'l');
    return levels;
  }();
  EXPECT_TRUE(holds(deepest + L"\\" + std::wstring(9, L'e'))) << "a path of 518 units";
  EXPECT_FALSE(holds(deepest + L"\\" + std::wstring(10, L'f'))) << "a path of 519 units";
  EXPECT_TRUE(holds(L"D:\\wide\\w19999"));
  EXPECT_TRUE(holds(L"D:\\locked\\before\\b.txt"));
  EXPECT_TRUE(holds(L"D:\\locked\\after\\a.txt"));
  EXPECT_FALSE(holds(L"D:\\vanish\\gone\\g1.txt"));
  EXPECT_TRUE(holds(L"D:\\vanish\\last\\9.txt"));
  for (const Entry& entry : whole) {
    if (entry.path != L"D:\\mixed\\a\\sized.bin") continue;
    EXPECT_EQ(entry.size, 5u);
    EXPECT_EQ(entry.lastWriteSeconds, 1557126489u) << "2019-05-06 07:08:09 UTC";
  }
}

// The entries of a stopped or starved walk are a part of the whole walk's, in its order.
::testing::AssertionResult isSubsequence(const std::vector<Entry>& part, const std::vector<Entry>& whole) {
  size_t at = 0;
  for (const Entry& entry : part) {
    while (at < whole.size() && !(whole[at] == entry)) at++;
    if (at == whole.size()) return ::testing::AssertionFailure() << ::testing::PrintToString(entry.path) << " out of order";
    at++;
  }
  return ::testing::AssertionSuccess();
}

TEST_F(WalkerPoolTest, AStopAtAnyListingEndsEveryWalkerAndLeavesOnlyWhatWasStaged) {
  const std::vector<Entry> whole = walk({L"D:\\mixed", L"D:\\wide"}, 1);
  testHooks.listingOpened = stopAtTheNthListing;
  for (int at : {1, 2, 3, 7, 20, 45}) {
    SCOPED_TRACE("stop at listing " + std::to_string(at));
    listingsSeen = 0;
    stopAtListing = at;
    InterlockedExchange(&indexStop, 0);
    releaseStore(activeStore);
    const long blocks = memLiveBlocks();
    const std::vector<Entry> part = walk({L"D:\\mixed", L"D:\\wide"}, 8);
    InterlockedExchange(&indexStop, 0);
    EXPECT_LT(part.size(), whole.size());
    EXPECT_TRUE(isSubsequence(part, whole));
    releaseStore(activeStore);
    EXPECT_EQ(memLiveBlocks(), blocks) << "the walk keeps nothing of its own";
  }
}

TEST_F(WalkerPoolTest, AFailedAllocationAnywhereCostsOnlyWhatItWouldHaveHeld) {
  const std::vector<Entry> whole = walk({L"D:\\mixed"}, 1);
  walk({L"D:\\mixed"}, 4);  // the staging buffers exist from here on
  const long before = memCallCount();
  walk({L"D:\\mixed"}, 4);
  const long calls = memCallCount() - before;
  ASSERT_GT(calls, 40) << "a folder, its listing and its names at least";
  for (long n = 1; n <= calls + 4; n++) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(calls) + " fails");
    releaseStore(activeStore);
    const long blocks = memLiveBlocks();
    memFailNth(n);
    buildingStore = activeStore;
    const wchar_t* root = L"D:\\mixed";
    const int32_t length = 8;
    walkRoots(&root, &length, /*rootCount=*/1, /*noRecursion=*/0, /*minSize=*/0, /*maxSize=*/0, /*scanKind=*/0,
              /*walkers=*/4);
    flushIndexBatch();
    buildingStore = nullptr;
    memClearFailures();
    EXPECT_TRUE(isSubsequence(storedEntries(*activeStore), whole));
    releaseStore(activeStore);
    EXPECT_EQ(memLiveBlocks(), blocks) << "nothing is left behind";
    if (HasFailure()) return;
  }
}

// The rows a scan of the root with `walkers` threads gathers, with the bounds given.
std::vector<std::wstring> scanRowsOf(const wchar_t* root, uint64_t minSize, uint64_t maxSize, int32_t walkers) {
  resetScanRows();
  scanBatchCount = 0;
  const int32_t length = (int32_t)wcslen(root);
  walkRoots(&root, &length, /*rootCount=*/1, /*noRecursion=*/0, minSize, maxSize, /*scanKind=*/1, walkers);
  if (scanBatchCount > 0) flushScanBatch();
  std::vector<std::wstring> rows;
  for (uint64_t r = 0; r < scanRowCount; r++)
    rows.push_back(std::wstring(scanRows[r].path, scanRows[r].pathLength) + L" " + std::to_wstring(scanRows[r].size));
  return rows;
}

TEST_F(WalkerPoolTest, AScanFromDiskOnEveryNumberOfWalkersGathersTheSameRowsInTheSameOrder) {
  struct Bounds {
    const char* name;
    const wchar_t* root;
    uint64_t minSize, maxSize;
    size_t atLeast;  // rows the single walk must find
  } const cases[] = {
      {"everything", L"D:\\mixed", 0, 0, 50},
      {"from one byte up", L"D:\\mixed", 1, 0, 1},
      {"a wide folder", L"D:\\wide", 0, 0, 20000},
      {"past the path limit", L"D:\\chain", 0, 0, 2},
  };
  for (const Bounds& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::wstring> single = scanRowsOf(c.root, c.minSize, c.maxSize, 1);
    ASSERT_GE(single.size(), c.atLeast);
    for (int32_t walkers : {2, 8}) EXPECT_EQ(scanRowsOf(c.root, c.minSize, c.maxSize, walkers), single) << walkers;
  }
  EXPECT_EQ(scanRowsOf(L"D:\\mixed", 1, 0, 8), std::vector<std::wstring>{L"D:\\mixed\\a\\sized.bin 5"});
}

}  // namespace
