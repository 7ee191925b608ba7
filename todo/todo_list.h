#pragma once
// The to-do page: the list ID_TODO_LIST showing todoRows, the commands that fill and
// prune it, and the batch operations. UI thread only; the rows are todo/todo_rows.h.
#include <windows.h>
#include <stdint.h>

#include "todo/todo_rows.h"

// Creates the to-do page's controls, gives the list its columns and check boxes and
// fills it from todoRows. Window creation only.
void createTodoPage(HWND window, HINSTANCE instance);
// Refills the list and the count label from todoRows; every tick and the selection go.
void rebuildTodoView();

// Deletes the rows whose numbers are given (numbers at or beyond todoCount are ignored),
// keeps the others in order, and takes their items out of the view, which then shows
// every row in the item of its number with no tick and no selection. False, with nothing
// removed and the view as it was, when there is nothing to do or its bookkeeping cannot
// be allocated.
bool removeTodoRows(const uint64_t* numbers, uint64_t count);

// ID_SEARCH_MARK: adds the marked rows of the search list.
void markSearchResults();
// ID_SCAN_MARK: adds the marked rows of the scan list.
void markScanResults();
// The row numbers a to-do command acts on: the ticked items of the list, or the selected
// ones when none is ticked. On success the caller frees *numbers; on failure it is null
// and *count 0.
bool collectTodoTargets(uint64_t** numbers, uint64_t* count);

// True from the first dialog of a copy, move or delete to its end, while every other
// to-do command and both mark buttons do nothing: the shell's progress window leaves the
// main window enabled, and a command run meanwhile would change the rows whose numbers
// the batch holds. UI thread only.
extern bool batchRunning;
// Back to no batch running, as before start-up.
void resetTodoListState();

// WM_COMMAND ID_SEARCH_MARK and ID_SCAN_MARK (mark into the list), ID_TODO_REMOVE,
// ID_TODO_EMPTY and ID_TODO_TOGGLE_ALL.
void onTodoCommand(int id);
