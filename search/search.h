#pragma once
// The search page: turning the search box into a query, and installing the results.
#include <windows.h>

#include "search/search_query.h"

constexpr int SEARCH_BOX_UNITS = 520;

// Prepares the query from the search box text and wakes the worker. UI thread only.
void requestSearch(const wchar_t* text);
// WM_COMMAND 251 (search) and 252 (clear).
void onSearchCommand(int id);
// WM_APP_SEARCH_RESULTS: installs or drops the batch, and frees it.
void onSearchResults(SearchResultBatch* batch);
// The worker: waits for queries until quitEvent is set.
unsigned __stdcall searchWorkerThread(void* unused);
