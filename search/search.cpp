#include "search/search.h"

void requestSearch(const wchar_t*) {}

void onSearchCommand(int) {}

void onSearchResults(SearchResultBatch* batch) { freeSearchResultBatch(batch); }
