#pragma once
// A walk over several threads: walker threads list folders ahead of the walk, and the
// calling thread stages the files of those listings in exactly the order walkDirectory
// would (depth first, each subfolder's files where the folder is listed), one root after
// another. Runs on the index builder or the scan thread; includes no window code.
#include <stdint.h>

// Most walker threads a walk uses: past this the walk waits on the system, not on them.
constexpr int32_t MAX_WALKER_THREADS = 16;
// What the walkers may hold ahead of the calling thread: the bytes of listings made and
// not yet taken by it (their items, their names and the blocks of the subfolders they
// found), counted while they grow. The listing of the folder the calling thread waits for
// is always made, whatever is held, so these bytes stay within the budget plus that one
// listing. The budget does not count the blocks of folders found once their parent's
// listing is taken (a few hundred bytes each, until they are recorded), the queue of
// folders to list (8 bytes each), or the listings the calling thread is in the middle of
// (one per level of the walk): memory beside the budget that grows with the folders found.
constexpr uint64_t LISTING_BUDGET_BYTES = 32ull << 20;

// The walker threads a walk uses by default: one per processor, at most
// MAX_WALKER_THREADS. One means walkDirectory itself, on the calling thread.
int32_t defaultWalkerThreads();

// Walks each root (roots[i], its first lengths[i] units, no trailing separator) as
// walkDirectory would with the rules given, on `walkers` threads besides the calling one
// (walkDirectory alone when walkers is 1 or less, or when noRecursion is set). Files reach
// the staging batch of the walk's kind in walkDirectory's order; a full batch is flushed, the
// remainder is left for the caller. A stop ends every thread of the walk before it returns,
// and what was staged is the start of the single walk's files. A folder the walk cannot
// list for want of memory is walked by the calling thread itself with walkDirectory when
// its turn comes, so that a failed allocation costs no more than on the single walk. The
// walk's memory comes from a heap of its own, given back to the system when it returns.
void walkRoots(const wchar_t* const* roots, const int32_t* lengths, int32_t rootCount, int32_t noRecursion,
               uint64_t minSize, uint64_t maxSize, int32_t scanKind, int32_t walkers);

// The listing budget of the last walk on several threads, as it walked: 0 before the first.
uint64_t lastWalkListingBudget();

#ifdef TAMLO_TEST_HOOKS
// Walker threads of any walk that have not yet left.
int32_t liveWalkerThreads();
// Since the last reset: the most bytes of listings that walks have held ahead at once; the
// most held beside the listing of the folder awaited at that moment; the most one listing
// has held.
uint64_t mostListingBytesHeld();
uint64_t mostListingBytesBeyondAwaited();
uint64_t largestListingBytes();
void resetListingBytesHeld();
#endif
