/*
 * Reads the running program's shared arrays, its list controls and the disk, and turns what it
 * finds into plain strings and vectors that a test can compare. The checks return the first broken
 * rule as text, and `programProblems` runs them for both stores and the three lists. Index, result
 * and scan data are read under `HeldIndexLock`, and the lock is released before a list control is
 * asked anything. The path getters copy text out, so a test can keep one run's paths and compare a
 * later run with them through `lostPart` or `isPrefixOf`. Other functions tick drives, start an
 * index build and pump messages until it is done.
 */
#include "tests/faults/program_state.h"

#include <commctrl.h>
#include <wchar.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <vector>

#include "app/controls.h"
#include "app/ids.h"
#include "app/shared_state.h"
#include "app/status_line.h"
#include "drives/drive_table.h"
#include "lists/file_list.h"
#include "scan/scan_rows.h"
#include "search/search_query.h"
#include "search/store_summary.h"
#include "tests/support/held_index_lock.h"
#include "tests/support/match_oracle.h"
#include "tests/support/shell_session.h"
#include "tests/support/wide_text.h"
#include "todo/todo_rows.h"

namespace {

// With 20000 files, batches 0 and 1 hold 8192 each and batch 2 the remaining 3616.
constexpr size_t BATCH_FILES = 8192;

// The -1 for a list that does not exist equals no row count, so comparing it with even an empty
// row set reports a difference.
LRESULT itemCount(int slot) {
  HWND list = pageControls[slot];
  return list ? SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) : -1;
}

// A row that every list can show: lengths inside the path, the path ended by its NUL.
bool isWhole(const FileRow& row) {
  // The length is bounded before it serves as an index into `path`. `wmemchr` then rejects a NUL
  // inside the text, which would make the row look shorter to code that stops at the first NUL.
  return row.pathLength > 0 && row.pathLength <= (uint32_t)MAX_PATH_UNITS && row.nameLength <= row.pathLength &&
         row.path[row.pathLength] == 0 && !wmemchr(row.path, 0, row.pathLength);
}

// The name is the tail of the path: for D:\tree\a00000, 14 units with a name of 6, it starts at
// unit 8. Call it only on a row that passed `isWhole`, since a name longer than its path would
// start before the buffer.
std::wstring nameOf(const FileRow& row) {
  return std::wstring(row.path + row.pathLength - row.nameLength, row.nameLength);
}

std::string problem(const char* what, uint64_t at) {
  std::ostringstream out;
  out << what << " (at " << at << ")";
  return out.str();
}

void readFolder(const std::wstring& folder, DiskSnapshot* files) {
  WIN32_FIND_DATAW data;
  HANDLE listing = FindFirstFileW((folder + L"\\*").c_str(), &data);
  if (listing == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = data.cFileName;
    // Following these two entries would recurse into the same folder or back up to its parent.
    // `continue` still evaluates the loop condition, so the listing moves on.
    if (name == L"." || name == L"..") continue;
    const std::wstring path = folder + L"\\" + name;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      readFolder(path, files);
      continue;
    }
    // The high half is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined.
    const uint64_t size = ((uint64_t)data.nFileSizeHigh << 32) | data.nFileSizeLow;
    const uint64_t written = ((uint64_t)data.ftLastWriteTime.dwHighDateTime << 32) | data.ftLastWriteTime.dwLowDateTime;
    (*files)[path] = {size, written};
  } while (FindNextFileW(listing, &data));
  FindClose(listing);
}

}  // namespace

std::wstring cellText(HWND list, int item, int column) {
  // Starts out empty, so a list that writes nothing yields an empty string.
  wchar_t text[ROW_PATH_UNITS] = L"";
  LVITEMW cell{};
  cell.iSubItem = column;
  cell.pszText = text;
  cell.cchTextMax = ROW_PATH_UNITS;
  SendMessageW(list, LVM_GETITEMTEXTW, item, (LPARAM)&cell);
  return text;
}

