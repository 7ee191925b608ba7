#include "todo/chosen_files.h"

#include <windows.h>

#include <algorithm>

#include "app/memory.h"
#include "app/shared_state.h"
#include "index/ascii_fold.h"
#include "index/index_store.h"
#include "todo/todo_rows.h"

namespace {

// Units of the root that makes a path fully qualified ("X:\" or "\\server\share\"), or 0.
uint32_t rootUnits(const wchar_t* path, uint32_t length) {
  if (length >= 3 && isAsciiLetter(path[0]) && path[1] == L':' && isPathSeparator(path[2])) return 3;
  if (length < 2 || !isPathSeparator(path[0]) || !isPathSeparator(path[1])) return 0;
  // "\\server\share\": both names non-empty. "\\?\" and "\\.\" device paths end up here
  // with '?' or '.' as the server, which the wildcard and the dot rules refuse.
  uint32_t at = 2;
  for (int name = 0; name < 2; name++) {
    const uint32_t start = at;
    while (at < length && !isPathSeparator(path[at])) at++;
    if (at == start || at == length) return 0;
    at++;
  }
  return at;
}

const wchar_t* nameOf(const FileRow& row) { return row.path + (row.pathLength - row.nameLength); }

// Windows compares file names with its own case table, beyond the ASCII letters.
int compareNames(const FileRow& a, const FileRow& b) {
  return CompareStringOrdinal(nameOf(a), (int)a.nameLength, nameOf(b), (int)b.nameLength, /*bIgnoreCase=*/TRUE);
}

// The first row whose name another chosen row has too, as found in name order.
ChosenCheck findSameName(const uint64_t* numbers, uint64_t count) {
  if (count < 2) return ChosenCheck{ChosenProblem::None, 0};
  uint64_t* order = (uint64_t*)memAlloc((size_t)count * sizeof(uint64_t));
  if (!order) return ChosenCheck{ChosenProblem::NoMemory, 0};
  std::copy(numbers, numbers + count, order);
  std::sort(order, order + count,
            [](uint64_t a, uint64_t b) { return compareNames(todoRows[a], todoRows[b]) == CSTR_LESS_THAN; });
  ChosenCheck found{ChosenProblem::None, 0};
  for (uint64_t i = 1; i < count; i++) {
    if (order[i] == order[i - 1] || compareNames(todoRows[order[i]], todoRows[order[i - 1]]) != CSTR_EQUAL) continue;
    found = ChosenCheck{ChosenProblem::SameName, order[i - 1]};
    break;
  }
  memFree(order);
  return found;
}

// What is at the row's path now, against what the row says was there.
ChosenProblem diskProblem(const FileRow& row, ChosenUse use) {
  WIN32_FILE_ATTRIBUTE_DATA facts;
  if (!GetFileAttributesExW(row.path, GetFileExInfoStandard, &facts)) return ChosenProblem::Missing;
  // The shell would take a folder whole, and a reparse point leads elsewhere.
  if (facts.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return ChosenProblem::Changed;
  if (use == ChosenUse::Copy) return ChosenProblem::None;
  const uint64_t size = ((uint64_t)facts.nFileSizeHigh << 32) | facts.nFileSizeLow;
  // Whole seconds: rows from the index keep no finer time.
  if (size != row.size ||
      fileTimeToUnixSeconds(facts.ftLastWriteTime) != fileTimeToUnixSeconds(row.lastWriteTime))
    return ChosenProblem::Changed;
  return ChosenProblem::None;
}

}  // namespace

bool isUsablePath(const wchar_t* path, uint32_t length) {
  const uint32_t root = rootUnits(path, length);
  if (root == 0 || root == length) return false;
  for (uint32_t i = 0; i < length; i++) {
    const wchar_t unit = path[i];
    if (unit == L'*' || unit == L'?') return false;
    const bool partEnds = i + 1 == length || isPathSeparator(path[i + 1]);
    if (partEnds && (unit == L'.' || unit == L' ')) return false;
  }
  return true;
}

ChosenCheck checkChosenRows(const uint64_t* numbers, uint64_t count, ChosenUse use) {
  for (uint64_t i = 0; i < count; i++)
    if (!isUsablePath(todoRows[numbers[i]].path, todoRows[numbers[i]].pathLength))
      return ChosenCheck{ChosenProblem::Unusable, numbers[i]};
  if (use != ChosenUse::Delete) {
    const ChosenCheck named = findSameName(numbers, count);
    if (named.problem != ChosenProblem::None) return named;
  }
  for (uint64_t i = 0; i < count; i++) {
    const ChosenProblem problem = diskProblem(todoRows[numbers[i]], use);
    if (problem != ChosenProblem::None) return ChosenCheck{problem, numbers[i]};
  }
  return ChosenCheck{ChosenProblem::None, 0};
}
