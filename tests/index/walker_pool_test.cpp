// The walk over several threads against the walk on one, over the trees of D:
// (walker_pool_setup.sh): the same entries in the same order, whatever the number of
// walkers and the budget; a stop leaves the start of that order, a failed allocation of the
// pool nothing less, and neither leaves anything behind.
#include "index/walker_pool.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string.h>

#include <atomic>
#include <string>
#include <vector>

#include "app/memory.h"
#include "app/shared_state.h"
#include "app/test_hooks.h"
#include "index/directory_walker.h"
#include "index/index_store.h"
#include "scan/scan_rows.h"
#include "tests/support/allocation_keys.h"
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

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Entry.
// Only the path is printed: two entries that differ just in size or time look alike in a failure
// message.
void PrintTo(const Entry& entry, std::ostream* out) { *out << ::testing::PrintToString(entry.path); }

std::vector<Entry> storedEntries(const IndexStore& store) {
  // The strings are copied out of the store's pools by offset and length, so the result stays
  // valid after the store is released or filled by the next walk.
  std::vector<Entry> entries;
  for (uint64_t n = 0; n < store.entryCount; n++) {
    const IndexEntry& entry = store.entries[n];
    const IndexKey& key = store.keys[n];
    entries.push_back(Entry{std::wstring(store.pathPool + entry.pathOffset, entry.pathLength),
                            std::wstring(store.keyPool + key.keyOffset, key.keyLength), entry.nameLength, entry.size,
                            entry.attributes, entry.lastWriteSeconds, entry.creationSeconds});
    // Entry n and key n are read as a pair above, which is right only while the keys still stand
    // in the order of the entries.
    EXPECT_EQ(key.entry, n);
  }
  return entries;
}

// Remakes D:\vanish\gone, which the listing hook removes.
void makeVanishing() {
  // CreateDirectoryW makes one level at a time, so the parent comes first. When a folder is still
  // there the call fails and leaves it as it is, which serves here just as well.
  CreateDirectoryW(L"D:\\vanish\\gone", nullptr);
  CreateDirectoryW(L"D:\\vanish\\gone\\deeper", nullptr);
  for (const wchar_t* name : {L"D:\\vanish\\gone\\g1.txt", L"D:\\vanish\\gone\\deeper\\d.txt"}) {
    HANDLE file = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    // The file was opened without sharing, so an open handle would keep removeTree from deleting
    // it later.
    CloseHandle(file);
  }
}


// Once D:\vanish is being listed, its folder "gone" goes: it is found in the listing, and
// cannot itself be listed.
void removeGoneOnItsParentsListing(const wchar_t* directory, int32_t length) {
  // The comparison takes the length passed in and does not count on a NUL after the path.
  if (std::wstring(directory, (size_t)length) == L"D:\\vanish") removeTree(L"D:\\vanish\\gone");
}

// Both are atomic because the hook runs during a walk whose listings may come from several
// threads.
std::atomic<int> listingsSeen{0};
std::atomic<int> stopAtListing{0};
void stopAtTheNthListing(const wchar_t*, int32_t) {
  // The increment yields each number once, so exactly one listing sets the stop, even when several
  // walkers list at the same moment. The count goes on rising afterwards.
  if (++listingsSeen == stopAtListing) InterlockedExchange(&indexStop, 1);
}

void stopWhenWideIsListed(const wchar_t* directory, int32_t length) {
  if (std::wstring(directory, (size_t)length) == L"D:\\wide") InterlockedExchange(&indexStop, 1);
}

bool listable(const wchar_t* pattern) {
  WIN32_FIND_DATAW data;
  HANDLE listing = FindFirstFileW(pattern, &data);
  if (listing == INVALID_HANDLE_VALUE) return false;
  FindClose(listing);
  return true;
}

const wchar_t* const LOCKED_FILE = L"D:\\locked\\closed\\inside\\hidden.txt";

