#pragma once
// For the search tests: files put into a store through the real flush, the plain
// per-position definition of a match that results are compared with, and seeded
// generation of names, paths and queries.
#include <windows.h>
#include <stdint.h>
#include <string.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "app/memory.h"
#include "app/shared_state.h"
#include "index/directory_walker.h"
#include "index/index_store.h"
#include "search/search_query.h"
#include "tests/support/match_oracle.h"

// Stages one file as the walker does (the name is what follows the last '\'), flushing a
// full batch into buildingStore first.
inline void stageFile(const std::wstring& path) {
  if (indexBatch.count == INDEX_BATCH_FILES) flushIndexBatch();
  const size_t slash = path.find_last_of(L'\\');
  const size_t nameLength = slash == std::wstring::npos ? path.size() : path.size() - slash - 1;
  ASSERT_TRUE(stageIndexFile(path.c_str(), (uint32_t)path.size(), (uint32_t)nameLength, /*size=*/0, /*attributes=*/0,
                             /*lastWriteSeconds=*/0, /*creationSeconds=*/0));
}

// Appends the files to store, in order, through flushIndexBatch.
inline void fillStore(IndexStore* store, const std::vector<std::wstring>& paths) {
  IndexStore* const before = buildingStore;
  buildingStore = store;
  for (const std::wstring& path : paths) stageFile(path);
  flushIndexBatch();
  buildingStore = before;
}

// The query as requestSearch is meant to make it from what was typed: at most 259
// units, ASCII capitals folded, path mode with either separator; `drives` are the ticked
// letters.
inline SearchQuery makeQuery(const std::wstring& typed, const std::wstring& drives = L"") {
  SearchQuery query{};
  size_t length = typed.size();
  if (length > 259) length = 259;
  for (size_t i = 0; i < length; i++) {
    query.queryText[i] = foldAscii(typed[i]);
    if (typed[i] == L'\\' || typed[i] == L'/') query.pathMode = 1;
  }
  query.queryLength = (int32_t)length;
  for (wchar_t letter : drives) {
    query.driveMask[foldAscii(letter) - L'a'] = 1;
    query.driveFilter = 1;
  }
  return query;
}

// What the search means (tests/support/match_oracle.h), one key at a time: a key counts
// when its entry exists and the query occurs in its name, which must lie inside the key
// pool, or in path mode in its path; where a path is read (in path mode, or for a ticked
// drive) it must lie inside the path pool. Matches in key order, at most `limit`.
inline std::vector<uint32_t> referenceMatches(const IndexStore& store, const SearchQuery& query,
                                              uint64_t first = 0, uint64_t end = ~0ull,
                                              size_t limit = 500000) {
  bool ticked[26] = {};
  for (int d = 0; d < 26; d++) ticked[d] = query.driveFilter && query.driveMask[d];
  const OracleQuery oracle = oracleQuery(std::wstring(query.queryText, (size_t)query.queryLength), ticked);
  std::vector<uint32_t> matches;
  if (end > store.keyCount) end = store.keyCount;
  for (uint64_t k = first; k < end && matches.size() < limit; k++) {
    const IndexKey& key = store.keys[k];
    if (key.entry >= store.entryCount) continue;
    const IndexEntry& entry = store.entries[key.entry];
    const bool readsPath = query.pathMode || query.driveFilter;
    if (readsPath && (uint64_t)entry.pathOffset + entry.pathLength > store.pathPoolUsed) continue;
    if (!query.pathMode && (uint64_t)key.keyOffset + key.keyLength > store.keyPoolUsed) continue;
    const wchar_t* path = store.pathPool + entry.pathOffset;
    if (!oracleSearchesDrive(oracle, path, entry.pathLength)) continue;
    const bool found = query.pathMode ? oracleOccursIn(oracle, path, entry.pathLength)
                                      : oracleOccursIn(oracle, store.keyPool + key.keyOffset, key.keyLength);
    if (found) matches.push_back(key.entry);
  }
  return matches;
}

// The query's units as \uXXXX where they are not printable ASCII, for failure messages.
inline std::string describeQuery(const SearchQuery& query) {
  std::string text = query.pathMode ? "path query \"" : "name query \"";
  for (int i = 0; i < query.queryLength; i++) {
    const wchar_t unit = query.queryText[i];
    if (unit >= 0x20 && unit < 0x7F) {
      text += (char)unit;
    } else {
      char escaped[8];
      snprintf(escaped, sizeof escaped, "\\u%04X", (unsigned)unit);
      text += escaped;
    }
  }
  text += "\" (" + std::to_string(query.queryLength) + " units), drives ";
  if (!query.driveFilter) text += "unfiltered";
  for (int d = 0; d < 26; d++)
    if (query.driveMask[d]) text += (char)('A' + d);
  return text;
}

