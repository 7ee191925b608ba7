#include "index/index_store.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "app/memory.h"
#include "app/shared_state.h"
#include "app/test_hooks.h"
#include "index/directory_walker.h"
#include "lists/format.h"
#include "search/store_summary.h"
#include "tests/support/moved_store_array.h"
#include "tests/support/worker_state_fixture.h"

namespace {

// Stages files into indexBatch the way the walker does, so flushes can be driven
// directly with paths and names of chosen lengths.
class IndexStoreTest : public WorkerStateTest {
 protected:
  // Flushes append to the store buildingStore names, so it must be set before any test stages
  // files. The four batch arrays are sized for INDEX_BATCH_FILES files: one entry and one key
  // each, plus room for each file's key text and path text. If an allocation fails, the fatal
  // assertion keeps the test body from running on null arrays.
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
    // Creation time is recorded as half the last write, so the two differ for any nonzero value
    // and a mix-up shows; lastWrite 1 gives creation 0. A failed assertion here returns from
    // stage() only, not from the test that called it.
    ASSERT_TRUE(stageIndexFile(path.c_str(), (uint32_t)path.size(), (uint32_t)nameLength, size, FILE_ATTRIBUTE_ARCHIVE,
                               lastWrite, lastWrite / 2));
  }

  // Stages `files` files whose paths have pathUnits units and names nameUnits units.
  void stageMany(int files, size_t pathUnits, size_t nameUnits, int firstNumber = 0) {
    // Needs nameUnits of at least 8 and pathUnits of at least nameUnits + 4, or the unsigned
    // subtractions wrap to huge lengths. For 20 and 10 a path is "D:\" (3), six p, a backslash,
    // then "NN" and eight digits: 3 + 6 + 1 + 10 = 20. The number makes each name distinct, so a
    // misplaced file can be recognised.
    for (int i = 0; i < files; i++) {
      wchar_t number[16];
      formatWide(number, ARRAYSIZE(number), L"%08d", firstNumber + i);
      std::wstring name = std::wstring(nameUnits - 8, L'N') + number;
      std::wstring path = L"D:\\" + std::wstring(pathUnits - 4 - nameUnits, L'p') + L"\\" + name;
      stage(path, nameUnits);
    }
  }

  // A new store of one batch that fills both pools' first MiB exactly, so that the next
  // batch of the same shape grows both pools (and neither the entries nor the keys).
  void fillFirstMegabyte() {
    releaseStore(&indexStores[0]);
    stageMany(8192, 64, 56);
    flushIndexBatch();
  }

  // Whether the page holding byte `offset` of an array is committed.
  static bool committedAt(const void* array, uint64_t offset) {
    MEMORY_BASIC_INFORMATION region;
    return VirtualQuery((const char*)array + offset, &region, sizeof region) == sizeof region &&
           region.State == MEM_COMMIT;
  }

  // A new store's first flush, of 100 files, with its allocation call `failing` failing.
  const IndexStore& firstFlushFailing(long failing) {
    releaseStore(&indexStores[0]);
    stageMany(100, 30, 10);
    memFailNth(failing);
    flushIndexBatch();
    memClearFailures();
    return indexStores[0];
  }

  // The batch must come out empty whether it was stored or dropped; otherwise its files would
  // still be there when the next ones are staged.
  void expectBatchEmpty() {
    EXPECT_EQ(indexBatch.count, 0);
    EXPECT_EQ(indexBatch.keyTextUsed, 0u);
    EXPECT_EQ(indexBatch.pathTextUsed, 0u);
  }

