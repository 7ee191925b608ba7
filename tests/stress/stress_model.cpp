/*
 * Holds the inputs that the stress run draws from and works out the right answers without the
 * program's index. The tables pair what is typed with the root or byte bounds it stands for.
 * listDrive() reads a drive from disk, and diskAnswer() filters that listing through
 * belongsToScan(), the rule for a single row, keeping the listing's order.
 */
#include "tests/stress/stress_model.h"

#include <wchar.h>

#include <functional>

#include "tests/support/wide_text.h"

namespace stress {

// The closing round takes its query by position, CLOSING_QUERY, so the first entry must stay
// first.
const wchar_t* const QUERIES[] = {
    L"source-file-0001", L"source-file-1", L"file-4", L"42", L"-00", L".cpp", L"SOURCE", L"src",
    L"module-1", L"project-007\\module-1", L"PROJECT-003\\", L"module-2\\src\\", L"src\\source-file-000",
    L"d:\\project-01", L"/src/", L"e:\\", L"\\kb\\k-0", L"k-", L"s-1", L".bin", L"dup", L"Dup.txt",
    L"报告", L"level-07\\", L"huge", L"zzz-nothing", L"file 1", L"*.cpp", L"",
};
const size_t QUERY_COUNT = ARRAYSIZE(QUERIES);

const ScanRoot SCAN_ROOTS[] = {
    {L"D:\\", L"D:"},
    {L"D:", L"D:"},
    {L"D:\\project-003", L"D:\\project-003"},
    {L"d:\\project-011\\module-07", L"d:\\project-011\\module-07"},
    {L"D:/project-002/", L"D:/project-002"},
    {L"D:\\project-019\\module-49\\src\\", L"D:\\project-019\\module-49\\src"},
    {L"E:\\", L"E:"},
    {L"E:\\small", L"E:\\small"},
    {L"e:\\kb", L"e:\\kb"},
    {L"E:\\mb\\", L"E:\\mb"},
    {L"E:\\deep", L"E:\\deep"},
    {L"E:\\中文", L"E:\\中文"},
    {L"E:\\case", L"E:\\case"},
    // Each a prefix of a sibling's name, D:\database and E:\database.
    {L"D:\\data", L"D:\\data"},
    {L"E:\\data\\", L"E:\\data"},
    // Roots that hold nothing.
    {L"D:\\project-999", L"D:\\project-999"},
    {L"E:\\nothing-here", L"E:\\nothing-here"},
};
const size_t SCAN_ROOT_COUNT = ARRAYSIZE(SCAN_ROOTS);
// The 2 counts the roots at the end that hold nothing; a root added there must raise it, and one
// with files belongs before them.
const size_t SCAN_ROOTS_WITH_FILES = SCAN_ROOT_COUNT - 2;

// The byte columns are the texts times the unit: "10" in KB is 10240. Both an empty text and "0"
// give 0, no bound, and 5 to 3 KB is crossed, so no size fits it.
const ScanBounds SCAN_BOUNDS[] = {
    {L"", L"", UNIT_MB, 0, 0},
    {L"1", L"2", UNIT_MB, 1048576, 2097152},
    {L"10", L"", UNIT_KB, 10240, 0},
    {L"", L"1", UNIT_KB, 0, 1024},
    {L"0", L"0", UNIT_B, 0, 0},
    {L"100", L"4000", UNIT_B, 100, 4000},
    // Bounds that sit on sizes D: holds (multiples of 512 bytes) and E: holds (kb\k-NN.dat
    // at NN KB, small\s-NNN.bin at 41 NNN bytes).
    {L"1", L"10", UNIT_KB, 1024, 10240},
    {L"512", L"512", UNIT_B, 512, 512},
    {L"25", L"", UNIT_KB, 25600, 0},
    {L"41", L"82", UNIT_B, 41, 82},
    {L"", L"49664", UNIT_B, 0, 49664},
    // Bounds that only E:\mb and E:\gb reach, and none.
    {L"1048576", L"1048577", UNIT_B, 1048576, 1048577},
    {L"1", L"", UNIT_GB, 1073741824, 0},
    {L"5", L"3", UNIT_KB, 5120, 3072},
};
const size_t SCAN_BOUNDS_COUNT = ARRAYSIZE(SCAN_BOUNDS);
const size_t SCAN_BOUNDS_OVER_D = SCAN_BOUNDS_COUNT - 3;

namespace {

// Path units compared as the scan compares a root: ASCII letters folded, either slash.
wchar_t foldPathUnit(wchar_t unit) { return unit == L'/' ? L'\\' : foldAscii(unit); }

}  // namespace

std::string pathOf(const FileRow& row) { return narrow(std::wstring(row.path, row.pathLength)); }

ExpectedQuery expectedQuery(const UserInput& input) { return oracleQuery(input.boxText, input.ticked); }

bool belongsToScan(const FileRow& row, const StartedScan& scan) {
  const uint32_t length = (uint32_t)wcslen(scan.root->root);
  if (row.pathLength < length) return false;
  for (uint32_t i = 0; i < length; i++)
    if (foldPathUnit(row.path[i]) != foldPathUnit(scan.root->root[i])) return false;
  // Under D:\data, the path D:\database\x has 'b' where a separator must follow, so it is refused.
  // Quick mode also refuses a second separator further on. A path as long as the root is the root
  // itself and passes in either mode.
  if (row.pathLength > length) {
    if (row.path[length] != L'\\') return false;
    if (scan.mode == MODE_QUICK && wmemchr(row.path + length + 1, L'\\', row.pathLength - length - 1)) return false;
  }
  // Both bounds are inclusive: 512 to 512 takes files of exactly 512 bytes.
  return row.size >= scan.bounds->minBytes && (scan.bounds->maxBytes == 0 || row.size <= scan.bounds->maxBytes);
}

std::vector<DiskFile> listDrive(const wchar_t* drive) {
  std::vector<DiskFile> files;
  const std::function<void(const std::wstring&)> walk = [&](const std::wstring& folder) {
    WIN32_FIND_DATAW data;
    HANDLE listing = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                      nullptr, FIND_FIRST_EX_LARGE_FETCH);
    // A folder that cannot be listed adds nothing, and the walk goes on with its siblings.
    if (listing == INVALID_HANDLE_VALUE) return;
    do {
      const std::wstring name = data.cFileName;
      if (name == L"." || name == L".." || name.empty() || name.find_first_of(L"\\/") != std::wstring::npos ||
          name.back() == L'.' || name.back() == L' ' || folder.size() + 1 + name.size() > 518)
        continue;
      const std::wstring path = folder + L"\\" + name;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        // Folders that are reparse points are not entered, as a junction may lead back to a folder
        // above and the walk would circle.
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) walk(path);
      } else {
        files.push_back(DiskFile{path, ((uint64_t)data.nFileSizeHigh << 32) | data.nFileSizeLow});
      }
    } while (FindNextFileW(listing, &data));
    FindClose(listing);
  };
  walk(drive);
  return files;
}

