#pragma once
// The tests' one reading of how a file answers a search, written from the rules and not
// from the program's code: only the ASCII letters A-Z fold (to a-z); a query is at most
// 259 units and one run of units, found in the file's name, or with a '\' or '/' in it in
// the file's whole path, where a '/' of the query stands for '\'; with some drive ticked,
// only paths that begin with a ticked drive letter answer.
#include <stdint.h>

#include <string>

inline wchar_t foldAscii(wchar_t unit) { return unit >= L'A' && unit <= L'Z' ? (wchar_t)(unit + 32) : unit; }

// A query as the user asked for it.
struct OracleQuery {
  std::wstring text;  // folded, at most 259 units
  bool pathMode = false;
  bool filtered = false;  // some drive is ticked; with none, every drive is searched
  bool ticked[26] = {};   // by letter, 'A' first
};

// The query of what was typed, with the drives whose letters are ticked.
inline OracleQuery oracleQuery(const std::wstring& typed, const bool ticked[26]) {
  OracleQuery query;
  for (size_t i = 0; i < typed.size() && i < 259; i++) {
    const wchar_t unit = typed[i];
    query.pathMode = query.pathMode || unit == L'\\' || unit == L'/';
    query.text += foldAscii(unit);
  }
  for (int d = 0; d < 26; d++) {
    query.ticked[d] = ticked[d];
    query.filtered = query.filtered || ticked[d];
  }
  return query;
}

// Whether the path lies on a drive the query searches.
inline bool oracleSearchesDrive(const OracleQuery& query, const wchar_t* path, uint64_t pathLength) {
  if (!query.filtered) return true;
  const wchar_t drive = pathLength ? foldAscii(path[0]) : 0;
  return drive >= L'a' && drive <= L'z' && query.ticked[drive - L'a'];
}

// Whether the query's units occur in a row somewhere in text, each unit of text folded
// and, in path mode, a '/' of the query standing for '\'. Tried at every start position.
inline bool oracleOccursIn(const OracleQuery& query, const wchar_t* text, uint64_t length) {
  const size_t wanted = query.text.size();
  if (wanted == 0) return false;
  for (uint64_t start = 0; start + wanted <= length; start++) {
    size_t j = 0;
    for (; j < wanted; j++) {
      const wchar_t unit = query.text[j];
      const wchar_t expected = query.pathMode && unit == L'/' ? L'\\' : unit;
      if (foldAscii(text[start + j]) != expected) break;
    }
    if (j == wanted) return true;
  }
  return false;
}

// Whether the query finds the file of this path, whose name is its last nameLength units.
inline bool oracleFinds(const OracleQuery& query, const wchar_t* path, uint32_t pathLength, uint32_t nameLength) {
  if (nameLength > pathLength || !oracleSearchesDrive(query, path, pathLength)) return false;
  return query.pathMode ? oracleOccursIn(query, path, pathLength)
                        : oracleOccursIn(query, path + (pathLength - nameLength), nameLength);
}