  // A refused entry becomes a text that no staged path equals, so the comparison fails visibly
  // instead of reading a row that was not filled.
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
    // Builds the expected words from the run lengths alone, without looking at the store's keys,
    // so an error in the keys cannot hide one in the bits.
    const uint64_t* bits = storeNameEnds(&store);
    if (!bits) return ::testing::AssertionFailure() << "the store has no end bits";
    uint64_t units = 0;
    for (const NameRun& run : runs) units += run.names * run.units;
    std::vector<uint64_t> expected((size_t)((units + 63) / 64), 0);
    uint64_t end = 0;
    for (const NameRun& run : runs) {
      for (uint64_t n = 0; n < run.names; n++) {
        end += run.units;
        // Bit n stands for unit n of the key pool, lowest bit first, and a name ending after `end`
        // units has its last unit at end - 1. With names of 56 units the first sets bit 55 of word
        // 0 and the second, ending at 112, bit 47 of word 1.
        expected[(size_t)((end - 1) / 64)] |= 1ull << ((end - 1) % 64);
      }
    }
    // Whole words are compared, so a stray bit beyond the last name but within its word fails too.
    for (size_t w = 0; w < expected.size(); w++)
      if (bits[w] != expected[w])
        return ::testing::AssertionFailure() << "word " << w << " is " << std::hex << bits[w] << ", not "
                                             << expected[w];
    return ::testing::AssertionSuccess();
  }

  // Where the store's four arrays lie.
  using StoreArrays = std::array<const void*, 4>;
  static StoreArrays arraysOf(const IndexStore& store) {
    return {store.entries, store.keys, store.keyPool, store.pathPool};
  }

  // Reads the arrays directly with no range check: k must be below keyCount.
  static std::wstring keyOf(const IndexStore& store, uint64_t k) {
    const IndexKey& key = store.keys[k];
    return std::wstring(store.keyPool + key.keyOffset, key.keyLength);
  }
};

// Each array commits a first MiB, or as many steps of 1 MiB (an eighth of what it holds,
// past 8 MiB) as the text needs, and its capacity counts what fits in those pages.
TEST_F(IndexStoreTest, FirstFlushCommitsAMebibyteOfEachArrayOrTheStepsThatHoldTheText) {
  struct Case {
    const char* name;
    int files;
    size_t pathUnits, nameUnits;
    uint64_t keyPoolCapacity, pathPoolCapacity;
  } const cases[] = {
      {"100 short files", 100, 20, 10, 524288, 524288},
      {"path text of exactly 2 MiB", 8192, 128, 64, 524288, 1048576},
      {"path text of 3.1 MiB", 8192, 200, 100, 1048576, 2097152},
      {"the longest paths and names: 8.1 MiB of paths, past 8 MiB by an eighth", 8192, 518, 259, 2621440, 4718592},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    releaseStore(&indexStores[0]);
    stageMany(c.files, c.pathUnits, c.nameUnits);
    flushIndexBatch();
    const IndexStore& store = indexStores[0];
    EXPECT_EQ(store.entryCount, (uint64_t)c.files);
    EXPECT_EQ(store.keyCount, (uint64_t)c.files);
    EXPECT_EQ(store.entryCapacity, 37449u) << "1 MiB of 28-byte entries";
    EXPECT_EQ(store.keyCapacity, 87381u) << "1 MiB of 12-byte keys";
    EXPECT_EQ(store.keyPoolCapacity, c.keyPoolCapacity);
    EXPECT_EQ(store.pathPoolCapacity, c.pathPoolCapacity);
    EXPECT_EQ(store.pathPoolUsed, c.files * c.pathUnits);
    EXPECT_EQ(store.keyPoolUsed, c.files * c.nameUnits);
    // What the capacity claims is there, and the page after it is not.
    EXPECT_TRUE(committedAt(store.pathPool, c.pathPoolCapacity * 2 - 1));
    EXPECT_FALSE(committedAt(store.pathPool, c.pathPoolCapacity * 2));
    EXPECT_TRUE(committedAt(store.entries, 1048575));
    EXPECT_FALSE(committedAt(store.entries, 1048576));
    expectBatchEmpty();
  }
}