// The order of the checks matters: counts and pointers are proved first, then the offsets of each
// entry, and only then is any text read through them.
std::string storeProblems(const IndexStore& store) {
  HeldIndexLock hold;
  if (store.entryCount > store.entryCapacity) return "more entries than room";
  if (store.keyCount != store.entryCount) return "keyCount differs from entryCount";
  if (store.keyCount > store.keyCapacity) return "more keys than room";
  if (store.keyPoolUsed > store.keyPoolCapacity) return "key pool used beyond its room";
  if (store.pathPoolUsed > store.pathPoolCapacity) return "path pool used beyond its room";
  if (store.entryCount && (!store.entries || !store.keys || !store.keyPool || !store.pathPool))
    return "entries without their arrays";
  for (uint64_t k = 0; k < store.keyCount; k++) {
    const IndexKey& key = store.keys[k];
    const IndexEntry& entry = store.entries[k];
    if (key.entry != k) return problem("key names another entry", k);
    // Added in 64 bits, so that a large offset plus a length cannot wrap round and pass as inside
    // the pool.
    if ((uint64_t)key.keyOffset + key.keyLength > store.keyPoolUsed) return problem("key text outside the pool", k);
    if ((uint64_t)entry.pathOffset + entry.pathLength > store.pathPoolUsed)
      return problem("path outside the pool", k);
    // A name has to be shorter than its path, which guarantees the unit before it that `name[-1]`
    // reads below.
    if (entry.pathLength > MAX_PATH_UNITS || entry.nameLength == 0 || entry.nameLength >= entry.pathLength)
      return problem("lengths that do not fit", k);
    // Equal lengths let the loop below index key and name together. As the name is not empty,
    // neither is the key, so the last-unit subtraction for the end bits cannot go below zero.
    if (key.keyLength != entry.nameLength) return problem("key and name lengths differ", k);
    const wchar_t* path = store.pathPool + entry.pathOffset;
    const wchar_t* name = path + entry.pathLength - entry.nameLength;
    if (name[-1] != L'\\') return problem("name not after a separator", k);
    for (uint32_t i = 0; i < key.keyLength; i++)
      if (store.keyPool[key.keyOffset + i] != foldAscii(name[i])) return problem("key text is not the folded name", k);
    FileRow row;
    if (!entryToRow(&store, k, &row) || !isWhole(row)) return problem("entry does not expand", k);
  }
  // End bits, where the store still has them, mark the last unit of each name and no other.
  if (const uint64_t* ends = storeNameEnds(&store)) {
    // One bit per pool unit, rounded up to whole words: 130 units need 3 words.
    std::vector<uint64_t> expected((size_t)((store.keyPoolUsed + 63) / 64), 0);
    for (uint64_t k = 0; k < store.keyCount; k++) {
      // A key at offset 60 with length 10 ends at unit 69, which is bit 5 of word 1.
      const uint64_t last = (uint64_t)store.keys[k].keyOffset + store.keys[k].keyLength - 1;
      expected[(size_t)(last / 64)] |= 1ull << (last % 64);
    }
    // Whole words are compared, so a stray bit is found as well as a missing one, even past the
    // used units in the last word.
    for (size_t w = 0; w < expected.size(); w++)
      if (ends[w] != expected[w]) return problem("end bits that do not mark the names", w);
  }
  return "";
}

std::string searchResultProblems() {
  uint64_t rows;
  {
    HeldIndexLock hold;
    rows = resultCount;
    // Without a result buffer the only valid count is zero.
    if (resultEntries ? rows > resultCapacity : rows != 0) return "more results than room";
    for (uint64_t r = 0; r < rows; r++)
      if (!activeStore || resultEntries[r] >= activeStore->entryCount) return problem("result beyond the store", r);
  }
  if (itemCount(SLOT_SEARCH_LIST) != (LRESULT)rows) return "list 260 shows another count than resultCount";
  HWND list = pageControls[SLOT_SEARCH_LIST];
  for (uint64_t r = 0; r < rows; r++) {
    const FileRow* row = fetchRow(ID_SEARCH_LIST, (int64_t)r);
    if (!row || !isWhole(*row)) return problem("result row does not expand", r);
    const std::wstring name = nameOf(*row);
    if (cellText(list, (int)r, 1) != name) return problem("list 260 shows another name", r);
  }
  return "";
}

