#include "search/search.h"

#include "app/controls.h"
#include "app/memory.h"
#include "app/shared_state.h"
#include "lists/file_list.h"

void createSearchPage(HWND window, HINSTANCE instance) {
  createPageControls(window, instance, PAGE_SEARCH);
  if (HWND list = pageControls[SLOT_SEARCH_LIST]) initFileList(list);
  // Room for the largest result set, so installing results never allocates; without it
  // the array grows when results arrive.
  resultEntries = (uint32_t*)memAlloc(RESULT_CAPACITY_AT_START * sizeof(uint32_t));
  resultCapacity = resultEntries ? RESULT_CAPACITY_AT_START : 0;
}

void requestSearch(const wchar_t*) {}

void searchFromBox(EmptyBox empty) {
  wchar_t text[SEARCH_BOX_UNITS] = L"";
  if (HWND box = pageControls[SLOT_SEARCH_BOX]) GetWindowTextW(box, text, SEARCH_BOX_UNITS);
  if (!text[0] && empty == EmptyBox::Ignored) return;
  requestSearch(text);
}

void onSearchCommand(int) {}

void onSearchResults(SearchResultBatch* batch) { freeSearchResultBatch(batch); }
