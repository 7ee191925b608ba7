/*
 * These tests run the directory walker over a prepared tree on D: and check which files it
 * records, with what values, and when it hands them on. A walk puts files either in the index
 * batch or in the scan batch, chosen by its scan kind, and many tests run both ways and expect the
 * same paths. Helpers empty the shared batches, walk, and copy what is still staged into plain
 * vectors. A full batch leaves staging during the walk, so tests of large trees read the store or
 * the scan rows instead, after setting a store as the build target. The last test checks the
 * listing pattern builder alone and touches no files.
 */
#include "index/directory_walker.h"

#include <process.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/memory.h"
#include "app/shared_state.h"
#include "index/index_store.h"
#include "scan/scan_rows.h"
#include "tests/support/held_index_lock.h"
#include "tests/support/shell_session.h"
#include "tests/support/worker_state_fixture.h"

// D: is the fixture tree of directory_walker_setup.sh.
namespace {

std::wstring repeat(wchar_t unit, size_t count) { return std::wstring(count, unit); }

// The innermost folder of D:\deep, 491 units long.
const std::wstring deepest =
    L"D:\\deep\\" + repeat(L'a', 120) + L"\\" + repeat(L'b', 120) + L"\\" + repeat(L'c', 120) + L"\\" +
    repeat(L'd', 120);

// One shape for both kinds, so the same checks can run on either. Fields marked with a kind stay
// zero or empty when the other kind was walked.
struct Found {
  std::wstring path;
  uint32_t nameLength;
  uint64_t size;
  uint32_t attributes;
  uint32_t lastWriteSeconds;  // index kind
  FILETIME lastWriteTime;     // scan kind
  std::wstring key;           // index kind
};

// What a walk left staged, in staging order.
std::vector<Found> staged(int scanKind) {
  // The strings are copied out of the batches, so a result stays valid when a later walk clears
  // and refills them.
  std::vector<Found> found;
  if (scanKind) {
    for (int i = 0; i < scanBatchCount; i++) {
      const FileRow& row = scanBatch[i];
      found.push_back({std::wstring(row.path), row.nameLength, row.size, row.attributes, 0,
                       row.lastWriteTime, L""});
    }
    return found;
  }
  for (int i = 0; i < indexBatch.count; i++) {
    const IndexEntry entry = indexBatch.entries[i];
    const IndexKey key = indexBatch.keys[i];
    // Index paths and keys lie in shared text pools and are cut out by offset and length, whereas
    // a scan row carries its own terminated path.
    found.push_back({std::wstring(indexBatch.pathText + entry.pathOffset, entry.pathLength),
                     entry.nameLength, entry.size, entry.attributes, entry.lastWriteSeconds, FILETIME{},
                     std::wstring(indexBatch.keyText + key.keyOffset, key.keyLength)});
  }
  return found;
}

// A set forgets order and duplicates. Tests that must notice a file recorded twice also compare
// the size of the vector.
std::set<std::wstring> pathsOf(const std::vector<Found>& found) {
  std::set<std::wstring> paths;
  for (const Found& file : found) paths.insert(file.path);
  return paths;
}

// Only the counters go back to zero. The buffers stay allocated for the next walk, which is why
// the allocation test has to free them itself.
void clearStaged() {
  indexBatch.count = 0;
  indexBatch.keyTextUsed = indexBatch.pathTextUsed = 0;
  scanBatchCount = 0;
}

// Returns only what is still staged at the end of the walk. Files flushed on the way are missing:
// a walk over exactly 8192 files returns an empty vector.
std::vector<Found> walk(const std::wstring& directory, int scanKind, int noRecursion = 0,
                        uint64_t minSize = 0, uint64_t maxSize = 0) {
  clearStaged();
  walkDirectory(directory.c_str(), (int32_t)directory.size(), noRecursion, minSize, maxSize, scanKind);
  return staged(scanKind);
}

using DirectoryWalkerTest = WorkerStateTest;

// The paths of every entry of a store, checking on the way that key k belongs to entry k.
std::set<std::wstring> storedPaths(const IndexStore& store) {
  std::set<std::wstring> paths;
  FileRow row;
  for (uint64_t n = 0; n < store.entryCount; n++) {
    EXPECT_TRUE(entryToRow(&store, n, &row)) << "entry " << n;
    EXPECT_EQ(store.keys[n].entry, n);
    paths.insert(std::wstring(row.path, row.pathLength));
  }
  return paths;
}

const int kinds[] = {0, 1};
const char* kindName(int scanKind) { return scanKind ? "scan kind" : "index kind"; }

TEST_F(DirectoryWalkerTest, RecordsExactlyTheFilesOfATree) {
  // The attribute is set here because the loop below expects it on hidden.bin. Nothing is set on
  // .dotfile, which must be listed as hidden without help.
  ASSERT_TRUE(SetFileAttributesW(L"D:\\small\\hidden.bin", FILE_ATTRIBUTE_HIDDEN));
  // The fixture is what the test claims: Wine shows the folder link as a reparse point.
  WIN32_FIND_DATAW link;
  // Without a wildcard the search returns the entry for the link itself, so the attributes are
  // those a listing of its parent would show.
  HANDLE probe = FindFirstFileW(L"D:\\small\\dir-link", &link);
  ASSERT_NE(probe, INVALID_HANDLE_VALUE);
  FindClose(probe);
  ASSERT_EQ(link.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT),
            (DWORD)(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));

