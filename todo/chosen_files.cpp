#include "todo/chosen_files.h"

#include <windows.h>

#include <wchar.h>

#include <algorithm>

#include "app/memory.h"
#include "app/shared_state.h"
#include "app/test_hooks.h"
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

// Whether the part (units) is a name Windows gives to a device in every folder: CON, PRN,
// AUX, NUL, CONIN$, CONOUT$, COM1..9 and LPT1..9 (also with the superscript digits 1, 2,
// 3), letter case aside, alone or before an extension, blanks before the dot ignored.
bool isDeviceName(const wchar_t* part, uint32_t units) {
  uint32_t base = 0;
  while (base < units && part[base] != L'.') base++;
  while (base > 0 && part[base - 1] == L' ') base--;
  auto is = [&](const wchar_t* name) {
    const uint32_t length = (uint32_t)wcslen(name);
    if (length != base) return false;
    for (uint32_t i = 0; i < length; i++)
      if (foldAsciiUnit(part[i]) != name[i]) return false;
    return true;
  };
  if (is(L"con") || is(L"prn") || is(L"aux") || is(L"nul") || is(L"conin$") || is(L"conout$")) return true;
  if (base != 4) return false;
  const wchar_t digit = part[3];
  const bool numbered = (digit >= L'1' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' || digit == L'\u00B3';
  const wchar_t first[3] = {foldAsciiUnit(part[0]), foldAsciiUnit(part[1]), foldAsciiUnit(part[2])};
  return numbered && ((first[0] == L'c' && first[1] == L'o' && first[2] == L'm') ||
                      (first[0] == L'l' && first[1] == L'p' && first[2] == L't'));
}

// The folder of a row's file without a trailing separator ("D:" for "D:\a.txt"), in units.
uint32_t folderUnits(const FileRow& row) { return row.pathLength > row.nameLength ? row.pathLength - row.nameLength - 1 : 0; }

// Whether the destination (its first `length` units, without a trailing separator) is the
// folder of the row's file. Windows compares names with its own case table, beyond the
// ASCII letters.
bool isOwnFolder(const wchar_t* destination, uint32_t length, const FileRow& row) {
  return CompareStringOrdinal(destination, (int)length, row.path, (int)folderUnits(row), /*bIgnoreCase=*/TRUE) ==
         CSTR_EQUAL;
}

// What stands in the way of the destination, with the row it concerns.
ChosenCheck destinationProblem(const uint64_t* numbers, uint64_t count, const wchar_t* destination) {
  const DWORD attributes = GetFileAttributesW(destination);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    return ChosenCheck{ChosenProblem::NotAFolder, numbers[0]};
  uint32_t length = (uint32_t)wcslen(destination);
  while (length > 0 && isPathSeparator(destination[length - 1])) length--;
  for (uint64_t i = 0; i < count; i++) {
    const FileRow& row = todoRows[numbers[i]];
    if (isOwnFolder(destination, length, row)) return ChosenCheck{ChosenProblem::OwnFolder, numbers[i]};
    if (length + 1 + row.nameLength > SHELL_PATH_UNITS) return ChosenCheck{ChosenProblem::TargetTooLong, numbers[i]};
  }
  return ChosenCheck{ChosenProblem::None, 0};
}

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
#ifdef TAMLO_TEST_HOOKS
  if (testHooks.chosenAttributes) facts.dwFileAttributes = testHooks.chosenAttributes(row.path, facts.dwFileAttributes);
#endif
  // The shell would take a folder whole. A file listed as a reparse point (every cloud
  // placeholder is one) that still is one is acted on as a link, as listed; one that
  // became or stopped being a reparse point is another kind of file than the row's.
  if (facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return ChosenProblem::Changed;
  if ((facts.dwFileAttributes ^ row.attributes) & FILE_ATTRIBUTE_REPARSE_POINT) return ChosenProblem::Changed;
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
  uint32_t partStart = root;
  for (uint32_t i = 0; i < length; i++) {
    const wchar_t unit = path[i];
    if (unit == L'*' || unit == L'?') return false;
    // Past the drive, a colon opens a stream of the file rather than the file.
    if (unit == L':' && i >= root) return false;
    const bool partEnds = i + 1 == length || isPathSeparator(path[i + 1]);
    if (partEnds && (unit == L'.' || unit == L' ')) return false;
    if (partEnds && i >= root) {
      if (isDeviceName(path + partStart, i + 1 - partStart)) return false;
      partStart = i + 2;
    }
  }
  return true;
}

ChosenCheck checkChosenRows(const uint64_t* numbers, uint64_t count, ChosenUse use, const wchar_t* destination) {
  for (uint64_t i = 0; i < count; i++) {
    const FileRow& row = todoRows[numbers[i]];
    if (!isUsablePath(row.path, row.pathLength)) return ChosenCheck{ChosenProblem::Unusable, numbers[i]};
    if (row.pathLength > SHELL_PATH_UNITS) return ChosenCheck{ChosenProblem::TooLong, numbers[i]};
  }
  if (use != ChosenUse::Delete && count > 0) {
    const ChosenCheck placed = destinationProblem(numbers, count, destination);
    if (placed.problem != ChosenProblem::None) return placed;
  }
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
