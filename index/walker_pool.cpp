#include "index/walker_pool.h"

#include <windows.h>
#include <process.h>
#include <string.h>

#include "app/memory.h"
#include "drives/drive_table.h"
#include "index/directory_walker.h"
#include "index/index_store.h"

namespace {

constexpr uint32_t FIRST_ITEM_CAPACITY = 64;
constexpr uint32_t FIRST_NAME_UNITS = 2048;
constexpr uint32_t FIRST_PENDING_CAPACITY = 1024;
// How long a waiting thread sleeps before it looks at the stop flag again: a stop raises
// the flag without waking anybody.
constexpr DWORD STOP_CHECK_MS = 20;
// Walker threads list with no recursion, so a small stack is enough.
constexpr unsigned WALKER_STACK_BYTES = 256 * 1024;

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
  bool listed;           // under the pool's lock
  ListedItem* items;
  uint32_t itemCount;
  wchar_t* names;
  uint64_t heldBytes;    // what it holds, counted in the pool's held bytes
};

// Everything below `lock` is guarded by it.
struct WalkPool {
  SRWLOCK lock;
  CONDITION_VARIABLE workChanged;  // folders queued, or held bytes given back: for the walkers
  CONDITION_VARIABLE listed;       // the awaited folder listed: for the calling thread
  WalkRules rules;
  WalkFolder** pending;  // folders found and not yet taken by a walker: a heap, earliest first
  uint32_t pendingCount;
  uint32_t pendingCapacity;
  WalkFolder* awaited;   // the folder the calling thread waits for, or null
  WalkFolder* live;
  uint64_t heldBytes;
  bool finished;         // the calling thread is done: the walkers leave
};

#ifdef TAMLO_TEST_HOOKS
volatile LONG walkerOverride;  // interlocked
volatile LONG64 mostHeld;      // interlocked
#endif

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

WalkFolder* popEarliest(WalkPool* pool) {
  WalkFolder** heap = pool->pending;
  WalkFolder* earliest = heap[0];
  heap[0] = heap[--pool->pendingCount];
  for (uint32_t at = 0;;) {
    uint32_t smallest = at;
    for (uint32_t child = 2 * at + 1; child <= 2 * at + 2 && child < pool->pendingCount; child++)
      if (walksBefore(heap[child], heap[smallest])) smallest = child;
    if (smallest == at) break;
    WalkFolder* swapped = heap[at];
    heap[at] = heap[smallest];
    heap[smallest] = swapped;
    at = smallest;
  }
  return earliest;
}

// Makes room in *array for `needed` elements, doubling its capacity from `first`; false,
// with the array as it was, when the memory cannot be had.
template <typename T>
bool growToHold(T** array, uint32_t* capacity, uint32_t needed, uint32_t first) {
  if (needed <= *capacity) return true;
  uint32_t grown = *capacity ? 2 * *capacity : first;
  while (grown < needed) grown *= 2;
  auto* moved = (T*)memRealloc(*array, (size_t)grown * sizeof(T));
  if (!moved) return false;
  *array = moved;
  *capacity = grown;
  return true;
}

// Queues a folder for the walkers; false when the queue cannot grow. Under the lock.
bool pushPending(WalkPool* pool, WalkFolder* folder) {
  if (!growToHold(&pool->pending, &pool->pendingCapacity, pool->pendingCount + 1, FIRST_PENDING_CAPACITY))
    return false;
  pool->pending[pool->pendingCount] = folder;
  siftUp(pool, pool->pendingCount++);
  return true;
}

void noteHeld(WalkPool* pool, int64_t bytes) {
  pool->heldBytes += (uint64_t)bytes;
#ifdef TAMLO_TEST_HOOKS
  for (LONG64 most = mostHeld; (LONG64)pool->heldBytes > most; most = mostHeld)
    if (InterlockedCompareExchange64(&mostHeld, (LONG64)pool->heldBytes, most) == most) break;
#endif
}

