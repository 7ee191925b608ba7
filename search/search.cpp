#include "search/search.h"

#include <commctrl.h>
#include <string.h>

#include "app/controls.h"
#include "app/ids.h"
#include "app/locks.h"
#include "app/memory.h"
#include "app/shared_state.h"
#include "app/status_line.h"
#include "drives/drive_selection.h"
#include "index/ascii_fold.h"
#include "lists/file_list.h"
#include "lists/format.h"

namespace {

constexpr int MAX_QUERY_UNITS = QUERY_UNITS - 1;
constexpr int RESULT_STATUS_UNITS = 220;
const wchar_t* const NO_RESULTS_TEXT = L"文件搜索: 0 个结果";

void setListCount(uint64_t rows, BOOL erase) {
  HWND list = controlById(ID_SEARCH_LIST);
  if (!list) return;
  SendMessageW(list, LVM_SETITEMCOUNT, (WPARAM)rows, LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
  InvalidateRect(list, nullptr, erase);
}

void showNoResults(const wchar_t* status) {
  emptySearchResults();
  setStatus(status);
}

uint64_t activeKeyCount() {
  lockIndex();
  const uint64_t keys = activeStore ? activeStore->keyCount : 0;
  unlockIndex();
  return keys;
}

// Into a zeroed query: the text (at most 259 units) folded, the mode and the ticked
// drives; the generations are stamped when the query is stored.
void prepareQuery(const wchar_t* text, SearchQuery* query) {
  int length = 0;
  for (; length < MAX_QUERY_UNITS && text[length]; length++) {
    const wchar_t unit = text[length];
    if (isPathSeparator(unit)) query->pathMode = 1;
    query->queryText[length] = foldAsciiUnit(unit);
  }
  query->queryText[length] = 0;
  query->queryLength = length;
  for (int n = 0; n < driveTable.driveCount && n < MAX_DRIVES; n++) {
    if (!isDriveChecked(n)) continue;
    wchar_t letter = driveTable.drives[n].letter;
    if (letter >= L'a' && letter <= L'z') letter = (wchar_t)(letter - 32);
    if (letter < L'A' || letter > L'Z') continue;
    query->driveMask[letter - L'A'] = 1;
    query->driveFilter = 1;
  }
}

}  // namespace

void emptySearchResults() {
  InterlockedIncrement(&searchGeneration);
  lockIndex();
  resultCount = 0;
  unlockIndex();
  if (searchMarks && searchMarksSize) memset(searchMarks, 0, (size_t)searchMarksSize);
  setListCount(0, /*erase=*/TRUE);
}

void createSearchPage(HWND window, HINSTANCE instance) {
  createPageControls(window, instance, PAGE_SEARCH);
  if (HWND list = controlById(ID_SEARCH_LIST)) initFileList(list);
  // Room for the largest result set, so installing results never allocates; without it
  // the array grows when results arrive.
  resultEntries = (uint32_t*)memAlloc(RESULT_CAPACITY_AT_START * sizeof(uint32_t));
  resultCapacity = resultEntries ? RESULT_CAPACITY_AT_START : 0;
}

void requestSearch(const wchar_t* text) {
  if (!text[0]) {
    showNoResults(NO_RESULTS_TEXT);
    return;
  }
  // While a build runs the query goes ahead, even on a store that is still empty.
  if (activeKeyCount() == 0 && indexBusy == 0) {
    showNoResults(L"尚无索引");
    return;
  }
  // The check boxes are asked before queryLock is taken, so the worker never waits on them.
  SearchQuery query{};
  prepareQuery(text, &query);
  lockQuery();
  query.queryIndexGeneration = indexGeneration;
  query.queryGeneration = InterlockedIncrement(&searchGeneration);
  searchQuery = query;
  unlockQuery();
  SetEvent(searchEvent);
  setStatus(L"正在搜索...");
}

void searchFromBox(EmptyBox empty) {
  wchar_t text[SEARCH_BOX_UNITS] = L"";
  if (HWND box = controlById(ID_SEARCH_BOX)) GetWindowTextW(box, text, SEARCH_BOX_UNITS);
  if (!text[0] && empty == EmptyBox::Ignored) return;
  requestSearch(text);
}

void onSearchCommand(int id) {
  if (id == ID_SEARCH_BUTTON) {
    searchFromBox(EmptyBox::Clears);
    return;
  }
  if (id != ID_SEARCH_CLEAR) return;
  InterlockedIncrement(&searchGeneration);
  if (HWND box = controlById(ID_SEARCH_BOX)) SetWindowTextW(box, L"");
  showNoResults(NO_RESULTS_TEXT);
}

void onSearchResults(SearchResultBatch* batch) {
  if (!batch) return;
  lockIndex();
  // Replaced, cleared, or made stale by an index swap.
  if (batch->matchGeneration != searchGeneration) {
    unlockIndex();
    keepSpareMatches(batch);
    return;
  }
  uint64_t rows = batch->matchCount;
  if (resultCapacity < rows) {
    if (uint32_t* grown = (uint32_t*)memRealloc(resultEntries, (size_t)(rows * sizeof(uint32_t)))) {
      resultEntries = grown;
      resultCapacity = rows;
    } else {
      rows = 0;
    }
  }
  if (rows) memcpy(resultEntries, batch->matchEntries, (size_t)(rows * sizeof(uint32_t)));
  resultCount = rows;
  unlockIndex();

  if (rows) resetRowMarks(searchMarks, searchMarksSize, rows);
  setListCount(rows, /*erase=*/FALSE);
  showReplacedRows(ID_SEARCH_LIST);
  const uint64_t indexed = activeKeyCount();
  wchar_t text[RESULT_STATUS_UNITS];
  formatWide(text, RESULT_STATUS_UNITS,
             indexBusy ? L"文件搜索: %llu 个结果（耗时 %u ms，索引构建中 %llu 条）"
                       : L"文件搜索: %llu 个结果（耗时 %u ms，索引共 %llu 条）",
             (unsigned long long)rows, batch->elapsedMs, (unsigned long long)indexed);
  setStatus(text);
  keepSpareMatches(batch);
}