std::string scanRowProblems() {
  uint64_t rows;
  {
    HeldIndexLock hold;
    rows = scanRowCount;
    if (rows > scanRowCapacity || (rows && !scanRows)) return "more scan rows than room";
    for (uint64_t i = 0; i < rows; i++)
      if (!isWhole(scanRows[i])) return problem("scan row is not whole", i);
  }
  // While a scan refills the rows the list keeps its count, so items beyond the rows show nothing.
  const LRESULT items = itemCount(SLOT_SCAN_LIST);
  for (LRESULT i = 0; i < items; i++) {
    const FileRow* row = fetchRow(ID_SCAN_LIST, i);
    const bool shown = row != nullptr;
    // The condition picks the rule for the item. With 3 rows and 5 items, items 0 to 2 must fetch
    // whole rows and items 3 and 4 must fetch null.
    if ((uint64_t)i < rows ? !shown || !isWhole(*row) : shown) return problem("list 310 shows a wrong row", i);
  }
  return "";
}

std::string todoProblems() {
  if (todoCount > todoCapacity || (todoCount && !todoRows)) return "more to-do rows than room";
  std::set<std::wstring> seen;
  for (uint64_t i = 0; i < todoCount; i++) {
    if (!isWhole(todoRows[i])) return problem("to-do row is not whole", i);
    // `insert` reports false in `second` when the path is already in the set. The comparison is
    // exact, so paths that differ in case count as different.
    if (!seen.insert(std::wstring(todoRows[i].path, todoRows[i].pathLength)).second)
      return problem("a path is listed twice", i);
  }
  HWND list = pageControls[SLOT_TODO_LIST];
  if (itemCount(SLOT_TODO_LIST) != (LRESULT)todoCount) return "list 320 shows another count";
  for (uint64_t i = 0; i < todoCount; i++) {
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = (int)i;
    // The result of the message is tested too, because the zeroed `lParam` of a failed call would
    // pass for item 0.
    if (!SendMessageW(list, LVM_GETITEMW, 0, (LPARAM)&item) || item.lParam != (LPARAM)i)
      return problem("item does not carry its row number", i);
  }
  const std::wstring label = L"待办文件：共 " + std::to_wstring(todoCount) + L" 项";
  if (windowText(pageControls[SLOT_TODO_COUNT]) != label) return "the count label is out of date";
  return "";
}

// All five checks run while the array is built, but only the first problem in array order is
// returned, with its part in front, as in "store 1: keyCount differs from entryCount".
std::string programProblems() {
  const std::pair<const char*, std::string> parts[] = {
      {"store 0: ", storeProblems(indexStores[0])},
      {"store 1: ", storeProblems(indexStores[1])},
      {"search results: ", searchResultProblems()},
      {"scan rows: ", scanRowProblems()},
      {"to-do list: ", todoProblems()},
  };
  for (const auto& [part, found] : parts)
    if (!found.empty()) return part + found;
  return "";
}

std::vector<std::wstring> indexedPaths() {
  std::vector<std::wstring> paths;
  HeldIndexLock hold;
  for (uint64_t n = 0; activeStore && n < activeStore->entryCount; n++) {
    FileRow row;
    // An entry that does not expand still takes a place, so position n in the result stays entry
    // n.
    paths.push_back(entryToRow(activeStore, n, &row) ? std::wstring(row.path, row.pathLength) : L"<none>");
  }
  return paths;
}

std::vector<std::wstring> resultPaths() {
  std::vector<std::wstring> paths;
  HeldIndexLock hold;
  for (uint64_t r = 0; r < resultCount; r++) {
    FileRow row;
    paths.push_back(entryToRow(activeStore, resultEntries[r], &row) ? std::wstring(row.path, row.pathLength)
                                                                    : L"<none>");
  }
  return paths;
}

// The text is copied under the lock, so the returned paths stay as they were when a later scan
// refills the rows.
std::vector<std::wstring> scanPaths() {
  std::vector<std::wstring> paths;
  HeldIndexLock hold;
  for (uint64_t i = 0; i < scanRowCount; i++) paths.emplace_back(scanRows[i].path, scanRows[i].pathLength);
  return paths;
}

std::vector<std::wstring> todoRowPaths() {
  std::vector<std::wstring> paths;
  for (uint64_t i = 0; i < todoCount; i++) paths.emplace_back(todoRows[i].path, todoRows[i].pathLength);
  return paths;
}