// A folder at the given path, placed after `parent` (null for a root) as its item
// `position`, in one block with its place and its path; null when it cannot be allocated.
WalkFolder* makeFolder(const WalkFolder* parent, uint32_t position, const wchar_t* path, int32_t pathLength) {
  const uint32_t depth = parent ? parent->depth + 1 : 0;
  const size_t bytes = sizeof(WalkFolder) + (depth + 1) * sizeof(uint32_t) + (size_t)(pathLength + 1) * sizeof(wchar_t);
  auto* folder = (WalkFolder*)memAllocZeroed(bytes);
  if (!folder) return nullptr;
  folder->depth = depth;
  folder->positions = (uint32_t*)(folder + 1);
  if (parent) memcpy(folder->positions, parent->positions, depth * sizeof(uint32_t));
  folder->positions[depth] = position;
  folder->path = (wchar_t*)(folder->positions + depth + 1);
  memcpy(folder->path, path, (size_t)pathLength * sizeof(wchar_t));
  folder->path[pathLength] = 0;
  folder->pathLength = pathLength;
  folder->heldBytes = bytes;
  return folder;
}

// Links a made folder into the pool's live folders; under the lock.
void linkLive(WalkPool* pool, WalkFolder* folder) {
  folder->liveNext = pool->live;
  if (pool->live) pool->live->livePrev = folder;
  pool->live = folder;
  noteHeld(pool, (int64_t)folder->heldBytes);
}

void freeFolder(WalkFolder* folder) {
  memFree(folder->items);
  memFree(folder->names);
  memFree(folder);
}

// A listing under way: its items and names grow by doubling; once a growth fails, the rest
// of the folder is passed by, as files that could not be staged.
struct Listing {
  ListedItem* items;
  uint32_t itemCount;
  uint32_t itemCapacity;
  wchar_t* names;
  uint32_t namesUsed;
  uint32_t namesCapacity;
  bool full;
};

bool roomFor(Listing* listing, uint32_t nameLength) {
  if (listing->full) return false;
  listing->full =
      !growToHold(&listing->items, &listing->itemCapacity, listing->itemCount + 1, FIRST_ITEM_CAPACITY) ||
      !growToHold(&listing->names, &listing->namesCapacity, listing->namesUsed + nameLength, FIRST_NAME_UNITS);
  return !listing->full;
}

// Lists one folder into its items and queues its subfolders. Runs on a walker thread with
// the lock free, but for the hand-over at the end.
void listFolder(WalkPool* pool, WalkFolder* folder) {
  Listing listing{};
  WalkFolder* children = nullptr;  // made here, linked through liveNext until handed over
  WIN32_FIND_DATAW data;
  HANDLE handle = openListing(folder->path, folder->pathLength, &data);
  if (handle != INVALID_HANDLE_VALUE) {
    wchar_t childPath[ROW_PATH_UNITS];
    do {
      if (walkStopRequested(pool->rules.scanKind)) break;
      FoundFile found;
      const WalkItemKind kind = classifyItem(data, folder->pathLength, pool->rules, &found);
      if (kind == WalkItemKind::Skipped || !roomFor(&listing, found.nameLength)) continue;
      WalkFolder* child = nullptr;
      if (kind == WalkItemKind::Folder) {
        const int32_t childLength = childFolderPath(folder->path, folder->pathLength, found, childPath);
        // A subfolder that cannot be held is passed by with all it holds.
        child = makeFolder(folder, listing.itemCount, childPath, childLength);
        if (!child) continue;
        child->liveNext = children;
        children = child;
      }
      ListedItem& item = listing.items[listing.itemCount++];
      item.child = child;
      item.nameOffset = listing.namesUsed;
      item.nameLength = found.nameLength;
      item.size = found.size;
      item.attributes = found.attributes;
      item.lastWriteTime = found.lastWriteTime;
      item.creationTime = found.creationTime;
      memcpy(listing.names + listing.namesUsed, found.name, found.nameLength * sizeof(wchar_t));
      listing.namesUsed += found.nameLength;
    } while (FindNextFileW(handle, &data));
    FindClose(handle);
  }
  const uint64_t bytes = (uint64_t)listing.itemCapacity * sizeof(ListedItem) + (uint64_t)listing.namesCapacity * sizeof(wchar_t);

  AcquireSRWLockExclusive(&pool->lock);
  folder->items = listing.items;
  folder->itemCount = listing.itemCount;
  folder->names = listing.names;
  folder->heldBytes += bytes;
  noteHeld(pool, (int64_t)bytes);
  while (WalkFolder* child = children) {
    children = child->liveNext;
    linkLive(pool, child);
    // One the walkers cannot be told about is walked as an empty folder.
    if (!pushPending(pool, child)) child->listed = true;
  }
  folder->listed = true;
  const bool awaited = folder == pool->awaited;
  const bool queued = pool->pendingCount > 0;
  ReleaseSRWLockExclusive(&pool->lock);
  if (awaited) WakeConditionVariable(&pool->listed);
  if (queued) WakeAllConditionVariable(&pool->workChanged);
}