class WalkerPoolTest : public WorkerStateTest {
 protected:
  void TearDown() override {
    InterlockedExchange(&indexStop, 0);
    WorkerStateTest::TearDown();
  }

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
    EXPECT_EQ(liveWalkerThreads(), 0) << "a walker outlived its walk";
    flushIndexBatch();
    buildingStore = nullptr;
    return storedEntries(*activeStore);
  }
};

bool holds(const std::vector<Entry>& entries, const std::wstring& path) {
  for (const Entry& entry : entries)
    if (entry.path == path) return true;
  return false;
}

TEST_F(WalkerPoolTest, EveryNumberOfWalkersMakesTheSameEntriesInTheSameOrderWithinTheBudget) {
  testHooks.listingOpened = removeGoneOnItsParentsListing;
  struct Roots {
    const char* name;
    std::vector<std::wstring> roots;
    size_t atLeast;  // entries the single walk must find
  } const cases[] = {
      {"the whole drive", {L"D:"}, 23000},
      {"folders as roots, one after another", {L"D:\\mixed", L"D:\\chain", L"D:\\wide", L"D:\\vanish"}, 20000},
      {"a folder far larger than a small budget", {L"D:\\wide"}, 20000},
      {"3000 folders in one listing", {L"D:\\folders"}, 3000},
      {"names a Windows walk passes by, beside names it keeps", {L"D:\\names"}, 3},
  };
  struct Budget {
    const char* name;
    bool lowered;
    uint64_t bytes;
    uint64_t bound;
  } const budgets[] = {
      {"the default budget", false, 0, 32u << 20},
      {"a budget of 4 KiB", true, 4096, 4096},
  };
  for (const Budget& budget : budgets) {
    SCOPED_TRACE(budget.name);
    testHooks.listingBudgetLowered = budget.lowered;
    testHooks.listingBudgetBytes = budget.bytes;
    for (const Roots& c : cases) {
      SCOPED_TRACE(c.name);
      makeVanishing();
      const std::vector<Entry> single = walk(c.roots, 1);
      ASSERT_GE(single.size(), c.atLeast);
      for (int32_t walkers : {2, 8}) {
        SCOPED_TRACE(std::to_string(walkers) + " walkers");
        makeVanishing();
        resetListingBytesHeld();
        EXPECT_EQ(walk(c.roots, walkers), single);
        EXPECT_EQ(lastWalkListingBudget(), budget.bound) << "the budget the walk took";
        EXPECT_LE(mostListingBytesBeyondAwaited(), budget.bound) << "held beside the awaited folder's listing";
        // 20000 items of at least 40 bytes each: the listing is counted as it grows.
        if (c.roots == std::vector<std::wstring>{L"D:\\wide"}) {
          EXPECT_GE(largestListingBytes(), 800000u);
        }
      }
    }
  }
  const std::vector<Entry> whole = walk({L"D:"}, 8);
  const std::wstring deepest = L"D:\\chain" + [] {
    std::wstring levels;
    for (int i = 0; i < 50; i++) levels += L"\\" + std::wstring(9, L'l');
    return levels;
  }();
  EXPECT_TRUE(holds(whole, deepest + L"\\" + std::wstring(9, L'e'))) << "a path of 518 units";
  EXPECT_FALSE(holds(whole, deepest + L"\\" + std::wstring(10, L'f'))) << "a path of 519 units";
  EXPECT_TRUE(holds(whole, L"D:\\wide\\w19999"));
  EXPECT_TRUE(holds(whole, L"D:\\locked\\before\\b.txt"));
  EXPECT_TRUE(holds(whole, L"D:\\locked\\after\\a.txt"));
  EXPECT_FALSE(holds(whole, L"D:\\vanish\\gone\\g1.txt"));
  EXPECT_TRUE(holds(whole, L"D:\\vanish\\last\\9.txt"));
  EXPECT_TRUE(holds(whole, L"D:\\folders\\d0000\\f"));
  EXPECT_TRUE(holds(whole, L"D:\\folders\\d2999\\f"));
  for (const wchar_t* kept : {L"D:\\names\\kept.txt", L"D:\\names\\trail.x", L"D:\\names\\kept\\inner.txt"})
    EXPECT_TRUE(holds(whole, kept)) << ::testing::PrintToString(std::wstring(kept));
  // Wine shows the Linux names as they are; Windows would read them as other names.
  for (const wchar_t* passed : {L"D:\\names\\a\\b.txt", L"D:\\names\\trail.", L"D:\\names\\blank ",
                                L"D:\\names\\skipped.\\inner.txt"})
    EXPECT_FALSE(holds(whole, passed)) << ::testing::PrintToString(std::wstring(passed));
  if (!listable(L"D:\\locked\\closed\\*")) {
    EXPECT_FALSE(holds(whole, LOCKED_FILE));
  }
  for (const Entry& entry : whole) {
    if (entry.path != L"D:\\mixed\\a\\sized.bin") continue;
    EXPECT_EQ(entry.size, 5u);
    EXPECT_EQ(entry.lastWriteSeconds, 1557126489u) << "2019-05-06 07:08:09 UTC";
  }
}

