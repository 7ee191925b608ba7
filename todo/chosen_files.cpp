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

bool isNotFound(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// A folder as Windows tells it from every other, whatever the path that led to it.
struct FolderIdentity {
  DWORD volume;
  DWORD indexHigh;
  DWORD indexLow;
};

// A file system that keeps no file index (some network shares give 0 for every folder)
// tells nothing by it, so no two folders are taken for one there.
bool sameIdentity(const FolderIdentity& a, const FolderIdentity& b) {
  return (a.indexHigh | a.indexLow) != 0 && a.volume == b.volume && a.indexHigh == b.indexHigh &&
         a.indexLow == b.indexLow;
}

// Reads the identity of the folder at path (NUL-terminated), following links and junctions
// to the folder they lead to; 0, or the error Windows gave. Only a handle opened with
// backup semantics can be a folder's.
DWORD readFolderIdentity(const wchar_t* path, FolderIdentity* identity) {
  HANDLE folder = CreateFileW(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return GetLastError();
  BY_HANDLE_FILE_INFORMATION facts;
  DWORD error = 0;
  if (!GetFileInformationByHandle(folder, &facts)) error = GetLastError() ? GetLastError() : ERROR_GEN_FAILURE;
  CloseHandle(folder);
  if (error) return error;
  *identity = FolderIdentity{facts.dwVolumeSerialNumber, facts.nFileIndexHigh, facts.nFileIndexLow};
  return 0;
}

// The identity of the folder of a row's file. The folder is opened with its trailing
// separator: "D:" alone would be the drive's current folder, not its root.
DWORD readRowFolderIdentity(const FileRow& row, FolderIdentity* identity) {
  wchar_t folder[ROW_PATH_UNITS + 1];
  const uint32_t units = folderUnits(row);
  wmemcpy(folder, row.path, units);
  folder[units] = L'\\';
  folder[units + 1] = 0;
  return readFolderIdentity(folder, identity);
}

bool sameFolderName(const FileRow& a, const FileRow& b) {
  return folderUnits(a) == folderUnits(b) && wmemcmp(a.path, b.path, folderUnits(a)) == 0;
}

// What stands in the way of the destination, with the row it concerns. Most chosen rows
// share their folder with the row before, so a folder is opened once for a run of them.
ChosenCheck destinationProblem(const uint64_t* numbers, uint64_t count, const wchar_t* destination) {
  const DWORD attributes = GetFileAttributesW(destination);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    return ChosenCheck{ChosenProblem::NotAFolder, numbers[0], 0};
  FolderIdentity target{};
  const DWORD targetError = readFolderIdentity(destination, &target);
  if (targetError)
    return ChosenCheck{isNotFound(targetError) ? ChosenProblem::NotAFolder : ChosenProblem::DestinationInaccessible,
                       numbers[0], 0};
  const uint32_t length = destinationUnits(destination);
  const FileRow* lastOpened = nullptr;
  bool lastIsTarget = false;
  for (uint64_t i = 0; i < count; i++) {
    const FileRow& row = todoRows[numbers[i]];
    if (namesOwnFolder(destination, row)) return ChosenCheck{ChosenProblem::OwnFolder, numbers[i], 0};
    if (length + 1 + row.nameLength > SHELL_PATH_UNITS) return ChosenCheck{ChosenProblem::TargetTooLong, numbers[i], 0};
    if (!lastOpened || !sameFolderName(*lastOpened, row)) {
      FolderIdentity folder{};
      const DWORD error = readRowFolderIdentity(row, &folder);
      // A folder that is gone leaves its file missing, which the look at the files says.
      if (error && !isNotFound(error)) return ChosenCheck{ChosenProblem::Inaccessible, numbers[i], error};
      lastOpened = &row;
      lastIsTarget = !error && sameIdentity(folder, target);
    }
    if (lastIsTarget) return ChosenCheck{ChosenProblem::OwnFolder, numbers[i], 0};
  }
  return ChosenCheck{ChosenProblem::None, 0, 0};
}

// Windows compares file names with its own case table, beyond the ASCII letters.
int compareNames(const FileRow& a, const FileRow& b) {
  return CompareStringOrdinal(fileNameOf(a), (int)a.nameLength, fileNameOf(b), (int)b.nameLength, /*bIgnoreCase=*/TRUE);
}

// The first row whose name another chosen row has too, as found in name order.
ChosenCheck findSameName(const uint64_t* numbers, uint64_t count) {
  if (count < 2) return ChosenCheck{ChosenProblem::None, 0, 0};
  uint64_t* order = (uint64_t*)memAlloc((size_t)count * sizeof(uint64_t));
  if (!order) return ChosenCheck{ChosenProblem::NoMemory, 0, 0};
  std::copy(numbers, numbers + count, order);
  std::sort(order, order + count,
            [](uint64_t a, uint64_t b) { return compareNames(todoRows[a], todoRows[b]) == CSTR_LESS_THAN; });
  ChosenCheck found{ChosenProblem::None, 0, 0};
  for (uint64_t i = 1; i < count; i++) {
    if (order[i] == order[i - 1] || compareNames(todoRows[order[i]], todoRows[order[i - 1]]) != CSTR_EQUAL) continue;
    found = ChosenCheck{ChosenProblem::SameName, order[i - 1], 0};
    break;
  }
  memFree(order);
  return found;
}

// What is at the row's path now, against what the row says was there; the error Windows
// gave goes to *error when the file cannot be read.
ChosenProblem diskProblem(const FileRow& row, ChosenUse use, uint32_t* error) {
  WIN32_FILE_ATTRIBUTE_DATA facts;
  BOOL found = GetFileAttributesExW(row.path, GetFileExInfoStandard, &facts);
  DWORD failure = found ? 0 : GetLastError();
#ifdef TAMLO_TEST_HOOKS
  if (testHooks.chosenAttributesError) {
    const uint32_t faked = testHooks.chosenAttributesError(row.path);
    if (faked) {
      found = FALSE;
      failure = faked;
    }
  }
#endif
  if (!found) {
    if (isNotFound(failure)) return ChosenProblem::Missing;
    *error = failure;
    return ChosenProblem::Inaccessible;
  }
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

// Nothing is at the path: Windows found neither it nor its folder.
bool isGone(const wchar_t* path) { return GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES && isNotFound(GetLastError()); }

uint64_t sizeOf(const WIN32_FILE_ATTRIBUTE_DATA& facts) { return ((uint64_t)facts.nFileSizeHigh << 32) | facts.nFileSizeLow; }

// Whether the disk shows the row's file gone as asked. A copy or a move over a file of the
// same name in the destination finds one there in any case, so the file there must have
// the size of the one that went; a link copied as the file it leads to has another size
// than the link, so the size of a link's copy is not compared.
bool wentAsAsked(const FileRow& row, ChosenUse use, const wchar_t* destination) {
  if (use != ChosenUse::Copy && !isGone(row.path)) return false;
  if (use == ChosenUse::Delete) return true;
  wchar_t target[ROW_PATH_UNITS];
  WIN32_FILE_ATTRIBUTE_DATA placed;
  if (!targetPath(destination, row, target, ROW_PATH_UNITS) ||
      !GetFileAttributesExW(target, GetFileExInfoStandard, &placed) || (placed.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  if (use == ChosenUse::Move) return sizeOf(placed) == row.size;
  WIN32_FILE_ATTRIBUTE_DATA source;
  if (!GetFileAttributesExW(row.path, GetFileExInfoStandard, &source)) return false;
  return (source.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || sizeOf(placed) == sizeOf(source);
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

const wchar_t* fileNameOf(const FileRow& row) { return row.path + (row.pathLength - row.nameLength); }

uint32_t destinationUnits(const wchar_t* destination) {
  uint32_t length = (uint32_t)wcslen(destination);
  while (length > 0 && isPathSeparator(destination[length - 1])) length--;
  return length;
}

// Windows compares names with its own case table, beyond the ASCII letters.
bool namesOwnFolder(const wchar_t* destination, const FileRow& row) {
  return CompareStringOrdinal(destination, (int)destinationUnits(destination), row.path, (int)folderUnits(row),
                              /*bIgnoreCase=*/TRUE) == CSTR_EQUAL;
}

uint32_t targetPath(const wchar_t* destination, const FileRow& row, wchar_t* path, uint32_t capacity) {
  const uint32_t units = destinationUnits(destination);
  const uint32_t length = units + 1 + row.nameLength;
  if (length >= capacity) return 0;
  wmemcpy(path, destination, units);
  path[units] = L'\\';
  wmemcpy(path + units + 1, fileNameOf(row), row.nameLength);
  path[length] = 0;
  return length;
}

uint64_t sortOutWhatWent(uint64_t* numbers, uint64_t count, ChosenUse use, const wchar_t* destination,
                         uint64_t* firstStaying) {
  uint64_t went = 0;
  bool stayingSeen = false;
  for (uint64_t i = 0; i < count; i++) {
    if (!wentAsAsked(todoRows[numbers[i]], use, destination)) {
      if (!stayingSeen) *firstStaying = numbers[i];
      stayingSeen = true;
      continue;
    }
    std::swap(numbers[went], numbers[i]);
    went++;
  }
  return went;
}

ChosenCheck checkChosenRows(const uint64_t* numbers, uint64_t count, ChosenUse use, const wchar_t* destination) {
  for (uint64_t i = 0; i < count; i++) {
    const FileRow& row = todoRows[numbers[i]];
    if (!isUsablePath(row.path, row.pathLength)) return ChosenCheck{ChosenProblem::Unusable, numbers[i], 0};
    if (row.pathLength > SHELL_PATH_UNITS) return ChosenCheck{ChosenProblem::TooLong, numbers[i], 0};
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
    uint32_t error = 0;
    const ChosenProblem problem = diskProblem(todoRows[numbers[i]], use, &error);
    if (problem != ChosenProblem::None) return ChosenCheck{problem, numbers[i], error};
  }
  return ChosenCheck{ChosenProblem::None, 0, 0};
}