unsigned __stdcall walkerThread(void* parameter) {
  auto* pool = (WalkPool*)parameter;
  AcquireSRWLockExclusive(&pool->lock);
  while (!pool->finished && !walkStopRequested(pool->rules.scanKind)) {
    // Ahead of the calling thread only within the budget; the folder it waits for always.
    if (pool->pendingCount && (pool->heldBytes < LISTING_BUDGET_BYTES || pool->pending[0] == pool->awaited)) {
      WalkFolder* folder = popEarliest(pool);
      ReleaseSRWLockExclusive(&pool->lock);
      listFolder(pool, folder);
      AcquireSRWLockExclusive(&pool->lock);
      continue;
    }
    SleepConditionVariableSRW(&pool->workChanged, &pool->lock, STOP_CHECK_MS, 0);
  }
  ReleaseSRWLockExclusive(&pool->lock);
  return 0;
}

// Waits until the walkers have listed the folder; false when a stop came first.
bool waitListed(WalkPool* pool, WalkFolder* folder) {
  AcquireSRWLockExclusive(&pool->lock);
  if (folder->listed) {
    ReleaseSRWLockExclusive(&pool->lock);
    return true;
  }
  pool->awaited = folder;
  // A walker held back by the budget may take it now.
  WakeAllConditionVariable(&pool->workChanged);
  // cppcheck-suppress knownConditionTrueFalse ; a walker sets it while the sleep lets the lock go.
  while (!folder->listed && !walkStopRequested(pool->rules.scanKind))
    SleepConditionVariableSRW(&pool->listed, &pool->lock, STOP_CHECK_MS, 0);
  pool->awaited = nullptr;
  const bool listed = folder->listed;
  ReleaseSRWLockExclusive(&pool->lock);
  return listed;
}

void releaseFolder(WalkPool* pool, WalkFolder* folder) {
  AcquireSRWLockExclusive(&pool->lock);
  if (folder->livePrev) folder->livePrev->liveNext = folder->liveNext;
  else pool->live = folder->liveNext;
  if (folder->liveNext) folder->liveNext->livePrev = folder->livePrev;
  const bool wasOverBudget = pool->heldBytes >= LISTING_BUDGET_BYTES;
  pool->heldBytes -= folder->heldBytes;
  const bool underBudget = pool->heldBytes < LISTING_BUDGET_BYTES;
  ReleaseSRWLockExclusive(&pool->lock);
  if (wasOverBudget && underBudget) WakeAllConditionVariable(&pool->workChanged);
  freeFolder(folder);
}