// The handles this process holds. Wine answers GetProcessHandleCount with 0 whatever is
// open; there the handles of the process are counted in the system's handle table, whose
// entries Wine gives with a 32-bit process id.
DWORD processHandleCount() {
  DWORD count = 0;
  if (GetProcessHandleCount(GetCurrentProcess(), &count) && count) return count;
  using QuerySystemInformation = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);
  const auto query = (QuerySystemInformation)(void*)GetProcAddress(GetModuleHandleW(L"ntdll.dll"),
                                                                   "NtQuerySystemInformation");
  if (!query) return 0;
  // An entry: the 32-bit process id first, then the handle's type, flags and value, the
  // object's address and the access granted, 24 bytes in all on x64.
  constexpr size_t ENTRY_BYTES = 24;
  constexpr ULONG SYSTEM_HANDLE_INFORMATION = 16;
  constexpr LONG INFO_LENGTH_MISMATCH = (LONG)0xC0000004;
  std::vector<char> table(1 << 20);
  for (;;) {
    ULONG returned = 0;
    const LONG status = query(SYSTEM_HANDLE_INFORMATION, table.data(), (ULONG)table.size(), &returned);
    if (status == INFO_LENGTH_MISMATCH) {
      table.resize(table.size() * 2);
      continue;
    }
    if (status != 0) return 0;
    break;
  }
  ULONG entries = 0;
  memcpy(&entries, table.data(), sizeof entries);
  for (ULONG i = 0; i < entries; i++) {
    ULONG process = 0;
    memcpy(&process, table.data() + sizeof(void*) + i * ENTRY_BYTES, sizeof process);
    count += process == GetCurrentProcessId();
  }
  return count;
}

DWORD processHeapCount() { return GetProcessHeaps(0, nullptr); }

// A walk gives back all it took: its heap, destroyed, and its walker threads, whose
// handles it closes.
TEST_F(WalkerPoolTest, ThreeWalksOnEightWalkersLeaveNoHeapAndNoHandleBehind) {
  const DWORD handles = processHandleCount(), heaps = processHeapCount();
  // The counts must be able to see what a walk leaves.
  ASSERT_GT(handles, 0u);
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(processHandleCount(), handles + 1) << "a handle opened is counted";
  CloseHandle(event);
  std::vector<Entry> first;
  for (int walk = 0; walk < 3; walk++) {
    SCOPED_TRACE("walk " + std::to_string(walk + 1));
    const std::vector<Entry> entries = WalkerPoolTest::walk({L"D:\\mixed", L"D:\\folders"}, 8);
    ASSERT_GE(entries.size(), 3000u);
    if (walk == 0) first = entries;
    EXPECT_EQ(entries, first);
  }
  EXPECT_EQ(processHeapCount(), heaps) << "a walk's heap outlived it";
  EXPECT_EQ(processHandleCount(), handles) << "a walker thread's handle outlived its walk";
}