  for (int kind : kinds) {
    SCOPED_TRACE(kindName(kind));
    // Only the first 8 units are the directory.
    clearStaged();
    // The text goes on past the given length. A walker that read up to the terminator would start
    // in nested and find leaf.dat alone.
    walkDirectory(L"D:\\small\\nested", /*length=*/8, /*noRecursion=*/0, /*minSize=*/0, /*maxSize=*/0, kind);
    const std::vector<Found> found = staged(kind);
    const std::set<std::wstring> expected = {
        L"D:\\small\\Alpha.TXT", L"D:\\small\\.dotfile", L"D:\\small\\hidden.bin",
        L"D:\\small\\file-link", L"D:\\small\\nested\\deeper\\leaf.dat"};
    EXPECT_EQ(found.size(), 5u) << "each file once, directories never";
    EXPECT_EQ(pathsOf(found), expected);
    for (const Found& file : found) {
      SCOPED_TRACE(std::string(file.path.begin(), file.path.end()));
      if (file.path == L"D:\\small\\Alpha.TXT") {
        EXPECT_EQ(file.nameLength, 9u);
        EXPECT_EQ(file.size, 5u);
        if (!kind) {
          EXPECT_EQ(file.key, L"alpha.txt");
        }
      }
      if (file.path == L"D:\\small\\nested\\deeper\\leaf.dat") {
        EXPECT_EQ(file.nameLength, 8u);
        EXPECT_EQ(file.size, 7u);
      }
      if (file.path == L"D:\\small\\hidden.bin" || file.path == L"D:\\small\\.dotfile") {
        EXPECT_TRUE(file.attributes & FILE_ATTRIBUTE_HIDDEN);
      }
      EXPECT_FALSE(file.attributes & FILE_ATTRIBUTE_DIRECTORY);
    }
  }
}

TEST_F(DirectoryWalkerTest, DriveRootListsAsLetterColonBackslashName) {
  IndexStore& store = indexStores[0];
  buildingStore = &store;
  walk(L"D:", /*scanKind=*/0);
  // The walk flushes at each 8192nd file, so 24797 files make three full batches, 24576 files, and
  // this call brings in the remaining 221.
  flushIndexBatch();
  // Every file of the fixture except the 519-unit path, the file below the 518-unit
  // folder and what lies behind the folder link.
  ASSERT_EQ(store.entryCount, 24797u);
  const std::set<std::wstring> paths = storedPaths(store);
  // The set is as large as the entry count, so no path was stored twice.
  EXPECT_EQ(paths.size(), 24797u);
  EXPECT_TRUE(paths.count(L"D:\\root.txt"));
  EXPECT_TRUE(paths.count(L"D:\\small\\Alpha.TXT"));
  EXPECT_TRUE(paths.count(L"D:\\linked\\through-link.txt"));
  EXPECT_TRUE(paths.count(L"D:\\stop\\inner\\deeper\\low00099"));
  // The same file is expected under D:\linked, its real folder, so the walk must list the link's
  // target once and not enter the link.
  EXPECT_FALSE(paths.count(L"D:\\small\\dir-link\\through-link.txt"));
}