TEST_F(IndexStoreTest, FlushesAppendInOrderAndKeyKBelongsToEntryK) {
  stage(L"D:\\Alpha.TXT", 9, 5, 1704067200);
  // The size, 2^33, does not fit 32 bits, so a store that cut it short would show. The last write
  // of 1 s halves to a creation time of 0 s, the two values checked at the end.
  stage(L"D:\\docs\\Émile ZOLA.doc", 14, 1ull << 33, 1);
  flushIndexBatch();
  stage(L"E:\\x", 1, 0, 0xFFFFFFFF);
  flushIndexBatch();
  // A large batch after two tiny ones, then a tiny one again: 2 + 1 + 8192 + 3 = 8198 entries, so
  // offsets and key numbers must be carried over between batches of uneven size.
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
  // Three files come before the numbered ones, so entry 8194 is number 8191, the last of the large
  // batch, and entry 8197 is number 8194, the last of the small one.
  EXPECT_EQ(keyOf(store, 8194), std::wstring(12, L'n') + L"00008191");
  EXPECT_EQ(keyOf(store, 8197), std::wstring(4, L'n') + L"00008194");
  // The first two paths take 12 + 22 = 34 units and their names 9 + 14 = 23. The third file was
  // alone in its batch, so an offset left relative to the batch would be 0 here.
  EXPECT_EQ(store.entries[2].pathOffset, 34u) << "offsets count from the start of the pool";
  EXPECT_EQ(store.keys[2].keyOffset, 23u);

  FileRow row;
  ASSERT_TRUE(entryToRow(&store, 1, &row));
  EXPECT_EQ(row.pathLength, 22u);
  EXPECT_EQ(row.nameLength, 14u);
  EXPECT_EQ(row.size, 8589934592u);
  EXPECT_EQ(row.attributes, (uint32_t)FILE_ATTRIBUTE_ARCHIVE);
  // FILETIME counts 100 ns ticks, and 1970-01-01 is tick 0x019DB1DED53E8000. One second adds
  // 10000000 ticks (0x989680), which gives the low half 0xD5D71680.
  EXPECT_EQ(row.lastWriteTime.dwHighDateTime, 0x019DB1DEu);
  EXPECT_EQ(row.lastWriteTime.dwLowDateTime, 0xD5D71680u) << "1970-01-01 00:00:01";
  EXPECT_EQ(row.creationTime.dwHighDateTime, 0x019DB1DEu);
  EXPECT_EQ(row.creationTime.dwLowDateTime, 0xD53E8000u) << "0 s: 1970-01-01 00:00:00";
}

// The arrays grow where they are: a reader's pointer from the first batch still reads
// the store after the pools have grown twice.
TEST_F(IndexStoreTest, ArraysGrowInPlaceWhenABatchNoLongerFits) {
  stageMany(8192, 64, 60);
  flushIndexBatch();
  const IndexStore& store = indexStores[0];
  const StoreArrays first = arraysOf(store);
  for (int batch = 1; batch < 3; batch++) {
    stageMany(8192, 64, 60, batch * 8192);
    flushIndexBatch();
  }
  EXPECT_EQ(store.entryCount, 24576u);
  EXPECT_EQ(store.entryCapacity, 37449u);
  EXPECT_EQ(store.keyCapacity, 87381u);
  EXPECT_EQ(store.keyPoolUsed, 1474560u);
  EXPECT_EQ(store.keyPoolCapacity, 1572864u) << "3 MiB";
  EXPECT_EQ(store.pathPoolUsed, 1572864u);
  EXPECT_EQ(store.pathPoolCapacity, 1572864u) << "exactly the 3 MiB the paths take";
  EXPECT_EQ(arraysOf(store), first) << "no array moved";
  EXPECT_EQ(pathOf(store, 24575), L"D:\\\\" + std::wstring(52, L'N') + L"00024575");
}