// Stages the folder's files in listing order, each subfolder walked where it is listed.
// After a stop, a folder not yet listed may still be a walker's, and the folders not
// reached stay: all of them go once the walkers have left.
void recordFolder(WalkPool* pool, WalkFolder* folder) {
  if (!waitListed(pool, folder)) return;
  for (uint32_t i = 0; i < folder->itemCount; i++) {
    if (walkStopRequested(pool->rules.scanKind)) break;
    const ListedItem& item = folder->items[i];
    if (item.child) {
      recordFolder(pool, item.child);
      continue;
    }
    const FoundFile file{folder->names + item.nameOffset, item.nameLength, item.size, item.attributes,
                         item.lastWriteTime, item.creationTime};
    stageFoundFile(folder->path, folder->pathLength, file, pool->rules.scanKind);
  }
  releaseFolder(pool, folder);
}

void walkEachRoot(const wchar_t* const* roots, const int32_t* lengths, int32_t rootCount, const WalkRules& rules) {
  for (int32_t i = 0; i < rootCount; i++) {
    if (walkStopRequested(rules.scanKind)) break;
    walkDirectory(roots[i], lengths[i], rules.noRecursion, rules.minSize, rules.maxSize, rules.scanKind);
  }
}

}  // namespace

int32_t defaultWalkerThreads() {
#ifdef TAMLO_TEST_HOOKS
  if (const LONG walkers = walkerOverride) return walkers;
#endif
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  const int32_t processors = (int32_t)system.dwNumberOfProcessors;
  if (processors < 1) return 1;
  return processors > MAX_WALKER_THREADS ? MAX_WALKER_THREADS : processors;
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
  WalkPool pool{};
  InitializeSRWLock(&pool.lock);
  InitializeConditionVariable(&pool.workChanged);
  InitializeConditionVariable(&pool.listed);
  pool.rules = rules;

  // Every root is queued at once, so that the drives are listed side by side.
  WalkFolder* rootFolders[MAX_DRIVES] = {};
  const int32_t count = rootCount < MAX_DRIVES ? rootCount : MAX_DRIVES;
  AcquireSRWLockExclusive(&pool.lock);
  for (int32_t i = 0; i < count; i++) {
    const int32_t length = lengths[i] < 0 ? 0 : lengths[i];
    WalkFolder* root = makeFolder(nullptr, (uint32_t)i, roots[i], length);
    if (!root) continue;
    linkLive(&pool, root);
    if (!pushPending(&pool, root)) root->listed = true;
    rootFolders[i] = root;
  }
  ReleaseSRWLockExclusive(&pool.lock);

  HANDLE threads[MAX_WALKER_THREADS];
  int32_t started = 0;
  for (int32_t i = 0; i < walkers; i++) {
    // Reserved rather than committed.
    threads[started] = (HANDLE)_beginthreadex(nullptr, WALKER_STACK_BYTES, walkerThread, &pool,
                                              STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (threads[started]) started++;
  }
  if (started > 0) {
    for (int32_t i = 0; i < count; i++) {
      if (walkStopRequested(scanKind)) break;
      if (rootFolders[i]) recordFolder(&pool, rootFolders[i]);
    }
  }

  AcquireSRWLockExclusive(&pool.lock);
  pool.finished = true;
  ReleaseSRWLockExclusive(&pool.lock);
  WakeAllConditionVariable(&pool.workChanged);
  // Each walker leaves at its next item once the stop flag or the end is seen.
  if (started > 0) WaitForMultipleObjects((DWORD)started, threads, /*waitAll=*/TRUE, INFINITE);
  for (int32_t i = 0; i < started; i++) CloseHandle(threads[i]);
  while (WalkFolder* folder = pool.live) {
    pool.live = folder->liveNext;
    freeFolder(folder);
  }
  memFree(pool.pending);
  // No walker could be started: the calling thread walks alone.
  if (started == 0 && !walkStopRequested(scanKind)) walkEachRoot(roots, lengths, rootCount, rules);
}

#ifdef TAMLO_TEST_HOOKS
void overrideWalkerThreads(int32_t walkers) { InterlockedExchange(&walkerOverride, walkers); }
uint64_t mostListingBytesHeld() { return (uint64_t)mostHeld; }
void resetListingBytesHeld() { InterlockedExchange64(&mostHeld, 0); }
#endif