TEST_F(DirectoryWalkerTest, EmptyPathIsTheRootOfTheCurrentDriveWithBareNames) {
  IndexStore& store = indexStores[0];
  buildingStore = &store;
  wchar_t saved[MAX_PATH] = L"";
  GetCurrentDirectoryW(MAX_PATH, saved);
  ASSERT_TRUE(SetCurrentDirectoryW(L"D:\\small"));
  const std::vector<Found> top = walk(L"", /*scanKind=*/1, /*noRecursion=*/1);
  walk(L"", /*scanKind=*/0);
  flushIndexBatch();
  // The current directory belongs to the whole process. It is restored after both walks, which
  // depend on it, and before the assertions that could leave the test early.
  SetCurrentDirectoryW(saved);

  EXPECT_EQ(pathsOf(top), std::set<std::wstring>{L"root.txt"});
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(top[0].nameLength, 8u);
  // The 24797 files of the D: walk plus the two whose paths fit only without the drive letter and
  // colon.
  ASSERT_EQ(store.entryCount, 24799u);
  const std::set<std::wstring> paths = storedPaths(store);
  EXPECT_TRUE(paths.count(L"root.txt"));
  EXPECT_TRUE(paths.count(L"\\small\\Alpha.TXT")) << "a subdirectory is entered as \\name";
  EXPECT_TRUE(paths.count(L"\\deep\\" + repeat(L'n', 255)));
  // Two units shorter than on D:, the 519-unit path and the file below the 518-unit
  // folder now fit.
  EXPECT_TRUE(paths.count(L"\\deep\\" + deepest.substr(8) + L"\\" + repeat(L'y', 27)));
  EXPECT_TRUE(paths.count(L"\\deep\\" + deepest.substr(8) + L"\\" + repeat(L'z', 26) + L"\\f"));
}

TEST_F(DirectoryWalkerTest, PathOf518UnitsIsRecordedAnd519IsNot) {
  ASSERT_EQ(deepest.size(), 491u);
  for (int kind : kinds) {
    SCOPED_TRACE(kindName(kind));
    const std::vector<Found> found = walk(L"D:\\deep", kind);
    // The first path has 8 + 255 = 263 units, so the 300-unit test below picks out only the
    // second, with 491 + 1 + 26 = 518.
    const std::set<std::wstring> expected = {L"D:\\deep\\" + repeat(L'n', 255),
                                             deepest + L"\\" + repeat(L'x', 26)};
    EXPECT_EQ(pathsOf(found), expected);
    for (const Found& file : found)
      if (file.path.size() > 300) {
        EXPECT_EQ(file.path.size(), 518u);
        EXPECT_EQ(file.nameLength, 26u);
      }
  }
}

TEST_F(DirectoryWalkerTest, SizeBoundsAreInclusiveAndZeroMaximumMeansUnbounded) {
  // The expected names carry the file sizes, so the cases sit right on the bounds: 10 to 20 keeps
  // s10 and s20 but drops s9 and s21. As a maximum of 0 means no limit, it cannot be used to ask
  // for empty files only.
  struct Case {
    const char* name;
    uint64_t minSize, maxSize;
    std::set<std::wstring> names;
  } const cases[] = {
      {"no bounds", 0, 0, {L"s0", L"s9", L"s10", L"s20", L"s21"}},
      {"10 to 20", 10, 20, {L"s10", L"s20"}},
      {"at least 10", 10, 0, {L"s10", L"s20", L"s21"}},
      {"at most 9", 0, 9, {L"s0", L"s9"}},
      {"exactly 20", 20, 20, {L"s20"}},
      {"lower bound above the upper", 21, 20, {}},
  };
  for (int kind : kinds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kindName(kind)) + ", " + c.name);
      std::set<std::wstring> names;
      // Position 9 is the first unit after D:\sizes\, which leaves the bare file name.
      for (const Found& file : walk(L"D:\\sizes", kind, 0, c.minSize, c.maxSize))
        names.insert(file.path.substr(9));
      EXPECT_EQ(names, c.names);
    }
  }
}

