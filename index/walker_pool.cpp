#include "index/walker_pool.h"

#include <windows.h>
#include <string.h>

#include "app/memory.h"
#include "app/test_hooks.h"
#include "app/threads.h"
#include "drives/drive_table.h"
#include "index/directory_walker.h"
#include "index/index_store.h"

namespace {

constexpr uint32_t FIRST_ITEM_CAPACITY = 64;
constexpr uint32_t FIRST_NAME_UNITS = 2048;
constexpr uint32_t FIRST_PENDING_CAPACITY = 1024;
constexpr uint32_t LOOK_AHEAD_FOLDERS = 32;
// How long a waiting thread sleeps before it looks at the stop flag again: a stop raises
// the flag without waking anybody.
constexpr DWORD STOP_CHECK_MS = 20;
// Walker threads list with no recursion, so a small stack is enough.
constexpr unsigned WALKER_STACK_BYTES = 256 * 1024;

// Walker threads running, in any walk; interlocked. Raised before a thread is started and
// lowered as its last act, so it is 0 only once every walker of every walk has left.
volatile LONG liveWalkers;
// The budget the last walk on several threads took; interlocked.
volatile LONG64 lastBudget;

#ifdef TAMLO_TEST_HOOKS
volatile LONG64 mostHeld;               // interlocked
volatile LONG64 mostBeyondAwaited;      // interlocked
volatile LONG64 largestListing;         // interlocked

void raiseTo(volatile LONG64* most, uint64_t value) {
  for (LONG64 seen = *most; value > (uint64_t)seen; seen = *most)
    if (InterlockedCompareExchange64(most, (LONG64)value, seen) == seen) break;
}
#endif

struct WalkFolder;

// One item of a listing, in listing order: a file to stage, or a subfolder to walk.
struct ListedItem {
  WalkFolder* child;  // null for a file
  uint32_t nameOffset;
  uint32_t nameLength;
  uint64_t size;
  uint32_t attributes;
  FILETIME lastWriteTime;
  FILETIME creationTime;
};

enum class FolderState : uint8_t {
  Pending,  // queued, or given back to the queue, for a walker to list
  Listing,  // a walker lists it
  Listed,   // its items wait for the calling thread
  Alone,    // the pool could not list it for want of memory: the calling thread walks it itself
};

// A folder of the walk, from the moment its parent's listing found it until the calling
// thread has staged its files. Its place in the walk's order is the list of item numbers
// that lead to it from its root, the root's number first.
struct WalkFolder {
  WalkFolder* liveNext;  // every folder alive, for the clean-up after a stop
  WalkFolder* livePrev;
  uint32_t* positions;   // depth + 1 numbers
  uint32_t depth;
  wchar_t* path;
  int32_t pathLength;
  FolderState state;     // under the pool's lock
  ListedItem* items;
  uint32_t itemCount;
  wchar_t* names;
  // Bytes of its listing (its items, its names and the blocks of the subfolders it found)
  // counted in the pool's held bytes, until the calling thread takes the listing.
  uint64_t aheadBytes;
  // What a listing given up for the budget had reached: it is taken again only when that
  // fits, so that one large folder is not listed over and over in part.
  uint64_t neededBytes;
  // The walker listing it waits here for room in the budget, or for the calling thread to
  // await it, while waitingForRoom (under the pool's lock).
  CONDITION_VARIABLE room;
  bool waitingForRoom;
};

enum class PoolState : uint8_t {
  Walking,
  Stopped,   // a stop was seen: nobody lists or stages any more, whatever the flag says later
  Finished,  // the calling thread is done: the walkers leave
};

// Everything from `pending` on is guarded by `lock`.
struct WalkPool {
  SRWLOCK lock;
  CONDITION_VARIABLE workChanged;  // folders queued, an awaited folder, room in the budget: for the walkers
  CONDITION_VARIABLE listed;       // the awaited folder listed, or the walk stopped: for the calling thread
  WalkRules rules;
  MemHeap* heap;                   // every block of the walk, given back to the system when it ends
  uint64_t budget;
  WalkFolder** pending;  // folders found and not yet taken by a walker: a heap, earliest first
  uint32_t pendingCount;
  uint32_t pendingCapacity;
  WalkFolder* awaited;   // the folder the calling thread waits for, or null
  WalkFolder* live;
  // Bytes of the listings that wait ahead of the calling thread, those under way included:
  // their items, their names and the blocks of the subfolders they found, counted as they
  // grow and until the calling thread takes the listing. A listing grows within the budget
  // unless it is the awaited folder's, so this never passes the budget plus the awaited
  // folder's listing. Not counted: the blocks of folders found, from the moment their
  // parent's listing is taken until they are recorded; the queue; and the listings of the
  // folders the calling thread is in the middle of.
  uint64_t heldBytes;
  bool walkersWantRoom;  // a walker sleeps until held bytes are given back
  uint32_t idleWalkers;  // walkers asleep on workChanged
  // The folders whose walkers wait with a listing the budget stopped, to go on with it once
  // there is room or the calling thread awaits it; each is woken on its own.
  WalkFolder* roomWaiters[MAX_WALKER_THREADS];
  uint32_t roomWaiterCount;
  // One of them gave its listing up to list the awaited folder, which nobody else could:
  // the others wait on. Cleared once the awaited folder is taken or another is awaited.
  bool walkerComing;
  PoolState state;
};

// Whether folder a comes before folder b in the order of the single walk: depth first,
// a folder before what lies in it.
bool walksBefore(const WalkFolder* a, const WalkFolder* b) {
  const uint32_t shared = a->depth < b->depth ? a->depth : b->depth;
  for (uint32_t i = 0; i <= shared; i++)
    if (a->positions[i] != b->positions[i]) return a->positions[i] < b->positions[i];
  return a->depth < b->depth;
}

void siftUp(WalkPool* pool, uint32_t at) {
  WalkFolder** heap = pool->pending;
  while (at > 0) {
    const uint32_t parent = (at - 1) / 2;
    if (!walksBefore(heap[at], heap[parent])) break;
    WalkFolder* swapped = heap[at];
    heap[at] = heap[parent];
    heap[parent] = swapped;
    at = parent;
  }
}

// Takes the folder at place `at` out of the queue.
WalkFolder* removePending(WalkPool* pool, uint32_t at) {
  WalkFolder** heap = pool->pending;
  WalkFolder* removed = heap[at];
  heap[at] = heap[--pool->pendingCount];
  if (at == pool->pendingCount) return removed;
  siftUp(pool, at);
  for (;;) {
    uint32_t smallest = at;
    for (uint32_t child = 2 * at + 1; child <= 2 * at + 2 && child < pool->pendingCount; child++)
      if (walksBefore(heap[child], heap[smallest])) smallest = child;
    if (smallest == at) break;
    WalkFolder* swapped = heap[at];
    heap[at] = heap[smallest];
    heap[smallest] = swapped;
    at = smallest;
  }
  return removed;
}

// Whether a walker may list the queued folder now: the awaited folder always, another while
// what it needed last time fits beside what is held.
bool mayList(const WalkPool* pool, const WalkFolder* folder) {
  return folder == pool->awaited || pool->heldBytes + folder->neededBytes < pool->budget;
}

// Takes the earliest queued folder that a walker may list now out of the queue, or null
// when there is none; under the lock. The earliest of all is the head; when the budget
// holds it back (a large folder given back part-listed), the earliest that fits among the
// first LOOK_AHEAD_FOLDERS places of the queue is taken: the top of the heap holds the
// earliest folders, and a look that stays short keeps the lock short.
WalkFolder* takeListable(WalkPool* pool) {
  if (pool->pendingCount == 0) return nullptr;
  if (mayList(pool, pool->pending[0])) {
    if (pool->pending[0] == pool->awaited) pool->walkerComing = false;
    return removePending(pool, 0);
  }
  // The awaited folder, when queued, is the head: nothing else fits once the budget is full.
  if (pool->heldBytes >= pool->budget) return nullptr;
  uint32_t earliest = UINT32_MAX;
  for (uint32_t at = 1; at < pool->pendingCount && at < LOOK_AHEAD_FOLDERS; at++)
    if (mayList(pool, pool->pending[at]) &&
        (earliest == UINT32_MAX || walksBefore(pool->pending[at], pool->pending[earliest])))
      earliest = at;
  return earliest == UINT32_MAX ? nullptr : removePending(pool, earliest);
}

// How many sleeping walkers to wake for the folders now queued, `busy` of which a walker
// that is awake takes itself; under the lock. One walker per folder that it may list:
// while the budget has room every queued folder may be listed, else only the awaited one.
uint32_t walkersToWake(const WalkPool* pool, uint32_t busy) {
  uint32_t listable = pool->heldBytes < pool->budget ? pool->pendingCount
                      : (pool->pendingCount && pool->pending[0] == pool->awaited) ? 1 : 0;
  listable = listable > busy ? listable - busy : 0;
  return listable < pool->idleWalkers ? listable : pool->idleWalkers;
}

void wakeWalkers(WalkPool* pool, uint32_t count) {
  for (uint32_t i = 0; i < count; i++) WakeConditionVariable(&pool->workChanged);
}

// The capacity an array of the walk moves to so that it holds `needed` elements; 0 when
// no 32-bit count can.
uint32_t capacityFor(uint32_t capacity, uint64_t needed, uint32_t first) {
  return (uint32_t)grownCapacity(capacity, needed, first, UINT32_MAX);
}

// Moves *array to `grown` elements; false, with the array as it was, when the memory
// cannot be had.
template <typename T>
bool moveTo(MemHeap* heap, T** array, uint32_t* capacity, uint32_t grown) {
  if (grown == *capacity) return true;
  auto* moved = (T*)memHeapRealloc(heap, *array, (size_t)grown * sizeof(T));
  if (!moved) return false;
  *array = moved;
  *capacity = grown;
  return true;
}

// Queues a folder for the walkers; false when the queue cannot grow. Under the lock.
bool pushPending(WalkPool* pool, WalkFolder* folder) {
  const uint32_t grown = capacityFor(pool->pendingCapacity, (uint64_t)pool->pendingCount + 1, FIRST_PENDING_CAPACITY);
  if (!grown || !moveTo(pool->heap, &pool->pending, &pool->pendingCapacity, grown)) return false;
  folder->state = FolderState::Pending;
  pool->pending[pool->pendingCount] = folder;
  siftUp(pool, pool->pendingCount++);
  return true;
}

// Queues a folder, or leaves it to the calling thread when the queue cannot grow.
void queueOrLeave(WalkPool* pool, WalkFolder* folder) {
  if (!pushPending(pool, folder)) folder->state = FolderState::Alone;
}

// The bytes of a folder's block: the folder, its place and its path.
size_t folderBytes(uint32_t depth, int32_t pathLength) {
  return sizeof(WalkFolder) + (depth + 1) * sizeof(uint32_t) + (size_t)(pathLength + 1) * sizeof(wchar_t);
}

// A folder at the given path, placed after `parent` (null for a root) as its item
// `position`, in one block with its place and its path; null when it cannot be allocated.
WalkFolder* makeFolder(MemHeap* heap, const WalkFolder* parent, uint32_t position, const wchar_t* path,
                       int32_t pathLength) {
  const uint32_t depth = parent ? parent->depth + 1 : 0;
  auto* folder = (WalkFolder*)memHeapAllocZeroed(heap, folderBytes(depth, pathLength));
  if (!folder) return nullptr;
  folder->depth = depth;
  folder->positions = (uint32_t*)(folder + 1);
  if (parent) memcpy(folder->positions, parent->positions, depth * sizeof(uint32_t));
  folder->positions[depth] = position;
  folder->path = (wchar_t*)(folder->positions + depth + 1);
  memcpy(folder->path, path, (size_t)pathLength * sizeof(wchar_t));
  folder->path[pathLength] = 0;
  folder->pathLength = pathLength;
  return folder;
}

// Links a made folder into the pool's live folders; under the lock.
void linkLive(WalkPool* pool, WalkFolder* folder) {
  folder->liveNext = pool->live;
  if (pool->live) pool->live->livePrev = folder;
  pool->live = folder;
}

void freeFolder(MemHeap* heap, WalkFolder* folder) {
  memHeapFree(heap, folder->items);
  memHeapFree(heap, folder->names);
  memHeapFree(heap, folder);
}

// The waiting folder earliest, or latest, in the walk's order; null when none waits.
WalkFolder* roomWaiter(const WalkPool* pool, bool earliest) {
  WalkFolder* found = nullptr;
  for (uint32_t i = 0; i < pool->roomWaiterCount; i++) {
    WalkFolder* folder = pool->roomWaiters[i];
    if (!found || walksBefore(folder, found) == earliest) found = folder;
  }
  return found;
}

void wakeRoomWaiter(WalkFolder* folder) {
  if (folder) WakeConditionVariable(&folder->room);
}

void wakeEveryRoomWaiter(WalkPool* pool) {
  for (uint32_t i = 0; i < pool->roomWaiterCount; i++) WakeConditionVariable(&pool->roomWaiters[i]->room);
}

// Takes a folder's listing out of the held bytes; under the lock. Returns the walkers that
// waited for room and may now list a queued folder, to be woken once the lock is let go.
uint32_t stopCounting(WalkPool* pool, WalkFolder* folder, uint32_t busy) {
  pool->heldBytes -= folder->aheadBytes;
  folder->aheadBytes = 0;
  wakeRoomWaiter(roomWaiter(pool, /*earliest=*/true));
  if (!pool->walkersWantRoom) return 0;
  pool->walkersWantRoom = false;
  return walkersToWake(pool, busy);
}

// Marks the walk stopped and wakes everybody; under the lock.
void markStopped(WalkPool* pool) {
  pool->state = PoolState::Stopped;
  WakeAllConditionVariable(&pool->workChanged);
  WakeAllConditionVariable(&pool->listed);
  wakeEveryRoomWaiter(pool);
}

// Whether the walk is to end: a stop flag once seen stops the walk for good.
bool stopSeen(WalkPool* pool) {
  if (!walkStopRequested(pool->rules.scanKind)) return false;
  AcquireSRWLockExclusive(&pool->lock);
  markStopped(pool);
  ReleaseSRWLockExclusive(&pool->lock);
  return true;
}

// A listing under way: its items and names grow by doubling, each growth counted in the
// held bytes before it is made.
struct Listing {
  ListedItem* items;
  uint32_t itemCount;
  uint32_t itemCapacity;
  wchar_t* names;
  uint32_t namesUsed;
  uint32_t namesCapacity;
  WalkFolder* children;  // made here, linked through liveNext until handed over
  uint64_t refused;      // the bytes the budget refused
};

enum class ListingEnd { Complete, OverBudget, NoMemory, Stopped };

// Whether a walker that waits with a listing must give it up: the calling thread awaits a
// queued folder, no walker is free to list it, and none is on its way.
bool mustGiveUp(const WalkPool* pool) {
  return pool->awaited && pool->awaited->state == FolderState::Pending && pool->idleWalkers == 0 &&
         !pool->walkerComing;
}

// Counts `bytes` more of the listing before they are allocated: within the budget, or
// beyond it for the awaited folder, whose listing the calling thread cannot do without.
// Complete when they may be allocated. When the budget is full the walker waits with what
// it has listed, until there is room or the calling thread awaits this folder, rather
// than list it again later; it gives the listing up (OverBudget) only when the awaited
// folder needs it, and ends it (Stopped) when the walk ends.
ListingEnd counts(WalkPool* pool, WalkFolder* folder, Listing* listing, uint64_t bytes) {
  AcquireSRWLockExclusive(&pool->lock);
  ListingEnd end = ListingEnd::Complete;
  for (;;) {
    if (pool->state != PoolState::Walking || walkStopRequested(pool->rules.scanKind)) {
      end = ListingEnd::Stopped;
      break;
    }
    if (folder == pool->awaited || pool->heldBytes + bytes <= pool->budget) {
      pool->heldBytes += bytes;
      folder->aheadBytes += bytes;
#ifdef TAMLO_TEST_HOOKS
      raiseTo(&mostHeld, pool->heldBytes);
      raiseTo(&largestListing, folder->aheadBytes);
      raiseTo(&mostBeyondAwaited, pool->heldBytes - (pool->awaited ? pool->awaited->aheadBytes : 0));
#endif
      break;
    }
    if (mustGiveUp(pool)) {
      pool->walkerComing = true;
      listing->refused = bytes;
      end = ListingEnd::OverBudget;
      break;
    }
    pool->roomWaiters[pool->roomWaiterCount++] = folder;
    folder->waitingForRoom = true;
    SleepConditionVariableSRW(&folder->room, &pool->lock, STOP_CHECK_MS, 0);
    folder->waitingForRoom = false;
    for (uint32_t i = 0; i < pool->roomWaiterCount; i++)
      if (pool->roomWaiters[i] == folder) pool->roomWaiters[i] = pool->roomWaiters[--pool->roomWaiterCount];
  }
  // Room that is left goes to the next waiter, earliest first.
  if (end == ListingEnd::Complete && pool->heldBytes < pool->budget) wakeRoomWaiter(roomWaiter(pool, /*earliest=*/true));
  ReleaseSRWLockExclusive(&pool->lock);
  return end;
}

ListingEnd makeRoom(WalkPool* pool, WalkFolder* folder, Listing* listing, uint32_t nameLength) {
  const uint32_t items = capacityFor(listing->itemCapacity, (uint64_t)listing->itemCount + 1, FIRST_ITEM_CAPACITY);
  const uint32_t names = capacityFor(listing->namesCapacity, (uint64_t)listing->namesUsed + nameLength, FIRST_NAME_UNITS);
  if (!items || !names) return ListingEnd::NoMemory;
  const uint64_t bytes = (uint64_t)(items - listing->itemCapacity) * sizeof(ListedItem) +
                         (uint64_t)(names - listing->namesCapacity) * sizeof(wchar_t);
  if (bytes) {
    const ListingEnd counted = counts(pool, folder, listing, bytes);
    if (counted != ListingEnd::Complete) return counted;
  }
  if (!moveTo(pool->heap, &listing->items, &listing->itemCapacity, items) ||
      !moveTo(pool->heap, &listing->names, &listing->namesCapacity, names))
    return ListingEnd::NoMemory;
  return ListingEnd::Complete;
}

// Adds an item to the listing, with the block of a subfolder; Complete when it could.
ListingEnd addItem(WalkPool* pool, WalkFolder* folder, Listing* listing, WalkItemKind kind, const FoundFile& found) {
  const ListingEnd room = makeRoom(pool, folder, listing, found.nameLength);
  if (room != ListingEnd::Complete) return room;
  WalkFolder* child = nullptr;
  if (kind == WalkItemKind::Folder) {
    wchar_t childPath[ROW_PATH_UNITS];
    const int32_t childLength = childFolderPath(folder->path, folder->pathLength, found, childPath);
    const ListingEnd counted = counts(pool, folder, listing, folderBytes(folder->depth + 1, childLength));
    if (counted != ListingEnd::Complete) return counted;
    child = makeFolder(pool->heap, folder, listing->itemCount, childPath, childLength);
    if (!child) return ListingEnd::NoMemory;
    child->liveNext = listing->children;
    listing->children = child;
  }
  ListedItem& item = listing->items[listing->itemCount++];
  item.child = child;
  item.nameOffset = listing->namesUsed;
  item.nameLength = found.nameLength;
  item.size = found.size;
  item.attributes = found.attributes;
  item.lastWriteTime = found.lastWriteTime;
  item.creationTime = found.creationTime;
  memcpy(listing->names + listing->namesUsed, found.name, found.nameLength * sizeof(wchar_t));
  listing->namesUsed += found.nameLength;
  return ListingEnd::Complete;
}

// Lists one folder into its items and queues its subfolders. Runs on a walker thread with
// the lock free, but for the hand-over at the end. A listing the budget stops goes back to
// the queue; one that cannot have its memory is left to the calling thread, which walks
// the folder itself when its turn comes.
void listFolder(WalkPool* pool, WalkFolder* folder) {
  // The listing's calls interleave with the other walkers' and the calling thread's: they
  // count in a stream of the folder's own (app/memory.h).
  memStreamEnter(folder->path);
  Listing listing{};
  ListingEnd end = ListingEnd::Complete;
  WIN32_FIND_DATAW data;
  HANDLE handle = openListing(folder->path, folder->pathLength, &data);
  if (handle != INVALID_HANDLE_VALUE) {
    do {
      if (walkStopRequested(pool->rules.scanKind)) {
        end = ListingEnd::Stopped;
        break;
      }
      FoundFile found;
      const WalkItemKind kind = classifyItem(data, folder->pathLength, pool->rules, &found);
      if (kind != WalkItemKind::Skipped) end = addItem(pool, folder, &listing, kind, found);
    } while (end == ListingEnd::Complete && FindNextFileW(handle, &data));
    FindClose(handle);
  }

  AcquireSRWLockExclusive(&pool->lock);
  uint32_t wake = 0;
  if (end == ListingEnd::Complete) {
    folder->items = listing.items;
    folder->itemCount = listing.itemCount;
    folder->names = listing.names;
    while (WalkFolder* child = listing.children) {
      listing.children = child->liveNext;
      linkLive(pool, child);
      queueOrLeave(pool, child);
    }
    folder->state = FolderState::Listed;
    // This walker takes the next folder itself.
    wake = walkersToWake(pool, /*busy=*/1);
  } else {
    if (end == ListingEnd::OverBudget) folder->neededBytes = folder->aheadBytes + listing.refused;
    wake = stopCounting(pool, folder, /*busy=*/1);
    if (end == ListingEnd::OverBudget) queueOrLeave(pool, folder);
    if (end == ListingEnd::NoMemory) folder->state = FolderState::Alone;
    if (end == ListingEnd::Stopped) markStopped(pool);
  }
  const bool awaited = folder == pool->awaited;
  // Left under the lock: once it is let go the calling thread may free the folder and its path.
  memStreamLeave();
  ReleaseSRWLockExclusive(&pool->lock);
  if (end != ListingEnd::Complete) {
    while (WalkFolder* child = listing.children) {
      listing.children = child->liveNext;
      memHeapFree(pool->heap, child);
    }
    memHeapFree(pool->heap, listing.items);
    memHeapFree(pool->heap, listing.names);
  }
  if (awaited) WakeConditionVariable(&pool->listed);
  wakeWalkers(pool, wake);
}

unsigned __stdcall walkerThread(void* parameter) {
  auto* pool = (WalkPool*)parameter;
  AcquireSRWLockExclusive(&pool->lock);
  while (pool->state == PoolState::Walking) {
    if (walkStopRequested(pool->rules.scanKind)) {
      markStopped(pool);
      break;
    }
    // Ahead of the calling thread only within the budget; the folder it waits for always.
    if (WalkFolder* folder = takeListable(pool)) {
      folder->state = FolderState::Listing;
      ReleaseSRWLockExclusive(&pool->lock);
      listFolder(pool, folder);
      AcquireSRWLockExclusive(&pool->lock);
      continue;
    }
    if (pool->pendingCount) pool->walkersWantRoom = true;
    pool->idleWalkers++;
    SleepConditionVariableSRW(&pool->workChanged, &pool->lock, STOP_CHECK_MS, 0);
    pool->idleWalkers--;
  }
  ReleaseSRWLockExclusive(&pool->lock);
  InterlockedDecrement(&liveWalkers);
  return 0;
}

// Waits until the folder is listed, or left to the calling thread, and takes its listing
// out of the held bytes; its state then, or Pending when the walk stopped first.
FolderState takeFolder(WalkPool* pool, WalkFolder* folder) {
  AcquireSRWLockExclusive(&pool->lock);
  if (folder->state == FolderState::Pending || folder->state == FolderState::Listing) {
    pool->awaited = folder;
    pool->walkerComing = false;
    // A queued folder may now be listed whatever is held: one walker is woken for it, or,
    // with none free, a walker waiting with another listing gives that up for it. One
    // waiting with this folder's listing goes on with it.
    if (folder->waitingForRoom)
      wakeRoomWaiter(folder);
    else if (folder->state == FolderState::Pending && pool->idleWalkers > 0)
      WakeConditionVariable(&pool->workChanged);
    else if (folder->state == FolderState::Pending)
      wakeRoomWaiter(roomWaiter(pool, /*earliest=*/false));
    while ((folder->state == FolderState::Pending || folder->state == FolderState::Listing) &&
           pool->state == PoolState::Walking) {
      if (walkStopRequested(pool->rules.scanKind)) {
        markStopped(pool);
        break;
      }
      SleepConditionVariableSRW(&pool->listed, &pool->lock, STOP_CHECK_MS, 0);
    }
    pool->awaited = nullptr;
  }
  const FolderState state = pool->state == PoolState::Walking ? folder->state : FolderState::Pending;
  const uint32_t wake = state == FolderState::Listed ? stopCounting(pool, folder, /*busy=*/0) : 0;
  ReleaseSRWLockExclusive(&pool->lock);
  wakeWalkers(pool, wake);
  return state;
}

void releaseFolder(WalkPool* pool, WalkFolder* folder) {
  AcquireSRWLockExclusive(&pool->lock);
  if (folder->livePrev) folder->livePrev->liveNext = folder->liveNext;
  else pool->live = folder->liveNext;
  if (folder->liveNext) folder->liveNext->livePrev = folder->livePrev;
  ReleaseSRWLockExclusive(&pool->lock);
  freeFolder(pool->heap, folder);
}

// Walks a folder by itself, as the single walk would; false once the walk has stopped.
bool walkAlone(WalkPool* pool, const wchar_t* path, int32_t pathLength) {
  const WalkRules& rules = pool->rules;
  walkDirectory(path, pathLength, rules.noRecursion, rules.minSize, rules.maxSize, rules.scanKind);
  return !stopSeen(pool);
}

// Stages the folder's files in listing order, each subfolder walked where it is listed;
// false once the walk has stopped. After a stop, a folder not yet listed may still be a
// walker's, and the folders not reached stay: all of them go once the walkers have left.
bool recordFolder(WalkPool* pool, WalkFolder* folder) {
  const FolderState state = takeFolder(pool, folder);
  if (state == FolderState::Pending) return false;
  if (state == FolderState::Alone) {
    const bool goOn = walkAlone(pool, folder->path, folder->pathLength);
    releaseFolder(pool, folder);
    return goOn;
  }
  for (uint32_t i = 0; i < folder->itemCount; i++) {
    if (stopSeen(pool)) return false;
    const ListedItem& item = folder->items[i];
    if (item.child) {
      if (!recordFolder(pool, item.child)) return false;
      continue;
    }
    const FoundFile file{folder->names + item.nameOffset, item.nameLength, item.size, item.attributes,
                         item.lastWriteTime, item.creationTime};
    stageFoundFile(folder->path, folder->pathLength, file, pool->rules.scanKind);
  }
  releaseFolder(pool, folder);
  return true;
}

void walkEachRoot(const wchar_t* const* roots, const int32_t* lengths, int32_t rootCount, const WalkRules& rules) {
  for (int32_t i = 0; i < rootCount; i++) {
    if (walkStopRequested(rules.scanKind)) break;
    walkDirectory(roots[i], lengths[i], rules.noRecursion, rules.minSize, rules.maxSize, rules.scanKind);
  }
}

uint64_t listingBudget() {
#ifdef TAMLO_TEST_HOOKS
  if (testHooks.listingBudgetLowered) return testHooks.listingBudgetBytes;
#endif
  return LISTING_BUDGET_BYTES;
}

HANDLE startWalker(WalkPool* pool, int32_t number) {
#ifdef TAMLO_TEST_HOOKS
  if (testHooks.failingWalkerFrom > 0 && number + 1 >= testHooks.failingWalkerFrom) return nullptr;
#else
  (void)number;
#endif
  InterlockedIncrement(&liveWalkers);
  HANDLE thread = startThread(ThreadKind::Walker, walkerThread, pool, WALKER_STACK_BYTES);
  if (!thread) InterlockedDecrement(&liveWalkers);
  return thread;
}

// Records every root in turn, each walked alone where it has no folder, until a stop.
void recordRoots(WalkPool* pool, WalkFolder* const* rootFolders, const wchar_t* const* roots, const int32_t* lengths,
                 int32_t rootCount) {
  for (int32_t i = 0; i < rootCount; i++) {
    if (stopSeen(pool)) return;
    const bool goOn = rootFolders[i] ? recordFolder(pool, rootFolders[i]) : walkAlone(pool, roots[i], lengths[i]);
    if (!goOn) return;
  }
}

}  // namespace

