// The matching core on key ranges that start and end anywhere, against the plain
// per-position definition of tests/search/search_reference.h.
#include "search/search_match.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/memory.h"
#include "app/shared_state.h"
#include "tests/index/worker_state_fixture.h"
#include "tests/search/search_reference.h"

namespace {

class SearchMatchTest : public WorkerStateTest {
 protected:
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

TEST_F(SearchMatchTest, AnyRangeMatchesTheReferenceScannedOrKeyByKey) {
  const uint32_t seed = searchSeed();
  SCOPED_TRACE("TAMLO_SEARCH_SEED=" + std::to_string(seed));
  // Paths that all begin with a drive letter let a filter that ticks them all skip the
  // drive test; a share among them makes every filtered match test its drive.
  for (bool letterDrives : {false, true}) {
    SCOPED_TRACE(letterDrives ? "every path on a lettered drive" : "shares among the paths");
    SearchCaseGenerator generator(seed, letterDrives);
    releaseStore(activeStore);
    const std::vector<std::wstring> paths = generator.paths(3000);
    fillStore(activeStore, paths);
    IndexStore& store = *activeStore;
    // The second half does not follow its pools: ranges there are tested key by key.
    std::swap(store.keys[2000].entry, store.keys[2500].entry);
    store.entries[2700].pathOffset = store.entries[10].pathOffset;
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

TEST_F(SearchMatchTest, AListStopsTakingAtHalfAMillionMatches) {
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

}  // namespace
