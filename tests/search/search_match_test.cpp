// The matching core on key ranges that start and end anywhere, against the plain
// per-position definition of tests/search/search_reference.h.
#include "search/search_match.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/memory.h"
#include "app/shared_state.h"
#include "app/test_hooks.h"
#include "tests/search/search_reference.h"
#include "tests/support/worker_state_fixture.h"

namespace {

// Every test runs with the AVX2 kernels, where the processor has them, and without.
enum class Kernels { Wide, Sse2 };

std::ostream& operator<<(std::ostream& out, Kernels kernels) { return out << (kernels == Kernels::Wide ? "AVX2" : "SSE2"); }

class SearchMatchTest : public WorkerStateTest, public ::testing::WithParamInterface<Kernels> {
 protected:
  void SetUp() override {
    WorkerStateTest::SetUp();
    testHooks.wideKernelsRefused = GetParam() == Kernels::Sse2;
    if (!wideKernels() && GetParam() == Kernels::Wide) GTEST_SKIP() << "this processor has no AVX2";
  }

  // Matches of keys first to end, added to a list that already holds `held` matches.
  std::vector<uint32_t> match(bool oneByOne, const SearchQuery& query, uint64_t first, uint64_t end,
                              uint64_t held = 0, bool* takesMore = nullptr) {
    MatchQuery prepared;
    prepareMatchQuery(query, &prepared);
    MatchList list{(uint32_t*)memAlloc((size_t)(held + 16) * sizeof(uint32_t)), held, held + 16};
    EXPECT_NE(list.entries, nullptr);
    if (!list.entries) return {};
    const bool more = oneByOne ? matchKeysOneByOne(activeStore, prepared, first, end, &list)
                               : matchKeys(activeStore, prepared, first, end, &list);
    if (takesMore) *takesMore = more;
    std::vector<uint32_t> found(list.entries + held, list.entries + list.count);
    memFree(list.entries);
    return found;
  }
};

TEST_P(SearchMatchTest, AnyRangeMatchesTheReferenceScannedOrKeyByKey) {
  const uint32_t seed = searchSeed();
  SCOPED_TRACE("TAMLO_SEARCH_SEED=" + std::to_string(seed));
  // Paths that all begin with a drive letter let a filter that ticks them all skip the
  // drive test; a share among them makes every filtered match test its drive.
  for (bool letterDrives : {false, true}) {
    // As the flushes made the store, with the end bits of its names, and changed by hand.
    for (bool byHand : {false, true}) {
      SCOPED_TRACE(letterDrives ? "every path on a lettered drive" : "shares among the paths");
      SCOPED_TRACE(byHand ? "changed by hand" : "as flushed");
      SearchCaseGenerator generator(seed, letterDrives);
      releaseStore(activeStore);
      const std::vector<std::wstring> paths = generator.paths(3000);
      fillStore(activeStore, paths);
      IndexStore& store = *activeStore;
      if (byHand) {
        // The second half does not follow its pools: ranges there are tested key by key.
        std::swap(store.keys[2000].entry, store.keys[2500].entry);
        store.entries[2700].pathOffset = store.entries[10].pathOffset;
        store.version++;  // as every writer of a store does
      } else {
        ASSERT_NE(storeNameEnds(&store), nullptr);
      }
      for (int i = 0; i < 1500 && !HasFailure(); i++) {
        const SearchQuery query = generator.query(paths);
        const uint64_t first = (uint64_t)generator.below(3000);
        const uint64_t end = first + (uint64_t)generator.below((int)(3001 - first));
        SCOPED_TRACE(describeQuery(query) + ", keys " + std::to_string(first) + " to " + std::to_string(end));
        const std::vector<uint32_t> expected = referenceMatches(store, query, first, end);
        EXPECT_EQ(match(/*oneByOne=*/false, query, first, end), expected);
        EXPECT_EQ(match(/*oneByOne=*/true, query, first, end), expected);
      }
    }
  }
}

// Texts at the edges of what a chunk holds: a thousand names in every stretch of the
// text, names as long as they come, and a unit at every position, so that the scan's
// notes of where a unit stands fill up many times over in one chunk.
TEST_P(SearchMatchTest, ChunksOfExtremeTextsMatchTheReference) {
  const std::wstring longName(259, L'n');
  struct Case {
    const char* name;
    std::vector<std::wstring> (*paths)();
    std::vector<std::wstring> typed;
  } const cases[] = {
      {"names of one unit",
       [] {
         std::vector<std::wstring> made;
         for (int i = 0; i < 9000; i++) made.push_back(std::wstring(L"C:\\d\\") + L"abAB.\u6587"[i % 6]);
         return made;
       },
       {L"a", L"B", L"\u6587", L"ab", L"ba", L"d\\a", L"\\b"}},
      {"names of 259 units",
       [] {
         std::vector<std::wstring> made;
         for (int i = 0; i < 600; i++) {
           std::wstring name(259, L'n');
           name[i % 259] = L'x';
           made.push_back(L"D:\\" + name);
         }
         return made;
       },
       {L"x", L"nx", L"xn", L"nnnnnnnnnxnnnnnnnnn", std::wstring(259, L'n'), L"nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnx",
        L"d:\\nnnnx"}},
      {"one unit all over",
       [] {
         std::vector<std::wstring> made;
         for (int i = 0; i < 9000; i++) made.push_back(L"E:\\a\\" + std::wstring(1 + i % 40, L'a'));
         return made;
       },
       {L"a", L"aa", L"aaaaaaaaa", std::wstring(40, L'a'), std::wstring(41, L'a'), L"b", L"a\\a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    releaseStore(activeStore);
    const std::vector<std::wstring> paths = c.paths();
    fillStore(activeStore, paths);
    ASSERT_NE(storeNameEnds(activeStore), nullptr);
    const uint64_t keys = activeStore->keyCount;
    for (const std::wstring& typed : c.typed) {
      for (const wchar_t* drives : {L"", L"CDE", L"D"}) {
        const SearchQuery query = makeQuery(typed, drives);
        SCOPED_TRACE(describeQuery(query));
        for (uint64_t first = 0; first < keys; first += SEARCH_CHUNK_KEYS) {
          const uint64_t end = first + SEARCH_CHUNK_KEYS < keys ? first + SEARCH_CHUNK_KEYS : keys;
          EXPECT_EQ(match(/*oneByOne=*/false, query, first, end), referenceMatches(*activeStore, query, first, end))
              << "keys " << first << " to " << end;
        }
        EXPECT_EQ(match(/*oneByOne=*/false, query, 3, keys - 5), referenceMatches(*activeStore, query, 3, keys - 5));
      }
    }
  }
}

// Whether a chunk's entries lie on ticked drives is read from the lowest and highest
// entry its keys name: one entry on another drive, and the lowest and the highest entry,
// at any of the places a key can have in the vectors that read them, must still count.
TEST_P(SearchMatchTest, AChunkWithOneEntryOnAnotherDriveTestsEachEntry) {
  for (int other = 0; other < 16; other++) {
    for (uint32_t turn : {0u, 3u, 11u}) {
      SCOPED_TRACE("the entry on C: is number " + std::to_string(other) + ", key k names entry k + " +
                   std::to_string(turn));
      releaseStore(activeStore);
      std::vector<std::wstring> paths;
      for (int i = 0; i < 16; i++) paths.push_back((i == other ? L"C:\\x" : L"D:\\x") + std::to_wstring(i));
      fillStore(activeStore, paths);
      // Keys that name other entries than their own: the entries are then read from them.
      for (uint32_t k = 0; k < 16; k++) activeStore->keys[k].entry = (k + turn) % 16;
      activeStore->version++;  // as every writer of a store does
      for (const wchar_t* drives : {L"D", L"C"}) {
        const SearchQuery query = makeQuery(L"x", drives);
        const std::vector<uint32_t> expected = referenceMatches(*activeStore, query, 0, 16);
        EXPECT_EQ(expected.size(), drives[0] == L'D' ? 15u : 1u);
        EXPECT_EQ(match(/*oneByOne=*/false, query, 0, 16), expected) << drives;
      }
    }
  }
}

TEST_P(SearchMatchTest, AListStopsTakingAtHalfAMillionMatches) {
  std::vector<std::wstring> paths;
  for (int i = 0; i < 40; i++) paths.push_back(L"D:\\Docs\\Report " + std::to_wstring(i) + L".txt");
  fillStore(activeStore, paths);
  for (bool oneByOne : {false, true}) {
    for (const wchar_t* typed : {L"report", L"docs\\report"}) {
      SCOPED_TRACE(std::string(oneByOne ? "key by key, " : "scanned, ") + (typed[0] == L'r' ? "name" : "path"));
      bool takesMore = true;
      const std::vector<uint32_t> found =
          match(oneByOne, makeQuery(typed), /*first=*/0, /*end=*/40, /*held=*/499990, &takesMore);
      EXPECT_FALSE(takesMore);
      EXPECT_EQ(found, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9})) << "the first ten in key order";
    }
  }
}

// Units beyond ASCII compare as they are, all sixteen bits of them: a unit whose low byte
// is an ASCII letter's (Ł is U+0141, 'A' 0x41) is no letter, a fullwidth capital is not its
// ASCII letter, an accented capital is not its small letter, and half a surrogate pair is
// a unit like any other.
TEST_P(SearchMatchTest, UnitsBeyondAsciiMatchOnlyThemselves) {
  const std::vector<std::wstring> paths = {
      L"D:\\表格.txt",        // 0: U+8868
      L"D:\\Łódź.txt",        // 1: U+0141, low byte 'A'
      L"D:\\łaska.txt",       // 2: U+0142, low byte 'B'
      L"D:\\ab.txt",          // 3
      L"D:\\AB.TXT",          // 4
      L"D:\\\uFF21bc.txt",    // 5: fullwidth A
      L"D:\\smile\U0001F600.txt",  // 6: the pair D83D DE00
      L"D:\\\u00C9t\u00E9.txt",    // 7: Été
      L"D:\\\u00E9t\u00E9.txt",    // 8: été
      L"D:\\\u8868\\x.txt",   // 9: 表 in a folder only
  };
  for (int copies = 0; copies < 2; copies++) {
    SCOPED_TRACE(copies ? "names among 5000 others" : "names alone");
    releaseStore(activeStore);
    std::vector<std::wstring> store = paths;
    // Enough names that the scan of a chunk's text, not only the key-by-key test, runs.
    for (int i = 0; copies && i < 5000; i++) store.push_back(L"D:\\filler\\" + std::to_wstring(i) + L".zzz");
    fillStore(activeStore, store);
    struct Case {
      const wchar_t* typed;
      std::vector<uint32_t> found;
    } const cases[] = {
        {L"表", {0}},
        {L"d:\\表", {0, 9}},
        {L"Ł", {1}},
        {L"ł", {2}},
        {L"a", {2, 3, 4}},
        {L"b", {3, 4, 5}},
        {L"A", {2, 3, 4}},
        {L"\uFF21", {5}},
        {L"\uFF41", {}},
        {L"\U0001F600", {6}},
        {L"d:\\smile\U0001F600", {6}},
        {L"d:\\\u0141", {1}},
        {L"\xD83D", {6}},
        {L"\xDE00.", {6}},
        {L"\u00E9", {7, 8}},
        {L"\u00C9", {7}},
        {L"\u00E9t\u00E9", {8}},
    };
    for (const Case& row : cases) {
      const SearchQuery query = makeQuery(row.typed);
      SCOPED_TRACE(describeQuery(query));
      const uint64_t keys = activeStore->keyCount;
      for (bool oneByOne : {false, true}) {
        std::vector<uint32_t> found;
        for (uint64_t first = 0; first < keys; first += SEARCH_CHUNK_KEYS) {
          const std::vector<uint32_t> chunk =
              match(oneByOne, query, first, first + SEARCH_CHUNK_KEYS < keys ? first + SEARCH_CHUNK_KEYS : keys);
          found.insert(found.end(), chunk.begin(), chunk.end());
        }
        EXPECT_EQ(found, row.found) << (oneByOne ? "key by key" : "scanned");
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, SearchMatchTest, ::testing::Values(Kernels::Wide, Kernels::Sse2),
                         [](const ::testing::TestParamInfo<Kernels>& param) {
                           return std::string(param.param == Kernels::Wide ? "Avx2" : "Sse2");
                         });

}  // namespace
