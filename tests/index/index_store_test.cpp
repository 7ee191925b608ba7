#include "index/index_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/memory.h"
#include "app/shared_state.h"
#include "app/test_hooks.h"
#include "index/directory_walker.h"
#include "lists/format.h"
#include "search/store_summary.h"
#include "tests/support/worker_state_fixture.h"

namespace {

// Stages files into indexBatch the way the walker does, so flushes can be driven
// directly with paths and names of chosen lengths.
class IndexStoreTest : public WorkerStateTest {
 protected:
  void SetUp() override {
    WorkerStateTest::SetUp();
    buildingStore = &indexStores[0];
    indexBatch.entries = (IndexEntry*)memAlloc(INDEX_BATCH_FILES * sizeof(IndexEntry));
    indexBatch.keys = (IndexKey*)memAlloc(INDEX_BATCH_FILES * sizeof(IndexKey));
    indexBatch.keyText = (wchar_t*)memAlloc(INDEX_BATCH_FILES * KEY_TEXT_UNITS_PER_FILE * sizeof(wchar_t));
    indexBatch.pathText = (wchar_t*)memAlloc(INDEX_BATCH_FILES * ROW_PATH_UNITS * sizeof(wchar_t));
    ASSERT_TRUE(indexBatch.entries && indexBatch.keys && indexBatch.keyText && indexBatch.pathText);
  }

  // Stages one file; the name is the last nameLength units of path.
  void stage(const std::wstring& path, size_t nameLength, uint64_t size = 0, uint32_t lastWrite = 0) {
    ASSERT_TRUE(stageIndexFile(path.c_str(), (uint32_t)path.size(), (uint32_t)nameLength, size, FILE_ATTRIBUTE_ARCHIVE,
                               lastWrite, lastWrite / 2));
  }

  // Stages `files` files whose paths have pathUnits units and names nameUnits units.
  void stageMany(int files, size_t pathUnits, size_t nameUnits, int firstNumber = 0) {
    for (int i = 0; i < files; i++) {
      wchar_t number[16];
      formatWide(number, ARRAYSIZE(number), L"%08d", firstNumber + i);
      std::wstring name = std::wstring(nameUnits - 8, L'N') + number;
      std::wstring path = L"D:\\" + std::wstring(pathUnits - 4 - nameUnits, L'p') + L"\\" + name;
      stage(path, nameUnits);
    }
  }

  // A new store of two batches, which fill every array to its first capacity: the next
  // batch must grow all four.
  void fillToFirstCapacities() {
    releaseStore(&indexStores[0]);
    for (int batch = 0; batch < 2; batch++) {
      stageMany(8192, 64, 56, batch * 8192);
      flushIndexBatch();
    }
  }

  void expectBatchEmpty() {
    EXPECT_EQ(indexBatch.count, 0);
    EXPECT_EQ(indexBatch.keyTextUsed, 0u);
    EXPECT_EQ(indexBatch.pathTextUsed, 0u);
  }

  static std::wstring pathOf(const IndexStore& store, uint64_t n) {
    FileRow row;
    if (!entryToRow(&store, n, &row)) return L"<no row>";
    return std::wstring(row.path, row.pathLength);
  }

  // Names staged back to back: this many of them, of this many units each.
  struct NameRun {
    uint64_t names;
    uint64_t units;
  };
  // Whether the store's end bits mark the last unit of each name of the runs, staged in
  // their order, and nothing else up to the end of the word that holds the last.
  static ::testing::AssertionResult endBitsMark(const IndexStore& store, const std::vector<NameRun>& runs) {
    const uint64_t* bits = storeNameEnds(&store);
    if (!bits) return ::testing::AssertionFailure() << "the store has no end bits";
    uint64_t units = 0;
    for (const NameRun& run : runs) units += run.names * run.units;
    std::vector<uint64_t> expected((size_t)((units + 63) / 64), 0);
    uint64_t end = 0;
    for (const NameRun& run : runs) {
      for (uint64_t n = 0; n < run.names; n++) {
        end += run.units;
        expected[(size_t)((end - 1) / 64)] |= 1ull << ((end - 1) % 64);
      }
    }
    for (size_t w = 0; w < expected.size(); w++)
      if (bits[w] != expected[w])
        return ::testing::AssertionFailure() << "word " << w << " is " << std::hex << bits[w] << ", not "
                                             << expected[w];
    return ::testing::AssertionSuccess();
  }