std::vector<DiskFile> diskAnswer(const std::vector<DiskFile>& listing, const StartedScan& scan) {
  // The scan takes its root as Windows reads it, a full path: "D:" is the drive's root
  // and '/' becomes '\'. Without the separators it ends in, it begins the rows' paths.
  std::wstring root = scan.root->root;
  // Windows reads a bare "D:" as the current folder of that drive, not its root, so the separator
  // is added first.
  if (root.size() == 2) root += L'\\';
  wchar_t full[ROW_PATH_UNITS];
  const DWORD units = GetFullPathNameW(root.c_str(), ROW_PATH_UNITS, full, nullptr);
  // GetFullPathNameW returns 0 on failure and the size it needs when the buffer is too short;
  // either way root stays within what was written, or empty.
  root.assign(full, units < ROW_PATH_UNITS ? units : 0);
  while (!root.empty() && (root.back() == L'\\' || root.back() == L'/')) root.pop_back();
  std::vector<DiskFile> found;
  for (const DiskFile& file : listing) {
    FileRow row{};
    if (file.path.size() >= ROW_PATH_UNITS) continue;
    wmemcpy(row.path, file.path.c_str(), file.path.size());
    row.pathLength = (uint32_t)file.path.size();
    row.size = file.size;
    if (!belongsToScan(row, scan)) continue;
    // Takes the root's spelling from the scan and the rest from the disk: for e:\kb, the listed
    // E:\kb\k-01.dat becomes e:\kb\k-01.dat.
    found.push_back(DiskFile{root + file.path.substr(root.size()), file.size});
  }
  return found;
}

}  // namespace stress