::testing::AssertionResult isPrefix(const std::vector<Entry>& part, const std::vector<Entry>& whole) {
  if (part.size() > whole.size()) return ::testing::AssertionFailure() << part.size() << " entries, more than the walk's";
  for (size_t i = 0; i < part.size(); i++)
    if (!(part[i] == whole[i]))
      return ::testing::AssertionFailure() << "entry " << i << " is " << ::testing::PrintToString(part[i].path)
                                           << ", the walk's is " << ::testing::PrintToString(whole[i].path);
  return ::testing::AssertionSuccess();
}

TEST_F(WalkerPoolTest, AStopAtAnyListingEndsEveryWalkerAndLeavesTheStartOfTheSingleWalk) {
  const std::vector<std::wstring> roots = {L"D:\\wide", L"D:\\mixed", L"D:\\locked"};
  const std::vector<Entry> whole = walk(roots, 1);
  testHooks.listingOpened = stopAtTheNthListing;
  auto stoppedAt = [&](int at, int32_t walkers) {
    listingsSeen = 0;
    stopAtListing = at;
    InterlockedExchange(&indexStop, 0);
    const std::vector<Entry> part = walk(roots, walkers);
    InterlockedExchange(&indexStop, 0);
    return part;
  };
  for (int at : {1, 2, 3, 7, 20, 45}) {
    SCOPED_TRACE("stop at listing " + std::to_string(at));
    releaseStore(activeStore);
    const long blocks = memLiveBlocks();
    const std::vector<Entry> part = stoppedAt(at, 8);
    EXPECT_LT(part.size(), whole.size());
    EXPECT_TRUE(isPrefix(part, whole));
    releaseStore(activeStore);
    EXPECT_EQ(memLiveBlocks(), blocks) << "the walk keeps nothing of its own";

    // With no budget the walkers list only the folder awaited, in the single walk's order,
    // so a stop at the same listing leaves what the single walk leaves: everything before
    // the folder whose listing it came in.
    const std::vector<Entry> single = stoppedAt(at, 1);
    testHooks.listingBudgetLowered = true;
    testHooks.listingBudgetBytes = 0;
    EXPECT_EQ(stoppedAt(at, 8), single);
    testHooks.listingBudgetLowered = false;
    EXPECT_EQ(single.empty(), at == 1) << "the first listing, D:\\wide, holds 20000 files";
    if (!listable(L"D:\\locked\\closed\\*")) {
      EXPECT_FALSE(holds(single, LOCKED_FILE));
    }
  }
}

TEST_F(WalkerPoolTest, AStopWhileAWideFolderIsListedEndsItsListingAtOnce) {
  testHooks.listingOpened = stopWhenWideIsListed;
  resetListingBytesHeld();
  EXPECT_TRUE(walk({L"D:\\wide"}, 8).empty());
  // The first room of a listing is 64 items and 2048 units of names; 20000 items would
  // pass a megabyte.
  EXPECT_LT(largestListingBytes(), 64u << 10);
}