int32_t defaultWalkerThreads() {
#ifdef TAMLO_TEST_HOOKS
  if (const int32_t walkers = testHooks.walkerThreads) return walkers;
#endif
  return threadsPerProcessor(MAX_WALKER_THREADS);
}

void walkRoots(const wchar_t* const* roots, const int32_t* lengths, int32_t rootCount, int32_t noRecursion,
               uint64_t minSize, uint64_t maxSize, int32_t scanKind, int32_t walkers) {
  const WalkRules rules{noRecursion, minSize, maxSize, scanKind};
  // Without subfolders to list ahead there is nothing for other threads to do.
  if (walkers <= 1 || noRecursion || rootCount <= 0) {
    walkEachRoot(roots, lengths, rootCount, rules);
    return;
  }
  if (walkers > MAX_WALKER_THREADS) walkers = MAX_WALKER_THREADS;
  // Without memory of its own the pool can list nothing: the calling thread walks alone.
  MemHeap* heap = memHeapCreate();
  auto* rootFolders = heap ? (WalkFolder**)memHeapAllocZeroed(heap, (size_t)rootCount * sizeof(WalkFolder*)) : nullptr;
  if (!rootFolders) {
    memHeapDestroy(heap);
    walkEachRoot(roots, lengths, rootCount, rules);
    return;
  }
  WalkPool pool{};
  InitializeSRWLock(&pool.lock);
  InitializeConditionVariable(&pool.workChanged);
  InitializeConditionVariable(&pool.listed);
  pool.rules = rules;
  pool.heap = heap;
  pool.budget = listingBudget();
  InterlockedExchange64(&lastBudget, (LONG64)pool.budget);

  // Every root is queued at once, so that the drives are listed side by side. A root
  // without its folder is walked alone when its turn comes.
  AcquireSRWLockExclusive(&pool.lock);
  for (int32_t i = 0; i < rootCount; i++) {
    const int32_t length = lengths[i] < 0 ? 0 : lengths[i];
    WalkFolder* root = makeFolder(heap, nullptr, (uint32_t)i, roots[i], length);
    if (!root) continue;
    linkLive(&pool, root);
    queueOrLeave(&pool, root);
    rootFolders[i] = root;
  }
  ReleaseSRWLockExclusive(&pool.lock);

  HANDLE threads[MAX_WALKER_THREADS];
  int32_t started = 0;
  for (int32_t i = 0; i < walkers; i++)
    if (HANDLE thread = startWalker(&pool, i)) threads[started++] = thread;
  if (started > 0) recordRoots(&pool, rootFolders, roots, lengths, rootCount);

  AcquireSRWLockExclusive(&pool.lock);
  if (pool.state == PoolState::Walking) pool.state = PoolState::Finished;
  ReleaseSRWLockExclusive(&pool.lock);
  WakeAllConditionVariable(&pool.workChanged);
  AcquireSRWLockExclusive(&pool.lock);
  wakeEveryRoomWaiter(&pool);
  ReleaseSRWLockExclusive(&pool.lock);
  // Each walker leaves at its next item once the stop or the end is seen.
  if (started > 0) WaitForMultipleObjects((DWORD)started, threads, /*waitAll=*/TRUE, INFINITE);
  for (int32_t i = 0; i < started; i++) CloseHandle(threads[i]);
  while (WalkFolder* folder = pool.live) {
    pool.live = folder->liveNext;
    freeFolder(heap, folder);
  }
  memHeapFree(heap, pool.pending);
  memHeapFree(heap, rootFolders);
  memHeapDestroy(heap);
  // No walker could be started: the calling thread walks alone.
  if (started == 0) walkEachRoot(roots, lengths, rootCount, rules);
}

uint64_t lastWalkListingBudget() { return (uint64_t)lastBudget; }

#ifdef TAMLO_TEST_HOOKS
int32_t liveWalkerThreads() { return (int32_t)liveWalkers; }
uint64_t mostListingBytesHeld() { return (uint64_t)mostHeld; }
uint64_t mostListingBytesBeyondAwaited() { return (uint64_t)mostBeyondAwaited; }
uint64_t largestListingBytes() { return (uint64_t)largestListing; }
void resetListingBytesHeld() {
  InterlockedExchange64(&mostHeld, 0);
  InterlockedExchange64(&mostBeyondAwaited, 0);
  InterlockedExchange64(&largestListing, 0);
}
#endif
