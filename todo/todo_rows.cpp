// The to-do rows and the lookup that keeps the duplicate check from comparing a new row
// with every row listed.
#include <string.h>
#include <wchar.h>

#include "todo/todo_rows.h"

#include "app/locks.h"
#include "app/memory.h"

FileRow* todoRows;
uint64_t todoCount;
uint64_t todoCapacity;

namespace {

// Largest row count whose byte size still fits in a size_t.
constexpr uint64_t MAX_TODO_ROWS = SIZE_MAX / sizeof(FileRow);

// One slot of the lookup: the row number plus one (0 marks a free slot) and the hash of
// the row's path, which settles most mismatches without touching the row.
struct TodoSlot {
  uint32_t rowPlusOne;
  uint32_t hash;
};

// Open addressing over twice todoCapacity slots (a power of two), so probes stay short.
// It holds exactly rows 0 .. todoCount - 1. Null when its last allocation failed: the
// check then compares with every row until the next growth allocates it again. Row
// numbers fit in 32 bits, since four billion rows would need terabytes. UI thread only.
TodoSlot* lookupSlots;
uint64_t lookupMask;  // slot count - 1

uint32_t pathHash(const wchar_t* path, uint32_t length) {
  uint32_t hash = 2166136261u;  // FNV-1a, one step per UTF-16 unit
  for (uint32_t i = 0; i < length; i++) {
    hash ^= (uint16_t)path[i];
    hash *= 16777619u;
  }
  return hash;
}

bool samePath(const FileRow& listed, const FileRow& row) {
  return listed.pathLength == row.pathLength &&
         wmemcmp(listed.path, row.path, row.pathLength) == 0;
}

void insertSlot(uint64_t rowNumber, uint32_t hash) {
  uint64_t slot = hash & lookupMask;
  while (lookupSlots[slot].rowPlusOne) slot = (slot + 1) & lookupMask;
  lookupSlots[slot] = TodoSlot{(uint32_t)(rowNumber + 1), hash};
}

void refillLookup() {
  memset(lookupSlots, 0, (size_t)(lookupMask + 1) * sizeof(TodoSlot));
  for (uint64_t i = 0; i < todoCount; i++)
    insertSlot(i, pathHash(todoRows[i].path, todoRows[i].pathLength));
}

// Replaces the lookup with one sized for rowCapacity rows, or drops it when that cannot
// be allocated: the old one would be too small for the grown array.
void resizeLookup(uint64_t rowCapacity) {
  TodoSlot* fresh = (TodoSlot*)memAlloc((size_t)(2 * rowCapacity) * sizeof(TodoSlot));
  memFree(lookupSlots);
  lookupSlots = fresh;
  if (!fresh) return;
  lookupMask = 2 * rowCapacity - 1;
  refillLookup();
}

bool isListed(const FileRow& row, uint32_t hash) {
  if (todoCount == 0) return false;
  if (!lookupSlots) {
    for (uint64_t i = 0; i < todoCount; i++)
      if (samePath(todoRows[i], row)) return true;
    return false;
  }
  for (uint64_t slot = hash & lookupMask; lookupSlots[slot].rowPlusOne;
       slot = (slot + 1) & lookupMask) {
    const TodoSlot& entry = lookupSlots[slot];
    if (entry.hash == hash && samePath(todoRows[entry.rowPlusOne - 1], row)) return true;
  }
  return false;
}

// A row's path goes to the shell as one string of a NUL-separated list: a NUL inside it
// would cut it into two paths, the first of them a folder the user never chose, and an
// empty path would end the list early.
bool fitsThePathList(const FileRow& row) {
  return row.pathLength > 0 && row.pathLength < (uint32_t)ROW_PATH_UNITS &&
         !wmemchr(row.path, 0, row.pathLength);
}

// Moves the rows into a block of the next capacity and sizes the lookup for it, with
// indexLock free while the rows are copied: at half a million rows that copy alone would
// keep every worker waiting for a fraction of a second. The UI thread is the one writer,
// so the rows hold still while it copies; a fetch sees the old block or the new one, whole.
bool growTodoRows() {
  const uint64_t capacity = grownCapacity(todoCapacity, todoCount + 1, FIRST_TODO_CAPACITY, MAX_TODO_ROWS);
  if (!capacity || !moveArray(todoRows, todoCapacity, todoCount, capacity)) return false;
  resizeLookup(capacity);
  return true;
}

}  // namespace

int addTodoRow(const FileRow& row) {
  if (!fitsThePathList(row)) return 0;
  const uint32_t hash = pathHash(row.path, row.pathLength);
  if (isListed(row, hash)) return 0;
  if (todoCount == todoCapacity && !growTodoRows()) return 0;
  // Written behind the count, where no fetch looks, and then counted under the lock.
  FileRow& added = todoRows[todoCount];
  added = row;
  added.path[row.pathLength] = 0;
  if (lookupSlots) insertSlot(todoCount, hash);
  lockIndex();
  todoCount++;
  unlockIndex();
  return 1;
}

void clearTodoRows() {
  lockIndex();
  todoCount = 0;
  unlockIndex();
  if (lookupSlots) refillLookup();
}

void compactTodoRows(const uint8_t* removed) {
  lockIndex();
  uint64_t kept = 0;
  for (uint64_t i = 0; i < todoCount; i++) {
    if (removed[i]) continue;
    if (kept != i) todoRows[kept] = todoRows[i];
    kept++;
  }
  todoCount = kept;
  unlockIndex();
  if (lookupSlots) refillLookup();
}

wchar_t* buildPathList(const uint64_t* numbers, uint64_t count) {
  uint64_t units = 1;  // the NUL that ends the list
  for (uint64_t i = 0; i < count; i++)
    if (numbers[i] < todoCount) units += todoRows[numbers[i]].pathLength + 1;
  // Zeroed, so every path is followed by its NUL and the last unit ends the list.
  wchar_t* list = (wchar_t*)memAllocZeroed((size_t)units * sizeof(wchar_t));
  if (!list) return nullptr;
  wchar_t* next = list;
  for (uint64_t i = 0; i < count; i++) {
    if (numbers[i] >= todoCount) continue;
    const FileRow& row = todoRows[numbers[i]];
    wmemcpy(next, row.path, row.pathLength);
    next += row.pathLength + 1;
  }
  return list;
}

void resetTodoState() {
  todoRows = nullptr;
  todoCount = todoCapacity = 0;
  lookupSlots = nullptr;
  lookupMask = 0;
}

void releaseTodoRows() {
  memFree(todoRows);
  memFree(lookupSlots);
  resetTodoState();
}