  static std::wstring keyOf(const IndexStore& store, uint64_t k) {
    const IndexKey& key = store.keys[k];
    return std::wstring(store.keyPool + key.keyOffset, key.keyLength);
  }
};

TEST_F(IndexStoreTest, FirstFlushAllocatesTheFirstCapacitiesOrTheSmallestDoublingThatHolds) {
  struct Case {
    const char* name;
    int files;
    size_t pathUnits, nameUnits;
    uint64_t keyPoolCapacity, pathPoolCapacity;
  } const cases[] = {
      {"100 short files", 100, 20, 10, 1048576, 1048576},
      {"path text of exactly 1048576 units", 8192, 128, 64, 1048576, 1048576},
      {"path text of 1638400 units", 8192, 200, 100, 1048576, 2097152},
      {"the longest paths and names", 8192, 518, 259, 4194304, 8388608},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    releaseStore(&indexStores[0]);
    stageMany(c.files, c.pathUnits, c.nameUnits);
    flushIndexBatch();
    const IndexStore& store = indexStores[0];
    EXPECT_EQ(store.entryCount, (uint64_t)c.files);
    EXPECT_EQ(store.keyCount, (uint64_t)c.files);
    EXPECT_EQ(store.entryCapacity, 16384u);
    EXPECT_EQ(store.keyCapacity, 16384u);
    EXPECT_EQ(store.keyPoolCapacity, c.keyPoolCapacity);
    EXPECT_EQ(store.pathPoolCapacity, c.pathPoolCapacity);
    EXPECT_EQ(store.pathPoolUsed, c.files * c.pathUnits);
    EXPECT_EQ(store.keyPoolUsed, c.files * c.nameUnits);
    expectBatchEmpty();
  }
}

TEST_F(IndexStoreTest, FlushesAppendInOrderAndKeyKBelongsToEntryK) {
  stage(L"D:\\Alpha.TXT", 9, 5, 1704067200);
  stage(L"D:\\docs\\Émile ZOLA.doc", 14, 1ull << 33, 1);
  flushIndexBatch();
  stage(L"E:\\x", 1, 0, 0xFFFFFFFF);
  flushIndexBatch();
  stageMany(8192, 40, 20);
  flushIndexBatch();
  stageMany(3, 30, 12, 8192);
  flushIndexBatch();

  const IndexStore& store = indexStores[0];
  ASSERT_EQ(store.entryCount, 8198u);
  ASSERT_EQ(store.keyCount, 8198u);
  for (uint64_t k = 0; k < store.keyCount; k++)
    ASSERT_EQ(store.keys[k].entry, k) << "key " << k;

  EXPECT_EQ(pathOf(store, 0), L"D:\\Alpha.TXT");
  EXPECT_EQ(keyOf(store, 0), L"alpha.txt");
  EXPECT_EQ(pathOf(store, 1), L"D:\\docs\\Émile ZOLA.doc");
  EXPECT_EQ(keyOf(store, 1), L"Émile zola.doc") << "only A-Z are folded";
  EXPECT_EQ(pathOf(store, 2), L"E:\\x");
  EXPECT_EQ(keyOf(store, 2), L"x");
  EXPECT_EQ(pathOf(store, 3), L"D:\\" + std::wstring(16, L'p') + L"\\" + std::wstring(12, L'N') + L"00000000");
  EXPECT_EQ(keyOf(store, 8194), std::wstring(12, L'n') + L"00008191");
  EXPECT_EQ(keyOf(store, 8197), std::wstring(4, L'n') + L"00008194");
  EXPECT_EQ(store.entries[2].pathOffset, 34u) << "offsets count from the start of the pool";
  EXPECT_EQ(store.keys[2].keyOffset, 23u);

  FileRow row;
  ASSERT_TRUE(entryToRow(&store, 1, &row));
  EXPECT_EQ(row.pathLength, 22u);
  EXPECT_EQ(row.nameLength, 14u);
  EXPECT_EQ(row.size, 8589934592u);
  EXPECT_EQ(row.attributes, (uint32_t)FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_EQ(row.lastWriteTime.dwHighDateTime, 0x019DB1DEu);
  EXPECT_EQ(row.lastWriteTime.dwLowDateTime, 0xD5D71680u) << "1970-01-01 00:00:01";
  EXPECT_EQ(row.creationTime.dwHighDateTime, 0x019DB1DEu);
  EXPECT_EQ(row.creationTime.dwLowDateTime, 0xD53E8000u) << "0 s: 1970-01-01 00:00:00";
}

TEST_F(IndexStoreTest, CapacitiesDoubleWhenABatchNoLongerFits) {
  for (int batch = 0; batch < 3; batch++) {
    stageMany(8192, 64, 60, batch * 8192);
    flushIndexBatch();
  }
  const IndexStore& store = indexStores[0];
  EXPECT_EQ(store.entryCount, 24576u);
  EXPECT_EQ(store.entryCapacity, 32768u);
  EXPECT_EQ(store.keyCapacity, 32768u);
  EXPECT_EQ(store.keyPoolUsed, 1474560u);
  EXPECT_EQ(store.keyPoolCapacity, 2097152u);
  EXPECT_EQ(store.pathPoolUsed, 1572864u);
  EXPECT_EQ(store.pathPoolCapacity, 2097152u);
}

TEST_F(IndexStoreTest, FailedGrowthDropsTheBatchAndTheNextFlushStartsFromTheEnlargedCapacities) {
  struct Case {
    const char* name;
    long failingCall;  // growth order: entries, keys, key pool, path pool
    uint64_t entryCapacity, keyCapacity, keyPoolCapacity, pathPoolCapacity;
  } const cases[] = {
      {"entries", 1, 16384, 16384, 1048576, 1048576},
      {"keys", 2, 32768, 16384, 1048576, 1048576},
      {"key pool", 3, 32768, 32768, 1048576, 1048576},
      {"path pool", 4, 32768, 32768, 2097152, 1048576},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fillToFirstCapacities();
    const IndexStore& store = indexStores[0];
    ASSERT_EQ(store.entryCount, 16384u);
    ASSERT_EQ(store.pathPoolUsed, 1048576u);
    ASSERT_EQ(store.keyPoolUsed, 917504u);

    stageMany(8192, 64, 56, 16384);
    memFailNth(c.failingCall);
    flushIndexBatch();
    memClearFailures();
    expectBatchEmpty();
    EXPECT_EQ(store.entryCount, 16384u);
    EXPECT_EQ(store.keyCount, 16384u);
    EXPECT_EQ(store.keyPoolUsed, 917504u);
    EXPECT_EQ(store.pathPoolUsed, 1048576u);
    EXPECT_EQ(store.entryCapacity, c.entryCapacity);
    EXPECT_EQ(store.keyCapacity, c.keyCapacity);
    EXPECT_EQ(store.keyPoolCapacity, c.keyPoolCapacity);
    EXPECT_EQ(store.pathPoolCapacity, c.pathPoolCapacity);
    const std::wstring folder = L"D:\\pppp\\";
    EXPECT_EQ(pathOf(store, 0), folder + std::wstring(48, L'N') + L"00000000");
    EXPECT_EQ(pathOf(store, 16383), folder + std::wstring(48, L'N') + L"00016383");
    EXPECT_EQ(keyOf(store, 16383), std::wstring(48, L'n') + L"00016383");
    EXPECT_EQ(store.keys[16383].entry, 16383u);

    stageMany(8192, 64, 56, 16384);
    flushIndexBatch();
    EXPECT_EQ(store.entryCount, 24576u);
    EXPECT_EQ(store.entryCapacity, 32768u);
    EXPECT_EQ(store.keyCapacity, 32768u);
    EXPECT_EQ(store.keyPoolCapacity, 2097152u);
    EXPECT_EQ(store.pathPoolCapacity, 2097152u);
    EXPECT_EQ(pathOf(store, 24575), folder + std::wstring(48, L'N') + L"00024575");
    EXPECT_EQ(store.keys[24575].entry, 24575u);
  }
}

TEST_F(IndexStoreTest, TrimLeavesEachArrayItsContentsAndKeepsOneItCannotCopy) {
  struct Case {
    const char* name;
    long failingCall;  // 0: none; else the copy of entries, keys, key pool, path pool, end bits
    uint64_t entryCapacity, keyCapacity, keyPoolCapacity, pathPoolCapacity, endWordCapacity;
  } const cases[] = {
      {"every array", 0, 24576, 24576, 1376256, 1572864, 21504},
      {"entries cannot be copied", 1, 32768, 24576, 1376256, 1572864, 21504},
      {"keys cannot be copied", 2, 24576, 32768, 1376256, 1572864, 21504},
      {"key pool cannot be copied", 3, 24576, 24576, 2097152, 1572864, 21504},
      {"path pool cannot be copied", 4, 24576, 24576, 1376256, 2097152, 21504},
      {"end bits cannot be copied", 5, 24576, 24576, 1376256, 1572864, 32768},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    releaseStore(&indexStores[0]);
    for (int batch = 0; batch < 3; batch++) {
      stageMany(8192, 64, 56, batch * 8192);
      flushIndexBatch();
    }
    IndexStore& store = indexStores[0];
    const long blocks = memLiveBlocks();
    memFailNth(c.failingCall);
    trimStore(&store);
    memClearFailures();
    EXPECT_EQ(memLiveBlocks(), blocks) << "each old array was freed once copied";
    EXPECT_EQ(store.entryCount, 24576u);
    EXPECT_EQ(store.entryCapacity, c.entryCapacity);
    EXPECT_EQ(store.keyCapacity, c.keyCapacity);
    EXPECT_EQ(store.keyPoolCapacity, c.keyPoolCapacity);
    EXPECT_EQ(store.pathPoolCapacity, c.pathPoolCapacity);
    EXPECT_EQ(storeNames[0].wordCapacity, c.endWordCapacity);
    EXPECT_TRUE(endBitsMark(store, {{24576, 56}})) << "the end bits follow the moved key array and key pool";
    EXPECT_EQ(pathOf(store, 0), L"D:\\pppp\\" + std::wstring(48, L'N') + L"00000000");
    EXPECT_EQ(pathOf(store, 24575), L"D:\\pppp\\" + std::wstring(48, L'N') + L"00024575");
    EXPECT_EQ(keyOf(store, 24575), std::wstring(48, L'n') + L"00024575");
    EXPECT_EQ(store.keys[24575].entry, 24575u);
  }
  trimStore(nullptr);
}

// The flush keeps where each name ends only while it can vouch for it: every batch's
// names back to back, each of one unit at least, and room for their bits. Once it
// cannot, the store still takes the batch, and the end bits are gone for good.
TEST_F(IndexStoreTest, NameEndsFollowTheFlushesUntilABatchTheyCannotDescribe) {
  struct Case {
    const char* name;
    void (*spoil)(IndexBatch& batch);
    size_t failingSize;  // of the allocation that fails, or 0
  } const cases[] = {
      {"every batch as the walker stages it", nullptr, 0},
      {"a name that starts inside the one before",
       [](IndexBatch& batch) {
         batch.keys[5].keyOffset -= 1;
         batch.keys[5].keyLength += 1;
       },
       0},
      {"an empty name",
       [](IndexBatch& batch) {
         batch.keys[8].keyOffset = batch.keys[7].keyOffset;
         batch.keys[8].keyLength += batch.keys[7].keyLength;
         batch.keys[7].keyLength = 0;
       },
       0},
      // The second batch takes the bits past their first 16384 words, to 32768.
      {"no room for more end bits", nullptr, 32768 * sizeof(uint64_t)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    releaseStore(&indexStores[0]);
    const IndexStore& store = indexStores[0];
    stageMany(8192, 64, 56);
    flushIndexBatch();
    EXPECT_TRUE(endBitsMark(store, {{8192, 56}}));
    stageMany(8192, 120, 100, 8192);
    if (c.spoil) c.spoil(indexBatch);
    const long blocks = memLiveBlocks();
    memFailSize(c.failingSize);
    flushIndexBatch();
    memClearFailures();
    const bool kept = !c.spoil && !c.failingSize;
    EXPECT_EQ(store.entryCount, 16384u) << "the store takes the batch either way";
    if (kept)
      EXPECT_TRUE(endBitsMark(store, {{8192, 56}, {8192, 100}}));
    else
      EXPECT_EQ(storeNameEnds(&store), nullptr);
    stageMany(100, 30, 9, 16384);
    flushIndexBatch();
    EXPECT_EQ(store.entryCount, 16484u);
    if (kept) {
      EXPECT_TRUE(endBitsMark(store, {{8192, 56}, {8192, 100}, {100, 9}}));
    } else {
      EXPECT_EQ(storeNameEnds(&store), nullptr) << "a later batch does not bring them back";
      EXPECT_EQ(memLiveBlocks(), blocks - 1) << "the end bits were freed (the grown arrays replaced their blocks)";
    }
  }
}

// Past 2^32 units a pool offset wraps and an entry would point at another file's text;
// past 2^32 entries the key numbers wrap. Such a batch must be dropped untouched.
TEST_F(IndexStoreTest, BatchThatWouldPassTheRealLimitsIsDroppedBeforeAnyGrowth) {
  struct Case {
    const char* name;
    uint64_t IndexStore::*count;
    uint64_t IndexStore::*capacity;
    uint64_t nearLimit;
  } const cases[] = {
      {"entries", &IndexStore::entryCount, &IndexStore::entryCapacity, 4294967295u},
      {"key pool", &IndexStore::keyPoolUsed, &IndexStore::keyPoolCapacity, 4294967290u},
      {"path pool", &IndexStore::pathPoolUsed, &IndexStore::pathPoolCapacity, 4294967290u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    releaseStore(&indexStores[0]);
    stageMany(2, 20, 10);
    flushIndexBatch();
    IndexStore& store = indexStores[0];
    const IndexStore real = store;
    // Counts near the limit without the memory behind them: nothing may touch the arrays.
    store.*c.count = c.nearLimit;
    store.*c.capacity = 1ull << 32;
    if (c.count == &IndexStore::entryCount) {
      store.keyCount = c.nearLimit;
      store.keyCapacity = 1ull << 32;
    }
    const IndexStore faked = store;
    stageMany(2, 20, 10);
    const long callsBefore = memCallCount();
    flushIndexBatch();
    EXPECT_EQ(memCallCount(), callsBefore) << "no growth was tried";
    EXPECT_EQ(memcmp(&store, &faked, sizeof store), 0) << "the store is unchanged";
    expectBatchEmpty();
    store = real;
  }
}

TEST_F(IndexStoreTest, BatchReachingALimitExactlyIsKeptAndOnePastItIsDropped) {
  struct Case {
    const char* name;
    uint64_t poolLimit, entryLimit;
    int files;
    size_t pathUnits, nameUnits;
    uint64_t entriesAfter;
  } const cases[] = {
      {"entries reach the limit", 1048576, 20, 20, 30, 10, 20},
      {"entries one past it", 1048576, 20, 21, 30, 10, 0},
      {"path pool reaches the limit", 600, 100, 20, 30, 10, 20},
      {"path pool one unit past it", 599, 100, 20, 30, 10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    releaseStore(&indexStores[0]);
    testHooks.indexPoolUnitLimit = c.poolLimit;
    testHooks.indexEntryLimit = c.entryLimit;
    // One file first, so the limit applies to what is already held plus the batch.
    stageMany(1, c.pathUnits, c.nameUnits);
    flushIndexBatch();
    ASSERT_EQ(indexStores[0].entryCount, 1u);
    stageMany(c.files - 1, c.pathUnits, c.nameUnits, 1);
    flushIndexBatch();
    expectBatchEmpty();
    const uint64_t expected = c.entriesAfter ? c.entriesAfter : 1;
    EXPECT_EQ(indexStores[0].entryCount, expected);
    EXPECT_EQ(indexStores[0].keyCount, expected);
    EXPECT_EQ(indexStores[0].pathPoolUsed, expected * c.pathUnits);
  }
}

TEST_F(IndexStoreTest, NothingIsAppendedWithoutABuildingStoreButTheBatchIsEmptied) {
  buildingStore = nullptr;
  stageMany(5, 20, 10);
  flushIndexBatch();
  expectBatchEmpty();
  EXPECT_EQ(indexStores[0].entryCount, 0u);
  EXPECT_EQ(indexStores[0].entries, nullptr);
}

TEST_F(IndexStoreTest, EntryToRowRefusesWhatItCannotExpandSafely) {
  stage(L"D:\\" + std::wstring(515, L'a'), 5);
  stage(L"D:\\b", 1);
  stage(L"D:\\" + std::wstring(515, L'c'), 5);
  flushIndexBatch();
  IndexStore& store = indexStores[0];
  ASSERT_EQ(store.pathPoolUsed, 1040u);

  struct Case {
    const char* name;
    uint64_t entry;
    uint32_t pathOffset;
    uint16_t pathLength, nameLength;
    bool expanded;
  } const cases[] = {
      {"as recorded", 0, 0, 518, 5, true},
      {"519 units, the most a row holds", 0, 0, 519, 5, true},
      {"520 units", 0, 0, 520, 5, false},
      {"text ends exactly at the pool's end", 2, 522, 518, 5, true},
      {"text runs past the used pool", 2, 523, 518, 5, false},
      {"name as long as the path", 1, 518, 4, 4, true},
      {"name longer than the path", 1, 518, 4, 5, false},
      {"entry number at the count", 3, 0, 4, 1, false},
  };
  FileRow row;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const IndexEntry saved = store.entries[c.entry < 3 ? c.entry : 0];
    if (c.entry < 3) {
      store.entries[c.entry].pathOffset = c.pathOffset;
      store.entries[c.entry].pathLength = c.pathLength;
      store.entries[c.entry].nameLength = c.nameLength;
    }
    EXPECT_EQ(entryToRow(&store, c.entry, &row), c.expanded);
    if (c.expanded) {
      EXPECT_EQ(row.pathLength, c.pathLength);
      EXPECT_EQ(row.path[c.pathLength], L'\0');
    }
    if (c.entry < 3) store.entries[c.entry] = saved;
  }
  EXPECT_FALSE(entryToRow(nullptr, 0, &row));
}

TEST_F(IndexStoreTest, SummaryNamesTheFirstUnitOfEveryFlushedPath) {
  struct Case {
    const char* name;
    std::vector<std::wstring> firstBatch, secondBatch;
    uint32_t firstUnits;
  } const cases[] = {
      {"letters of either case fold together, over two flushes", {L"C:\\a", L"c:\\b"}, {L"D:\\x"}, 0x0000000C},
      {"the ends of the alphabet", {L"a:\\x"}, {L"Z:\\y"}, 0x02000001},
      {"a share has no drive letter", {L"C:\\a"}, {L"\\\\srv\\share\\x"}, 0x04000004},
      {"a digit", {L"1:\\a"}, {}, 0x04000000},
      {"a letter outside ASCII", {L"\u00C9:\\a"}, {}, 0x04000000},
      {"an empty path", {L"E:\\e", L""}, {}, 0x04000010},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    releaseStore(&indexStores[0]);
    EXPECT_EQ(storeFirstUnits(&indexStores[0]), 0u) << "a released store holds no path";
    for (const std::wstring& path : c.firstBatch) stage(path, path.empty() ? 0 : 1);
    flushIndexBatch();
    for (const std::wstring& path : c.secondBatch) stage(path, path.empty() ? 0 : 1);
    flushIndexBatch();
    EXPECT_EQ(storeFirstUnits(&indexStores[0]), c.firstUnits);
  }
}

TEST_F(IndexStoreTest, SummaryNamesTheDrivesOfARangeOfEntries) {
  // C: 0-2, D: 3-4 (the second flush goes on with D:), C: again 5, a share 6.
  for (const wchar_t* path : {L"C:\\a", L"c:\\b", L"C:\\c", L"D:\\d"}) stage(path, 1);
  flushIndexBatch();
  for (const wchar_t* path : {L"d:\\e", L"C:\\f", L"\\\\srv\\share\\g"}) stage(path, 1);
  flushIndexBatch();
  ASSERT_EQ(indexStores[0].entryCount, 7u);
  struct Case {
    uint64_t first, last;
    uint32_t units;
  } const cases[] = {
      {0, 0, 0x4}, {0, 2, 0x4}, {2, 3, 0xC}, {3, 4, 0x8}, {4, 4, 0x8}, {4, 5, 0xC},
      {5, 5, 0x4}, {6, 6, OTHER_FIRST_UNIT}, {0, 6, 0x0400000C}, {6, 100, OTHER_FIRST_UNIT},
  };
  for (const Case& c : cases)
    EXPECT_EQ(storeRangeFirstUnits(&indexStores[0], c.first, c.last), c.units) << c.first << " to " << c.last;
  EXPECT_EQ(storeRangeFirstUnits(&indexStores[1], 0, 0), 0u) << "an empty store";
  EXPECT_EQ(storeRangeFirstUnits(nullptr, 0, 0), ANY_FIRST_UNIT);
}

TEST_F(IndexStoreTest, SummaryOfTooManyRunsFallsBackToTheWholeStore) {
  // One run more than are kept, C: and D: taking turns; E: in the last one only.
  for (uint32_t i = 0; i < MAX_DRIVE_RUNS; i++) stage(i % 2 ? L"D:\\x" : L"C:\\x", 1);
  stage(L"E:\\x", 1);
  flushIndexBatch();
  EXPECT_EQ(storeRangeFirstUnits(&indexStores[0], 0, 0), 0x1Cu) << "each range has all units of the store";
  EXPECT_EQ(storeRangeFirstUnits(&indexStores[0], 3, 3), 0x1Cu);
  releaseStore(&indexStores[0]);
  for (uint32_t i = 0; i < MAX_DRIVE_RUNS; i++) stage(i % 2 ? L"D:\\x" : L"C:\\x", 1);
  flushIndexBatch();
  EXPECT_EQ(storeRangeFirstUnits(&indexStores[0], 0, 0), 0x4u) << "as many runs as are kept";
  EXPECT_EQ(storeRangeFirstUnits(&indexStores[0], 1, 2), 0xCu);
}

TEST_F(IndexStoreTest, SummaryCountsAPathOutsideTheBatchTextAsNoDrive) {
  stage(L"C:\\a.txt", 5);
  stage(L"D:\\b.txt", 5);
  // Made by hand, not by the walker: the second path would start past the staged text.
  indexBatch.entries[1].pathOffset = (uint32_t)indexBatch.pathTextUsed;
  flushIndexBatch();
  EXPECT_EQ(storeFirstUnits(&indexStores[0]), 0x04000004u);
}

// Moves an array to a block of its own, as code other than the flush might.
template <typename T>
void moveToNewBlock(T*& array, uint64_t capacity) {
  T* moved = (T*)memAlloc((size_t)(capacity * sizeof(T)));
  ASSERT_NE(moved, nullptr);
  memcpy(moved, array, (size_t)(capacity * sizeof(T)));
  memFree(array);
  array = moved;
}

TEST_F(IndexStoreTest, SummaryDescribesNoStoreChangedByOtherMeansUntilItIsReleased) {
  struct Case {
    const char* name;
    void (*change)(IndexStore* store);
  } const cases[] = {
      {"an entry less", [](IndexStore* store) { store->entryCount--; }},
      {"an entry more", [](IndexStore* store) { store->entryCount++; }},
      {"a unit more in the path pool", [](IndexStore* store) { store->pathPoolUsed++; }},
      {"entries in another block", [](IndexStore* store) { moveToNewBlock(store->entries, store->entryCapacity); }},
      {"paths in another block", [](IndexStore* store) { moveToNewBlock(store->pathPool, store->pathPoolCapacity); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    releaseStore(&indexStores[0]);
    stageMany(100, 40, 10);
    flushIndexBatch();
    IndexStore& store = indexStores[0];
    ASSERT_EQ(storeFirstUnits(&store), 0x00000008u) << "every path is on D:";
    c.change(&store);
    store.version++;  // as every writer of a store does
    EXPECT_EQ(storeFirstUnits(&store), ANY_FIRST_UNIT);
    // A batch cannot vouch for what was there before it.
    stageMany(10, 40, 10, 100);
    flushIndexBatch();
    EXPECT_EQ(storeFirstUnits(&store), ANY_FIRST_UNIT);
    // Back to an empty store, which the summary describes again.
    releaseStore(&store);
    stageMany(10, 40, 10);
    flushIndexBatch();
    EXPECT_EQ(storeFirstUnits(&store), 0x00000008u);
  }
  const IndexStore copy = indexStores[0];
  EXPECT_EQ(storeFirstUnits(&copy), ANY_FIRST_UNIT) << "a store that is not one of the two";
  EXPECT_EQ(storeFirstUnits(nullptr), ANY_FIRST_UNIT);
}

TEST_F(IndexStoreTest, SummaryFollowsTheArraysThatGrowthAndTrimmingMove) {
  struct Case {
    const char* name;
    long failingCall;  // 0: none; else the growth of entries, keys, key pool, path pool
  } const cases[] = {
      {"every growth succeeds", 0}, {"entries cannot grow", 1}, {"keys cannot grow", 2},
      {"the key pool cannot grow", 3}, {"the path pool cannot grow", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fillToFirstCapacities();
    for (int i = 0; i < INDEX_BATCH_FILES; i++) stage(L"E:\\" + std::wstring(61, L'e'), 56);
    memFailNth(c.failingCall);
    flushIndexBatch();
    memClearFailures();
    IndexStore& store = indexStores[0];
    EXPECT_EQ(storeFirstUnits(&store), c.failingCall ? 0x00000008u : 0x00000018u);
    stage(L"F:\\f", 1);
    flushIndexBatch();
    EXPECT_EQ(storeFirstUnits(&store), c.failingCall ? 0x00000028u : 0x00000038u);
    const IndexEntry* const entriesBefore = store.entries;
    trimStore(&store);
    EXPECT_NE(store.entries, entriesBefore) << "trimming moved the entries";
    EXPECT_EQ(storeFirstUnits(&store), c.failingCall ? 0x00000028u : 0x00000038u);
  }
}

TEST(TimeConversion, FileTimeToSecondsDropsFractionsAndClampsBothEnds) {
  struct Case {
    const char* name;
    uint64_t ticks;
    uint32_t seconds;
  } const cases[] = {
      {"1601-01-01", 0, 0},
      {"1969-12-31 23:59:59", 116444735990000000, 0},
      {"1970-01-01 00:00:00", 116444736000000000, 0},
      {"1970-01-01 00:00:00.5", 116444736005000000, 0},
      {"1970-01-01 00:00:00.9999999", 116444736009999999, 0},
      {"1970-01-01 00:00:01", 116444736010000000, 1},
      {"1970-01-01 00:00:01.9999999", 116444736019999999, 1},
      {"2024-01-01 00:00:00", 133485408000000000, 1704067200},
      {"2106-02-07 06:28:15", 159394408950000000, 0xFFFFFFFF},
      {"2106-02-07 06:28:16", 159394408960000000, 0xFFFFFFFF},
      {"the largest FILETIME", 0xFFFFFFFFFFFFFFFF, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FILETIME time;
    time.dwLowDateTime = (DWORD)c.ticks;
    time.dwHighDateTime = (DWORD)(c.ticks >> 32);
    EXPECT_EQ(fileTimeToUnixSeconds(time), c.seconds);
  }
}

TEST(TimeConversion, SecondsToFileTimeGivesTheSameMomentInUtc) {
  struct Case {
    const char* name;
    uint32_t seconds;
    WORD year, month, day, hour, minute, second;
  } const cases[] = {
      {"0", 0, 1970, 1, 1, 0, 0, 0},
      {"1704067200", 1704067200, 2024, 1, 1, 0, 0, 0},
      {"0xFFFFFFFF", 0xFFFFFFFF, 2106, 2, 7, 6, 28, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FILETIME time = unixSecondsToFileTime(c.seconds);
    SYSTEMTIME shown;
    ASSERT_TRUE(FileTimeToSystemTime(&time, &shown));
    EXPECT_EQ(shown.wYear, c.year);
    EXPECT_EQ(shown.wMonth, c.month);
    EXPECT_EQ(shown.wDay, c.day);
    EXPECT_EQ(shown.wHour, c.hour);
    EXPECT_EQ(shown.wMinute, c.minute);
    EXPECT_EQ(shown.wSecond, c.second);
    EXPECT_EQ(shown.wMilliseconds, 0);
  }
}

TEST_F(IndexStoreTest, ReleasedStoreIsEmptyAndReusable) {
  releaseStore(nullptr);
  stageMany(10, 20, 10);
  flushIndexBatch();
  const long withStore = memLiveBlocks();
  releaseStore(&indexStores[0]);
  EXPECT_EQ(memLiveBlocks(), withStore - 5) << "entries, keys, both pools and the end bits of the names";
  EXPECT_EQ(storeNameEnds(&indexStores[0]), nullptr);
  const IndexStore zero{};
  EXPECT_EQ(memcmp(&indexStores[0], &zero, sizeof zero), 0);
  stageMany(3, 20, 10);
  flushIndexBatch();
  EXPECT_EQ(indexStores[0].entryCount, 3u);
  EXPECT_EQ(indexStores[0].entryCapacity, 16384u);
}

}  // namespace
