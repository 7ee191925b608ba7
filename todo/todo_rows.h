#pragma once
// The to-do rows: todoRows, todoCount and todoCapacity (app/shared_state.h), with the
// lookup that keeps the duplicate check from comparing a new row with every row listed.
// Everything here runs on the UI thread; row fetches read the rows under indexLock.
#include <stdint.h>

#include "index/index_store.h"

// The to-do rows: written by the UI thread, read by row fetches under indexLock.
extern FileRow* todoRows;
extern uint64_t todoCount;
extern uint64_t todoCapacity;

// Puts the rows and their lookup back to their state before start-up, freeing nothing.
void resetTodoState();

// First capacity of todoRows; each growth then doubles it.
constexpr uint64_t FIRST_TODO_CAPACITY = 256;

// Appends a copy of row unless a row with the same path (same length, same units, case
// counting) is listed already; 1 when appended, 0 when listed, when todoRows cannot grow
// or when the path cannot go to the shell as it is (empty, 520 units or more, or holding
// a NUL). The caller need not hold indexLock: the rows grow with it free, and the lock is
// taken only to publish the new block and the new count to row fetches.
int addTodoRow(const FileRow& row);
// Empties the list, keeping its memory.
void clearTodoRows();
// Deletes the rows whose byte in removed (one per row, todoCount of them) is set and keeps
// the others in their order.
void compactTodoRows(const uint8_t* removed);
// The paths of the given rows, each with its NUL, and one more NUL ending the list: the
// source list SHFileOperationW takes. Numbers at or beyond todoCount are skipped. Null
// when it cannot be allocated; the caller frees it.
wchar_t* buildPathList(const uint64_t* numbers, uint64_t count);
// Frees the rows and their duplicate lookup. Nothing may read them any more.
void releaseTodoRows();