// Names and paths from an alphabet dense in the cases that matter: ASCII letters of both
// cases, accented Latin, Chinese, blanks, '*' and '?', separators of both kinds. With
// `letterDrives`, every path begins with a drive letter (of either case), so that a drive
// filter can tick every drive of the store.
class SearchCaseGenerator {
 public:
  explicit SearchCaseGenerator(uint32_t seed, bool letterDrives = false)
      : random_(seed), letterDrives_(letterDrives) {}

  int below(int bound) { return (int)(random_() % (uint32_t)bound); }

  std::wstring text(int length, bool separators) {
    static const wchar_t units[] = L"aAbBcCxXyYzZ0123..__ --éÉüÜ文件档案*?";
    std::wstring result;
    for (int i = 0; i < length; i++) {
      if (separators && below(12) == 0)
        result += below(2) ? L'\\' : L'/';
      else
        result += units[below(ARRAYSIZE(units) - 1)];
    }
    return result;
  }

  // A drive (sometimes a lower-case letter, sometimes a share with no letter), folders
  // and a name; at most 518 units.
  std::wstring path() {
    static const wchar_t* const roots[] = {L"C:\\", L"D:\\", L"E:\\", L"e:\\", L"F:\\", L"z:\\", L"\\\\srv\\share\\"};
    std::wstring result = roots[below(ARRAYSIZE(roots) - (letterDrives_ ? 1 : 0))];
    for (int depth = below(6); depth > 0; depth--) result += text(1 + below(12), below(8) == 0) + L'\\';
    // Long names reach the 259 units a query can hold.
    const int nameLength = below(40) == 0 ? (below(2) ? 259 : 200 + below(59)) : 1 + below(24);
    std::wstring name = text(nameLength, /*separators=*/false);
    if (result.size() + name.size() > 518) result.resize(518 - name.size());
    return result + name;
  }

  std::vector<std::wstring> paths(int count) {
    std::vector<std::wstring> result;
    for (int i = 0; i < count; i++) result.push_back(path());
    return result;
  }

  // What a user might type: pieces of the stored names or paths with their ASCII case
  // changed and '\' typed as '/', strings of the alphabet, one unit, 259 units, longer
  // than most names; with the drives filtered about half the time.
  SearchQuery query(const std::vector<std::wstring>& stored) {
    const int kind = below(8);
    size_t pick = (size_t)below((int)stored.size());
    // 259-unit queries are taken from the longest names, which hold exactly that many.
    while (kind == 6 && pick + 1 < stored.size() && nameOf(stored[pick]).size() < 259) pick++;
    const std::wstring& source = stored[pick];
    const std::wstring name = nameOf(source);
    std::wstring typed;
    switch (kind) {
      case 0: case 1: typed = piece(name, 1 + below(12)); break;
      case 2: case 3: typed = piece(source, 2 + below(30)); break;
      case 4: typed = text(1 + below(6), /*separators=*/true); break;
      case 5: typed = piece(below(2) ? name : source, 1); break;
      case 6: typed = below(2) ? piece(source, 259) : piece(name, 259) + text(259, false); break;
      default: typed = text(30 + below(40), /*separators=*/below(2) == 0); break;
    }
    for (wchar_t& unit : typed) {
      if (below(3) == 0 && unit >= L'a' && unit <= L'z') unit = (wchar_t)(unit - 32);
      if (below(2) == 0 && unit == L'\\') unit = L'/';
    }
    // Every drive of the generated paths, all but one, and smaller sets.
    static const wchar_t* const driveSets[] = {L"CDEFZ", L"CDEF", L"C", L"DE", L"Q", L"E", L"Z"};
    return makeQuery(typed, below(2) ? L"" : driveSets[below(ARRAYSIZE(driveSets))]);
  }

 private:
  static std::wstring nameOf(const std::wstring& path) { return path.substr(path.find_last_of(L'\\') + 1); }

  std::wstring piece(const std::wstring& source, size_t length) {
    if (length > source.size()) length = source.size();
    const size_t start = (size_t)below((int)(source.size() - length + 1));
    return source.substr(start, length);
  }

  std::mt19937 random_;
  bool letterDrives_;
};

// A seed that differs from run to run unless TAMLO_SEARCH_SEED names one; the tests print
// it with every failure.
inline uint32_t searchSeed() {
  char value[32];
  if (GetEnvironmentVariableA("TAMLO_SEARCH_SEED", value, sizeof value)) return (uint32_t)strtoul(value, nullptr, 10);
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return (uint32_t)now.QuadPart;
}