TEST_F(DirectoryWalkerTest, SizeJoinsTheHighAndLowHalves) {
  for (int kind : kinds) {
    SCOPED_TRACE(kindName(kind));
    // 5368709121 is 4294967296 + 1073741825, so the high half is 1. With both bounds at the exact
    // size, a filter that looked at the low half alone would reject the file.
    const std::vector<Found> found = walk(L"D:\\large", kind, 0, 5368709121u, 5368709121u);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].size, 5368709121u);
  }
}

TEST_F(DirectoryWalkerTest, NoRecursionListsOnlyTheDirectoryItself) {
  for (int kind : kinds) {
    SCOPED_TRACE(kindName(kind));
    EXPECT_EQ(pathsOf(walk(L"D:\\flat", kind, /*noRecursion=*/1)), std::set<std::wstring>{L"D:\\flat\\a.txt"});
    EXPECT_EQ(pathsOf(walk(L"D:\\flat", kind, /*noRecursion=*/0)),
              (std::set<std::wstring>{L"D:\\flat\\a.txt", L"D:\\flat\\sub\\b.txt"}));
  }
}

TEST_F(DirectoryWalkerTest, TimesAreStoredAsWholeUnixSecondsClampedAtBothEnds) {
  // Ticks are 100 ns steps since 1601, and 116444736000000000 of them lead up to 1970. For
  // new-year.txt the difference is 17040672007000000, divided by 10000000 gives 1704067200.7, and
  // the fraction is dropped. The difference for beyond.txt is 4294967296 seconds, one more than 32
  // bits hold, so it stays at 0xFFFFFFFF.
  struct Case {
    const wchar_t* name;
    uint64_t ticks;
    uint32_t seconds;
  } const cases[] = {
      {L"early.txt", 116444736005000000, 0},            // 1970-01-01 00:00:00.5
      {L"epoch-plus-one.txt", 116444736010000000, 1},   // 1970-01-01 00:00:01
      {L"new-year.txt", 133485408007000000, 1704067200},  // 2024-01-01 00:00:00.7
      {L"last-second.txt", 159394408950000000, 0xFFFFFFFF},  // 2106-02-07 06:28:15
      {L"beyond.txt", 159394408960000000, 0xFFFFFFFF},       // 2106-02-07 06:28:16
  };
  for (const Case& c : cases) {
    const std::wstring path = std::wstring(L"D:\\times\\") + c.name;
    HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    FILETIME time{(DWORD)c.ticks, (DWORD)(c.ticks >> 32)};
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &time));
    CloseHandle(file);
  }
  const std::vector<Found> indexed = walk(L"D:\\times", /*scanKind=*/0);
  const std::vector<Found> scanned = walk(L"D:\\times", /*scanKind=*/1);
  // The counts are asserted first because the loops below simply check nothing for a file that was
  // not found.
  ASSERT_EQ(indexed.size(), 5u);
  ASSERT_EQ(scanned.size(), 5u);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + wcslen(c.name)));
    const std::wstring path = std::wstring(L"D:\\times\\") + c.name;
    for (const Found& file : indexed) {
      if (file.path == path) {
        EXPECT_EQ(file.lastWriteSeconds, c.seconds);
      }
    }
    for (const Found& file : scanned)
      if (file.path == path) {
        EXPECT_EQ(((uint64_t)file.lastWriteTime.dwHighDateTime << 32) | file.lastWriteTime.dwLowDateTime,
                  c.ticks)
            << "a scan row keeps the listing's FILETIME";
      }
  }
}

