#pragma once
// What the stress run asks of the program and what it expects back: the queries, scan
// roots and bounds it draws from, and the rules by which a file answers a search or a
// scan, written from what the user asked for, never from the program's own code.
#include <windows.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "index/index_store.h"
#include "tests/support/match_oracle.h"

namespace stress {

// A pass finds at most 500,000 files.
constexpr size_t RESULT_CAP = 500000;

enum UnitItem { UNIT_B = 0, UNIT_KB = 1, UNIT_MB = 2, UNIT_GB = 3 };
enum ModeItem { MODE_QUICK = 0, MODE_RECURSIVE = 1 };

// What is typed into the search box. A query finds from none to all of D:'s files; an
// empty one clears the results.
extern const wchar_t* const QUERIES[];
extern const size_t QUERY_COUNT;

struct ScanRoot {
  const wchar_t* typed;
  const wchar_t* root;  // as the scan keeps it: trailing separators removed
};
extern const ScanRoot SCAN_ROOTS[];
extern const size_t SCAN_ROOT_COUNT;
// The roots that hold files come first.
extern const size_t SCAN_ROOTS_WITH_FILES;

struct ScanBounds {
  const wchar_t* minText;
  const wchar_t* maxText;
  int unit;
  uint64_t minBytes;  // 0: no lower bound
  uint64_t maxBytes;  // 0: no upper bound
};
extern const ScanBounds SCAN_BOUNDS[];
extern const size_t SCAN_BOUNDS_COUNT;
// The bounds that files of D: lie within come first.
extern const size_t SCAN_BOUNDS_OVER_D;

// What the closing round scans and searches for: D:\project-003, with no bounds, and
// "source-file-0001", which finds ten files there.
constexpr int CLOSING_SCAN_ROOT = 2;
constexpr int CLOSING_SCAN_BOUNDS = 0;
constexpr int CLOSING_QUERY = 0;

std::string pathOf(const FileRow& row);

// What the driver has typed into the search box and which drive boxes it has ticked.
struct UserInput {
  std::wstring boxText;
  bool ticked[26] = {};
};

// A search as the user asked for it: the text of the box, folded and cut as a query is,
// and the drives ticked at the moment.
using ExpectedQuery = OracleQuery;

ExpectedQuery expectedQuery(const UserInput& input);

// The last scan that started, as its form was filled.
struct StartedScan {
  const ScanRoot* root = nullptr;
  int mode = MODE_RECURSIVE;
  const ScanBounds* bounds = nullptr;
};

// Whether a row can come from the scan: a file under its root (in quick mode directly in
// it), or the root itself, within the bounds.
bool belongsToScan(const FileRow& row, const StartedScan& scan);

// A file as the test's own listing of a drive found it.
struct DiskFile {
  std::wstring path;
  uint64_t size;
};
// Every file a walk of the drive ("D:") records, in the order of a walk: each folder's
// items in listing order, a subfolder walked where it is listed; "." and "..", names that
// hold a separator or end in a dot or a blank, reparse points and paths beyond 518 units
// are passed by. Nothing in the run changes the drives, so it is read once.
std::vector<DiskFile> listDrive(const wchar_t* drive);

// The paths (with their sizes) a scan from disk must find, in order, given the listings
// of the drives: the root spelled as the scan keeps it, then the rest of each path.
std::vector<DiskFile> diskAnswer(const std::vector<DiskFile>& listing, const StartedScan& scan);

}  // namespace stress
