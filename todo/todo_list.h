#pragma once
// The to-do list: marked files gathered for one batch operation. todoRows, todoCount and
// todoCapacity live in app/shared_state.h; everything here runs on the UI thread.
#include <windows.h>
#include <stdint.h>

#include "index/index_store.h"

// First capacity of todoRows; each growth then doubles it.
constexpr uint64_t FIRST_TODO_CAPACITY = 256;

// Creates the to-do page's controls, gives list 320 its columns and check boxes and
// fills it from todoRows. Window creation only.
void createTodoPage(HWND window, HINSTANCE instance);
// Refills list 320 and the count label from todoRows; every tick and the selection go.
void rebuildTodoView();

// Appends a copy of row unless a row with the same path (same length, same units, case
// counting) is listed already; 1 when appended, 0 when listed, when todoRows cannot grow
// or when the path cannot go to the shell as it is (empty, 520 units or more, or holding
// a NUL). The caller holds indexLock, under which row fetches read todoRows.
int addTodoRow(const FileRow& row);
// Empties the list, keeping its memory; the view is not touched.
void clearTodoRows();
// Deletes the rows whose numbers are given (numbers at or beyond todoCount are ignored),
// keeps the others in order and rebuilds the view. False, with nothing removed and the
// view as it was, when there is nothing to do or its bookkeeping cannot be allocated.
bool removeTodoRows(const uint64_t* numbers, uint64_t count);
// The paths of the given rows, each with its NUL, and one more NUL ending the list: the
// source list SHFileOperationW takes. Numbers at or beyond todoCount are skipped. Null
// when it cannot be allocated; the caller frees it.
wchar_t* buildPathList(const uint64_t* numbers, uint64_t count);
// Frees the duplicate lookup at exit.
void releaseTodoLookup();

// Command 262: adds the marked rows of the search list.
void markSearchResults();
// Command 313: adds the marked rows of the scan list.
void markScanResults();
// The row numbers a to-do command acts on: the ticked items of list 320, or the selected
// ones when none is ticked. On success the caller frees *numbers; on failure it is null
// and *count 0.
bool collectTodoTargets(uint64_t** numbers, uint64_t* count);

// WM_COMMAND 262, 313 (mark into the list), 324, 325, 326.
void onTodoCommand(int id);
// WM_COMMAND 321 (copy), 322 (move), 323 (delete).
void onBatchCommand(int id);