TEST_F(DirectoryWalkerTest, FlushHappensExactlyAtThe8192ndFile) {
  IndexStore& store = indexStores[0];
  buildingStore = &store;
  walk(L"D:\\many8191", /*scanKind=*/0);
  EXPECT_EQ(indexBatch.count, 8191);
  EXPECT_EQ(store.entryCount, 0u) << "left for the caller's final flush";
  // The helper drops the 8191 files still staged before it walks, so the store receives exactly
  // 8192 and the flush falls on the last file.
  walk(L"D:\\many8192", /*scanKind=*/0);
  EXPECT_EQ(indexBatch.count, 0);
  EXPECT_EQ(store.entryCount, 8192u);

  walk(L"D:\\many8191", /*scanKind=*/1);
  EXPECT_EQ(scanBatchCount, 8191);
  EXPECT_EQ(scanRowCount, 0u);
  walk(L"D:\\many8192", /*scanKind=*/1);
  EXPECT_EQ(scanBatchCount, 0);
  EXPECT_EQ(scanRowCount, 8192u);
  // D:\many8192 has 11 units, the backslash 1 and the file name 6, which makes 18.
  EXPECT_EQ(scanRows[0].pathLength, 18u) << "D:\\many8192\\f00000 and its siblings";
}

TEST_F(DirectoryWalkerTest, RaisedStopFlagEndsOnlyItsOwnKind) {
  // The helper clears batches but no stop flag, so a flag raised here is still up when the walk
  // starts. Each half of the test raises one flag and expects the other kind to find all five
  // files.
  InterlockedExchange(&indexStop, 1);
  EXPECT_TRUE(walk(L"D:\\small", /*scanKind=*/0).empty());
  EXPECT_EQ(walk(L"D:\\small", /*scanKind=*/1).size(), 5u);
  InterlockedExchange(&indexStop, 0);
  InterlockedExchange(&scanStop, 1);
  EXPECT_TRUE(walk(L"D:\\small", /*scanKind=*/1).empty());
  EXPECT_EQ(walk(L"D:\\small", /*scanKind=*/0).size(), 5u);
}

// Thread entry point for the stop test. It calls the walker directly, as the test thread reads the
// batch itself while this one runs.
unsigned __stdcall walkStopTree(void*) {
  walkDirectory(L"D:\\stop", /*length=*/7, /*noRecursion=*/0, /*minSize=*/0, /*maxSize=*/0, /*scanKind=*/0);
  return 0;
}

TEST_F(DirectoryWalkerTest, StopDuringAWalkEndsEveryLevelAtItsNextItem) {
  IndexStore& store = indexStores[0];
  buildingStore = &store;
  // Holding the lock parks the walker inside its first flush, at a known point.
  HeldIndexLock hold;
  HANDLE walker = (HANDLE)_beginthreadex(nullptr, 0, walkStopTree, nullptr, 0, nullptr);
  ASSERT_NE(walker, nullptr);
  // Another thread changes the count, so it is read through a volatile pointer to fetch it afresh
  // on each poll.
  const volatile int32_t* staging = &indexBatch.count;
  pollUntil([staging] { return *staging == INDEX_BATCH_FILES; }, 30000);
  const int32_t stagedAtStop = *staging;
  // The flag must go up before the lock is released. Otherwise the walker could finish its flush
  // and stage more files before it sees the stop.
  InterlockedExchange(&indexStop, 1);
  hold.release();
  EXPECT_EQ(WaitForSingleObject(walker, 10000), WAIT_OBJECT_0);
  CloseHandle(walker);
  // Checked only after the walker has been waited for, since a failed assertion returns at once
  // and would leave the thread running behind the test.
  ASSERT_EQ(stagedAtStop, 8192);
  EXPECT_EQ(store.entryCount, 8192u);
  EXPECT_EQ(indexBatch.count, 0) << "none of the other 200 files was staged after the stop";
}

