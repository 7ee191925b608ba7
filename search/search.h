#pragma once
// The search page: turning the search box into a query, and installing the results.
#include <windows.h>

#include "search/search_query.h"

constexpr int SEARCH_BOX_UNITS = 520;

// Creates the search page's controls, gives the result list its columns and allocates
// the result buffer. Window creation only.
void createSearchPage(HWND window, HINSTANCE instance);

// Supersedes any running or queued pass and empties the results, their marks and the
// list; the status line stays as it is.
void emptySearchResults();

// Prepares the query from the search box text and wakes the worker. UI thread only.
void requestSearch(const wchar_t* text);

// What searchFromBox does with an empty box: clear the results as requestSearch does, or
// leave the list and the status line as they are.
enum class EmptyBox { Clears, Ignored };
// Reads the search box (at most 519 units) and passes its text to requestSearch; used by
// the debounce timer, the search button, a drive change and the index completion.
void searchFromBox(EmptyBox empty);
// WM_COMMAND ID_SEARCH_BUTTON and ID_SEARCH_CLEAR.
void onSearchCommand(int id);
// WM_APP_SEARCH_RESULTS: installs or drops the batch, and frees it.
void onSearchResults(SearchResultBatch* batch);