// The first flush reserves and commits the arrays in the order entries, keys, key pool,
// path pool; whichever call fails, the batch goes and what was made before it stays.
TEST_F(IndexStoreTest, FailedFirstGrowthDropsTheBatchAndKeepsWhatWasMadeBeforeIt) {
  struct Case {
    const char* name;
    long failingCall;
    bool entriesReserved;
    uint64_t entryCapacity, keyCapacity, keyPoolCapacity, pathPoolCapacity;
  } const cases[] = {
      {"no address space for the entries", 1, false, 0, 0, 0, 0},
      {"no memory for the entries", 2, true, 0, 0, 0, 0},
      {"no address space for the keys", 3, true, 37449, 0, 0, 0},
      {"no memory for the keys", 4, true, 37449, 0, 0, 0},
      {"no address space for the key pool", 5, true, 37449, 87381, 0, 0},
      {"no memory for the key pool", 6, true, 37449, 87381, 0, 0},
      {"no address space for the path pool", 7, true, 37449, 87381, 524288, 0},
      {"no memory for the path pool", 8, true, 37449, 87381, 524288, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const IndexStore& store = firstFlushFailing(c.failingCall);
    expectBatchEmpty();
    EXPECT_EQ(store.entryCount, 0u);
    EXPECT_EQ(store.keyCount, 0u);
    EXPECT_EQ(store.keyPoolUsed, 0u);
    EXPECT_EQ(store.pathPoolUsed, 0u);
    EXPECT_EQ(store.entries != nullptr, c.entriesReserved);
    EXPECT_EQ(store.entryCapacity, c.entryCapacity);
    EXPECT_EQ(store.keyCapacity, c.keyCapacity);
    EXPECT_EQ(store.keyPoolCapacity, c.keyPoolCapacity);
    EXPECT_EQ(store.pathPoolCapacity, c.pathPoolCapacity);

    stageMany(100, 30, 10, 100);
    flushIndexBatch();
    EXPECT_EQ(store.entryCount, 100u);
    EXPECT_EQ(pathOf(store, 0), L"D:\\" + std::wstring(16, L'p') + L"\\NN00000100");
    EXPECT_EQ(store.pathPoolCapacity, 524288u);
  }
}

// A later growth that fails drops its batch and leaves every array where it was; the next
// flush grows from what the failed one committed.
TEST_F(IndexStoreTest, FailedLaterGrowthDropsTheBatchAndTheNextFlushStartsFromTheEnlargedCapacities) {
  struct Case {
    const char* name;
    long failingCall;  // the commits of this flush: key pool, path pool
    uint64_t keyPoolCapacity, pathPoolCapacity;
  } const cases[] = {
      {"key pool", 1, 524288, 524288},
      {"path pool", 2, 1048576, 524288},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fillFirstMegabyte();
    const IndexStore& store = indexStores[0];
    ASSERT_EQ(store.entryCount, 8192u);
    ASSERT_EQ(store.pathPoolUsed, 524288u);
    ASSERT_EQ(store.pathPoolCapacity, 524288u);
    const StoreArrays first = arraysOf(store);

    stageMany(8192, 64, 56, 8192);
    memFailNth(c.failingCall);
    flushIndexBatch();
    memClearFailures();
    expectBatchEmpty();
    EXPECT_EQ(store.entryCount, 8192u);
    EXPECT_EQ(store.keyCount, 8192u);
    EXPECT_EQ(store.keyPoolUsed, 458752u);
    EXPECT_EQ(store.pathPoolUsed, 524288u);
    EXPECT_EQ(store.entryCapacity, 37449u);
    EXPECT_EQ(store.keyCapacity, 87381u);
    EXPECT_EQ(store.keyPoolCapacity, c.keyPoolCapacity);
    EXPECT_EQ(store.pathPoolCapacity, c.pathPoolCapacity);
    EXPECT_EQ(arraysOf(store), first);
    const std::wstring folder = L"D:\\pppp\\";
    EXPECT_EQ(pathOf(store, 8191), folder + std::wstring(48, L'N') + L"00008191");
    EXPECT_EQ(keyOf(store, 8191), std::wstring(48, L'n') + L"00008191");

    stageMany(8192, 64, 56, 8192);
    const long callsBefore = memCallCount();
    flushIndexBatch();
    EXPECT_EQ(memCallCount() - callsBefore, c.failingCall == 1 ? 2 : 1) << "what the failed flush committed stays";
    EXPECT_EQ(store.entryCount, 16384u);
    EXPECT_EQ(store.keyPoolCapacity, 1048576u);
    EXPECT_EQ(store.pathPoolCapacity, 1048576u);
    EXPECT_EQ(arraysOf(store), first);
    EXPECT_EQ(pathOf(store, 16383), folder + std::wstring(48, L'N') + L"00016383");
    EXPECT_EQ(store.keys[16383].entry, 16383u);
  }
}

// Trimming gives back the pages past what each array holds, the end bits of the names
// among them, and moves nothing: it allocates nothing, so it cannot fail.
TEST_F(IndexStoreTest, TrimGivesBackThePagesPastWhatEachArrayHoldsAndMovesNothing) {
  for (int batch = 0; batch < 3; batch++) {
    stageMany(8192, 64, 56, batch * 8192);
    flushIndexBatch();
  }
  IndexStore& store = indexStores[0];
  const IndexStore before = store;
  const uint64_t* const endBits = storeNameEnds(&store);
  ASSERT_NE(endBits, nullptr);
  ASSERT_TRUE(committedAt(store.entries, 37449 * 28 - 1));
  const long blocks = memLiveBlocks(), calls = memCallCount();
  trimStore(&store);
  EXPECT_EQ(memCallCount(), calls) << "trimming allocates nothing";
  EXPECT_EQ(memLiveBlocks(), blocks);
  struct Array {
    const char* name;
    const void* array;
    const void* arrayBefore;
    uint64_t capacity;
    uint64_t keptBytes;  // used bytes, to the end of their page
  } const arrays[] = {
      {"entries", store.entries, before.entries, store.entryCapacity, 688128},
      {"keys", store.keys, before.keys, store.keyCapacity, 294912},
      {"key pool", store.keyPool, before.keyPool, store.keyPoolCapacity, 2752512},
      {"path pool", store.pathPool, before.pathPool, store.pathPoolCapacity, 3145728},
      {"end bits", storeNameEnds(&store), endBits, storeNames[0].wordCapacity, 172032},
  };
  const uint64_t capacities[] = {24576, 24576, 1376256, 1572864, 21504};
  for (size_t i = 0; i < ARRAYSIZE(arrays); i++) {
    const Array& a = arrays[i];
    SCOPED_TRACE(a.name);
    EXPECT_EQ(a.array, a.arrayBefore) << "nothing moved";
    EXPECT_EQ(a.capacity, capacities[i]);
    EXPECT_TRUE(committedAt(a.array, a.keptBytes - 1));
    EXPECT_FALSE(committedAt(a.array, a.keptBytes)) << "the page past what is used went back";
  }
  EXPECT_TRUE(endBitsMark(store, {{24576, 56}}));
  EXPECT_EQ(pathOf(store, 0), L"D:\\pppp\\" + std::wstring(48, L'N') + L"00000000");
  EXPECT_EQ(pathOf(store, 24575), L"D:\\pppp\\" + std::wstring(48, L'N') + L"00024575");
  EXPECT_EQ(keyOf(store, 24575), std::wstring(48, L'n') + L"00024575");
  // A trimmed store still takes a batch: its arrays commit again where they stopped.
  stageMany(10, 64, 56, 24576);
  flushIndexBatch();
  EXPECT_EQ(store.entryCount, 24586u);
  EXPECT_EQ(pathOf(store, 24585), L"D:\\pppp\\" + std::wstring(48, L'N') + L"00024585");
  EXPECT_EQ(arraysOf(store), arraysOf(before));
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
      EXPECT_EQ(memLiveBlocks(), blocks - 1) << "the end bits were freed";
    }
  }
}