// Each failing call is named by its stream, the folder a walker lists or the main stream
// of the calling thread, and its ordinal there: with one count for every thread, which call
// a number hit was the scheduler's choice.
TEST_F(WalkerPoolTest, AFailedAllocationOfThePoolCostsNothing) {
  // Every call of D:\mixed fails once. Of D:\folders: every call of the main stream, the
  // queue's two growths, and one call in 301 of the rest. The queue grows at a fixed moment
  // there: the 3000 folders of one listing are handed over at once, while nothing else waits.
  struct Case {
    const char* name;
    const wchar_t* root;
    size_t step;
    long rootStreamCalls;  // of the root's own stream; 0: not checked
  } const cases[] = {
      {"D:\\mixed", L"D:\\mixed", 1, 0},
      // Its 3000 folders' blocks, 7 growths of its items (64 to 4096) and 4 of its names
      // (2048 to 16384 units), and the queue's growths from 1024 to 4096 places at the hand-over.
      {"D:\\folders", L"D:\\folders", 301, 3000 + 7 + 4 + 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Entry> whole = walk({c.root}, 1);
    walk({c.root}, 4);  // the staging buffers and the store's arrays exist from here on
    const int32_t length = (int32_t)wcslen(c.root);
    auto walkFailing = [&](const AllocationKey* failing) {
      releaseStore(activeStore);
      buildingStore = activeStore;
      if (failing) armAllocationKey(*failing);
      else startRecordingKeys();
      walkRoots(&c.root, &length, /*rootCount=*/1, /*noRecursion=*/0, /*minSize=*/0, /*maxSize=*/0, /*scanKind=*/0,
                /*walkers=*/4);
      const bool failed = memStreamFailureMade();
      memClearFailures();
      std::vector<AllocationKey> keys;
      if (!failing) keys = takeRecordedKeys();
      EXPECT_EQ(liveWalkerThreads(), 0);
      if (failing) {
        EXPECT_TRUE(failed) << describe(*failing) << " was not made";
      }
      flushIndexBatch();
      buildingStore = nullptr;
      return keys;
    };
    const std::vector<AllocationKey> keys = walkFailing(nullptr);
    ASSERT_GT(keys.size(), 40u) << "a folder, its listing and its names at least";
    long rootCalls = 0, mainCalls = 0;
    for (const AllocationKey& key : keys) {
      rootCalls += key.stream == c.root;
      mainCalls += key.stream.empty();
    }
    // The pool's heap, its table of roots, the root's folder and the queue's first block.
    EXPECT_EQ(mainCalls, 4);
    if (c.rootStreamCalls) {
      EXPECT_EQ(rootCalls, c.rootStreamCalls);
    }
    // Every call is one of the pool's own: none may lose a file.
    for (size_t n = 0; n < keys.size(); n++) {
      const AllocationKey& key = keys[n];
      const bool queueGrowth = key.stream == c.root && key.ordinal > rootCalls - 2;
      if (n % c.step != 0 && !key.stream.empty() && !queueGrowth) continue;
      SCOPED_TRACE(describe(key) + " fails, call " + std::to_string(n + 1) + " of " + std::to_string(keys.size()));
      releaseStore(activeStore);
      const long blocks = memLiveBlocks();
      walkFailing(&key);
      EXPECT_EQ(storedEntries(*activeStore), whole);
      releaseStore(activeStore);
      EXPECT_EQ(memLiveBlocks(), blocks) << "nothing is left behind";
      if (HasFailure()) return;
    }
  }
}

TEST_F(WalkerPoolTest, AWalkerThreadThatCannotStartLeavesTheWalkToTheOthersOrToTheCallingThread) {
  const std::vector<Entry> whole = walk({L"D:\\mixed"}, 1);
  struct Case {
    const char* name;
    int32_t failFrom;
    bool listingsHeld;
  } const cases[] = {
      {"no walker starts: the calling thread walks alone, holding no listing", 1, false},
      {"one walker of four starts", 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testHooks.failingWalkerFrom = c.failFrom;
    resetListingBytesHeld();
    EXPECT_EQ(walk({L"D:\\mixed"}, 4), whole);
    EXPECT_EQ(mostListingBytesHeld() > 0, c.listingsHeld);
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
  EXPECT_EQ(liveWalkerThreads(), 0) << "a walker outlived its walk";
  return rows;
}

TEST_F(WalkerPoolTest, AScanFromDiskOnEveryNumberOfWalkersGathersTheSameRowsInTheSameOrder) {
  struct Bounds {
    const char* name;
    const wchar_t* root;
    // A maxSize of 0 sets no upper bound: with 1 and 0 the file of 5 bytes is still found.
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