TEST_F(DirectoryWalkerTest, FailedStagingAllocationCostsOnlyThatFile) {
  // The failing call counts allocations from the start of the walk. The first indexed file needs
  // four buffers in the order of the cases, the first scanned file just one.
  struct Case {
    const char* name;
    int scanKind;
    long failingCall;
  } const cases[] = {
      {"index entries", 0, 1},
      {"index keys", 0, 2},
      {"index key text", 0, 3},
      {"index path text", 0, 4},
      {"scan batch", 1, 1},
  };
  const std::set<std::wstring> all = {L"D:\\small\\Alpha.TXT", L"D:\\small\\.dotfile",
                                      L"D:\\small\\hidden.bin", L"D:\\small\\file-link",
                                      L"D:\\small\\nested\\deeper\\leaf.dat"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All staging buffers are released and their pointers reset, so that the first file has to
    // allocate again. With buffers left from the previous case there would be no allocation to
    // fail.
    memFree(indexBatch.entries);
    memFree(indexBatch.keys);
    memFree(indexBatch.keyText);
    memFree(indexBatch.pathText);
    memFree(scanBatch);
    indexBatch = IndexBatch{};
    scanBatch = nullptr;
    const long blocksBefore = memLiveBlocks();
    memFailNth(c.failingCall);
    const std::vector<Found> found = walk(L"D:\\small", c.scanKind);
    memClearFailures();
    const std::set<std::wstring> paths = pathsOf(found);
    // Which of the five files is lost depends on the listing order, so the test asks for four
    // different paths, each from the full set.
    EXPECT_EQ(found.size(), 4u);
    EXPECT_EQ(paths.size(), 4u);
    for (const std::wstring& path : paths) EXPECT_TRUE(all.count(path));
    EXPECT_EQ(memLiveBlocks(), blocksBefore + (c.scanKind ? 1 : 4)) << "the next file allocated it";
  }
}

TEST(ListingPattern, IsTheDirectoryAndBackslashAsteriskWithTheLongFormPast259Units) {
  const std::wstring folder256 = L"D:\\" + repeat(L'p', 254);  // 257 units
  // Backslash and asterisk add 2 units, so a directory of 257 gives a pattern of 259, the most
  // that fits MAX_PATH with its NUL, and 258 switches to the long form. Windows does not normalise
  // long form paths, so forward slashes have to be converted and a relative path cannot use it.
  struct Case {
    const char* name;
    std::wstring directory;
    int32_t length;
    std::wstring pattern;
  } const cases[] = {
      {"drive", L"D:", 2, L"D:\\*"},
      {"empty: root of the current drive", L"", 0, L"\\*"},
      {"only the first length units", L"D:\\dirEXTRA", 6, L"D:\\dir\\*"},
      {"259 units stay short", folder256, 257, folder256 + L"\\*"},
      {"260 units take the long form", folder256 + L"q", 258, L"\\\\?\\" + folder256 + L"q\\*"},
      {"forward slashes become backslashes in the long form", L"D:/" + repeat(L'p', 254) + L"/q", 259,
       L"\\\\?\\D:\\" + repeat(L'p', 254) + L"\\q\\*"},
      {"UNC share", L"\\\\server\\share\\" + repeat(L's', 244), 259,
       L"\\\\?\\UNC\\server\\share\\" + repeat(L's', 244) + L"\\*"},
      {"already long form", L"\\\\?\\D:\\" + repeat(L'p', 254), 261,
       L"\\\\?\\D:\\" + repeat(L'p', 254) + L"\\*"},
      {"relative path has no long form", repeat(L'r', 300), 300, repeat(L'r', 300) + L"\\*"},
      {"518-unit share path", L"\\\\server\\share\\" + repeat(L's', 503), 518,
       L"\\\\?\\UNC\\server\\share\\" + repeat(L's', 503) + L"\\*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The builder gets a bare pointer and a length, so a case whose length ran past its string
    // would read beyond the end.
    ASSERT_LE((size_t)c.length, c.directory.size());
    wchar_t pattern[LISTING_PATTERN_UNITS];
    const int32_t units = buildListingPattern(c.directory.c_str(), c.length, pattern, LISTING_PATTERN_UNITS);
    EXPECT_EQ(units, (int32_t)c.pattern.size());
    EXPECT_EQ(std::wstring(pattern), c.pattern);
  }
  // Room for the longest case above: a 518-unit share path, 6 more for the UNC prefix that
  // replaces its two leading backslashes, 2 for the backslash and asterisk, and 1 for the NUL.
  EXPECT_EQ(LISTING_PATTERN_UNITS, 527);
  wchar_t small[8];
  EXPECT_EQ(buildListingPattern(L"D:\\a", 4, small, 6), -1) << "D:\\a\\* and its NUL need 7";
  // The returned length leaves out the NUL, while the capacity passed in must include it.
  EXPECT_EQ(buildListingPattern(L"D:\\a", 4, small, 7), 6);
  EXPECT_EQ(std::wstring(small), L"D:\\a\\*");
}

}  // namespace