// Without address space or memory for the end bits, the store still takes its batches,
// and the search goes without them.
TEST_F(IndexStoreTest, EndBitsThatCannotBeHadLeaveTheBatchesToTheStore) {
  struct Case {
    const char* name;
    long failingCall;  // after the four arrays' reservations and commits
  } const cases[] = {{"no address space for the end bits", 9}, {"no memory for them", 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const IndexStore& store = firstFlushFailing(c.failingCall);
    EXPECT_EQ(store.entryCount, 100u);
    EXPECT_EQ(storeNameEnds(&store), nullptr);
    EXPECT_EQ(storeNames[0].endBits, nullptr) << "what was reserved for them went back";
    stageMany(100, 30, 10, 100);
    flushIndexBatch();
    EXPECT_EQ(store.entryCount, 200u);
    EXPECT_EQ(storeNameEnds(&store), nullptr);
  }
}

// Past 2^32 units a pool offset wraps and an entry would point at another file's text;
// past 2^30 entries the store holds more than a full path pool's worth, for which its
// arrays have no address space. Such a batch must be dropped untouched.
TEST_F(IndexStoreTest, BatchThatWouldPassTheRealLimitsIsDroppedBeforeAnyGrowth) {
  struct Case {
    const char* name;
    uint64_t IndexStore::*count;
    uint64_t IndexStore::*capacity;
    uint64_t nearLimit;
  } const cases[] = {
      {"entries", &IndexStore::entryCount, &IndexStore::entryCapacity, 1073741823u},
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

// Without a target the files are lost, but the batch must still be emptied, or the walker would
// have no room to go on staging.
TEST_F(IndexStoreTest, NothingIsAppendedWithoutABuildingStoreButTheBatchIsEmptied) {
  buildingStore = nullptr;
  stageMany(5, 20, 10);
  flushIndexBatch();
  expectBatchEmpty();
  EXPECT_EQ(indexStores[0].entryCount, 0u);
  EXPECT_EQ(indexStores[0].entries, nullptr);
}

TEST_F(IndexStoreTest, EntryToRowRefusesWhatItCannotExpandSafely) {
  // The paths take 518, 4 and 518 units, so they start at 0, 518 and 522 and the used pool ends at
  // 1040. The cases below overwrite these entries to move one value at a time across its limit.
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
    // A row takes 519 units and the null after them. Text from 522 with 518 units ends at 1040,
    // the last position allowed; from 523 it would end at 1041 and is refused.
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
    // Entry 3 does not exist, so entry 0 stands in for the copy and nothing is written or restored
    // for that case.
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
    // One bit per drive letter, A in bit 0 to Z in bit 25, and bit 26 for any path that starts
    // with something else. C: and D: give 0x4 | 0x8 = 0xC, and E: with an empty path 0x10 |
    // 0x04000000.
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
    // Some cases stage nothing for the second flush, which must then leave the summary as it was.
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
    // Both ends are included, so {2, 3} covers the last C: entry and the first D: entry and gives
    // 0xC. A last entry beyond the store counts up to the final one, so {6, 100} sees just the
    // share.
    uint64_t first, last;
    uint32_t units;
  } const cases[] = {
      {0, 0, 0x4}, {0, 2, 0x4}, {2, 3, 0xC}, {3, 4, 0x8}, {4, 4, 0x8}, {4, 5, 0xC},
      {5, 5, 0x4}, {6, 6, OTHER_FIRST_UNIT}, {0, 6, 0x0400000C}, {6, 100, OTHER_FIRST_UNIT},
  };
  for (const Case& c : cases)
    EXPECT_EQ(storeRangeFirstUnits(&indexStores[0], c.first, c.last), c.units) << c.first << " to " << c.last;
  // 0 says that there is known to be no path, while ANY_FIRST_UNIT says that nothing is known and
  // no drive may be ruled out.
  EXPECT_EQ(storeRangeFirstUnits(&indexStores[1], 0, 0), 0u) << "an empty store";
  EXPECT_EQ(storeRangeFirstUnits(nullptr, 0, 0), ANY_FIRST_UNIT);
}

TEST_F(IndexStoreTest, SummaryOfTooManyRunsFallsBackToTheWholeStore) {
  // One run more than are kept, C: and D: taking turns; E: in the last one only.
  for (uint32_t i = 0; i < MAX_DRIVE_RUNS; i++) stage(i % 2 ? L"D:\\x" : L"C:\\x", 1);
  // Two neighbours on the same drive would merge into one run; the alternating drives make each
  // file a run of its own, and E: differs from both, so it starts the run that is one too many.
  stage(L"E:\\x", 1);
  flushIndexBatch();
  // 0x1C is C:, D: and E: together. Entry 0 alone is on C:, so the answer is wider than the truth
  // but leaves out no drive that the range contains.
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

TEST_F(IndexStoreTest, SummaryDescribesNoStoreChangedByOtherMeansUntilItIsReleased) {
  struct Case {
    const char* name;
    void (*change)(IndexStore* store);
  } const cases[] = {
      {"an entry less", [](IndexStore* store) { store->entryCount--; }},
      {"an entry more", [](IndexStore* store) { store->entryCount++; }},
      {"a unit more in the path pool", [](IndexStore* store) { store->pathPoolUsed++; }},
      {"entries in another reservation",
       [](IndexStore* store) { moveStoreArray(store->entries, store->entryCapacity, INDEX_ENTRY_LIMIT); }},
      {"paths in another reservation",
       [](IndexStore* store) { moveStoreArray(store->pathPool, store->pathPoolCapacity, INDEX_POOL_UNIT_LIMIT); }},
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

TEST_F(IndexStoreTest, SummaryFollowsTheGrowthAndTrimmingOfTheArrays) {
  struct Case {
    const char* name;
    long failingCall;  // 0: none; else the growth of the key pool, the path pool
  } const cases[] = {{"every growth succeeds", 0}, {"the key pool cannot grow", 1}, {"the path pool cannot grow", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fillFirstMegabyte();
    for (int i = 0; i < INDEX_BATCH_FILES; i++) stage(L"E:\\" + std::wstring(61, L'e'), 56);
    memFailNth(c.failingCall);
    flushIndexBatch();
    memClearFailures();
    IndexStore& store = indexStores[0];
    EXPECT_EQ(storeFirstUnits(&store), c.failingCall ? 0x00000008u : 0x00000018u);
    stage(L"F:\\f", 1);
    flushIndexBatch();
    EXPECT_EQ(storeFirstUnits(&store), c.failingCall ? 0x00000028u : 0x00000038u);
    trimStore(&store);
    EXPECT_EQ(storeFirstUnits(&store), c.failingCall ? 0x00000028u : 0x00000038u);
    EXPECT_TRUE(endBitsMark(store, c.failingCall ? std::vector<NameRun>{{8192, 56}, {1, 1}}
                                                 : std::vector<NameRun>{{8192, 56}, {8192, 56}, {1, 1}}));
  }
}

TEST(TimeConversion, FileTimeToSecondsDropsFractionsAndClampsBothEnds) {
  struct Case {
    const char* name;
    uint64_t ticks;
    // Whole seconds are (ticks - 116444736000000000) / 10000000, rounded down: 9999999 ticks past
    // 1970 are still second 0. Earlier times become 0, and times past 0xFFFFFFFF seconds stay at
    // that value instead of wrapping round to 1970.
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
    // The cast keeps the low 32 bits, and the shift on the next line supplies the high ones.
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
    // Windows itself turns the result into a date, as an independent check. FileTimeToSystemTime
    // applies no time zone, so the expected values hold on any machine.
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
  EXPECT_EQ(indexStores[0].entryCapacity, 37449u);
}

}  // namespace