std::string lostPart(const std::vector<std::wstring>& clean, const std::vector<std::wstring>& got) {
  if (got == clean) return "nothing lost";
  if (got.size() + 1 == clean.size()) {
    // Finds the first difference; from there on `got` must equal `clean` shifted by one. For clean
    // a, b, c and got a, c it stops at 1 and compares c with c. If the last file is missing, both
    // remaining ranges are empty and match.
    size_t first = 0;
    while (first < got.size() && got[first] == clean[first]) first++;
    if (std::equal(got.begin() + first, got.end(), clean.begin() + first + 1)) return "one file skipped";
    return "";
  }
  for (size_t start = 0; start < clean.size(); start += BATCH_FILES) {
    const size_t end = start + BATCH_FILES < clean.size() ? start + BATCH_FILES : clean.size();
    // Only a batch of exactly the missing size can be the lost one. The test also keeps the
    // comparisons below inside `got`, which then holds `start` files plus those after `end`. Of
    // 20000 files, losing batch 0 leaves 11808 and losing batch 2 leaves 16384.
    if (got.size() != clean.size() - (end - start)) continue;
    if (std::equal(clean.begin(), clean.begin() + start, got.begin()) &&
        std::equal(clean.begin() + end, clean.end(), got.begin() + start))
      return "batch " + std::to_string(start / BATCH_FILES) + " dropped";
  }
  return "";
}

bool isPrefixOf(const std::vector<std::wstring>& got, const std::vector<std::wstring>& clean) {
  // The size test must come first, since `std::equal` reads as many elements of `clean` as `got`
  // has. An empty `got` is a prefix of anything.
  return got.size() <= clean.size() && std::equal(got.begin(), got.end(), clean.begin());
}

uint64_t marksSet(const uint8_t* marks, uint64_t size, uint64_t rows) {
  uint64_t set = 0;
  // A null array counts as no marks, and `size` ends the loop when there are fewer mark bytes than
  // rows.
  for (uint64_t r = 0; marks && r < rows && r < size; r++) set += marks[r] != 0;
  return set;
}

void tickOnly(std::initializer_list<wchar_t> letters) {
  for (int n = 0; n < driveTable.driveCount; n++) {
    bool wanted = false;
    for (wchar_t letter : letters) wanted = wanted || driveTable.drives[n].letter == letter;
    // Drives that are not wanted are unticked explicitly, so ticks from an earlier step do not
    // survive. A letter without a drive in the table is ignored.
    SendMessageW(driveTable.drives[n].checkBox, BM_SETCHECK, wanted ? BST_CHECKED : BST_UNCHECKED, 0);
  }
}

// Only the head is compared, so whatever follows it in the status line may vary.
bool statusStartsWith(const wchar_t* head) { return wcsncmp(statusText, head, wcslen(head)) == 0; }

bool waitForIndexDone(HWND window) {
  const bool done = pumpUntil([] { return indexBusy == 0 && statusStartsWith(L"索引建立完成"); }, 60000);
  // Runs after a timeout as well as after a completion.
  KillTimer(window, TIMER_UPDATE_CHECK);
  return done;
}

bool buildIndex(HWND window) {
  const HANDLE before = indexThread;
  // The text of an earlier completion must not pass for this one's.
  setStatus(L"");
  pressButton(ID_REBUILD_INDEX);
  // An unchanged handle means the click started no build, and the call returns at once instead of
  // waiting out the minute.
  return indexThread != before && waitForIndexDone(window);
}

DiskSnapshot snapshotOf(const std::wstring& folder) {
  DiskSnapshot files;
  readFolder(folder, &files);
  return files;
}

std::string snapshotDifferences(const DiskSnapshot& before, const DiskSnapshot& after) {
  std::string out;
  for (const auto& [path, facts] : before) {
    auto found = after.find(path);
    if (found == after.end())
      out += "missing " + narrow(path) + "\n";
    else if (found->second != facts)
      out += "changed " + narrow(path) + "\n";
  }
  // The first pass can only see paths that existed before, so new ones need this second pass. A
  // renamed file therefore gives one "missing" and one "new" line.
  for (const auto& [path, facts] : after)
    if (!before.count(path)) out += "new " + narrow(path) + "\n";
  return out;
}
