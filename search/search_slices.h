#pragma once
// One search pass shared out to several threads. A range of keys is cut into slices of
// whole chunks, a few per thread, and each slice is matched into a list of its own by the
// thread that takes it, the threads taking them in key order; the lists are then joined
// in key order, so that the pass finds what one thread would, in the same order, up to the
// same cap. The search worker matches the first slice itself, helps with the others, and
// joins; the other threads are slice threads, started once and kept until the worker
// ends. Runs on the search worker and its slice threads; includes no window code.
#include <stdint.h>

#include "search/search_match.h"
#include "search/search_query.h"

// How the matching of a slice, or of a range, ended.
enum class SliceEnd {
  Whole,          // every key of it was examined
  Cut,            // the list took no more: the cap, or a growth that failed
  Superseded,     // searchGeneration moved past the query
  IndexReplaced,  // indexGeneration moved: the matches are of an index no longer searched
};

// The threads a pass uses, the worker among them: one per processor, at most
// MAX_SEARCH_THREADS, unless a test says otherwise (app/test_hooks.h).
int32_t searchThreadCount();
// The keys a pass examines per hold of indexLock: SEARCH_CHUNK_KEYS, unless a test
// lowers it.
uint64_t searchChunkKeys();

// Matches the keys from first up to end of activeStore for the query into list, in key
// order, chunk by chunk, each chunk under one shared hold of indexLock in which the store,
// its pointers and its key count are read afresh. Before each chunk it stops once
// searchGeneration has moved past the query or the list holds MAX_SEARCH_RESULTS; once
// the list is half full, room for a chunk's matches is made before the lock is taken.
// An end past the store's key count stops at that count, as it is at each chunk.
// *reached is the key after the last chunk examined.
SliceEnd matchSlice(const SearchQuery& query, const MatchQuery& prepared, uint64_t first, uint64_t end,
                    MatchList* list, uint64_t* reached);

// The same over the range, shared out to up to `threads` threads (the calling one among
// them, which must be the search worker, or one thread that stands for it), and joined
// into list: the first slice is matched into list itself, each further one is appended
// in turn, the list grown as a single pass grows it. A slice that did not end Whole is
// the last one joined, with what it found. When fewer slice threads can be started,
// fewer share the slices; with none, the calling thread matches the whole range, and goes
// on over the keys flushed while it runs, as if end were the store's key count at every
// chunk.
// *reached is the key after the last slice joined whole, or after the keys one thread
// alone went over.
SliceEnd matchShared(const SearchQuery& query, const MatchQuery& prepared, uint64_t first, uint64_t end,
                     int32_t threads, MatchList* list, uint64_t* reached);

// Ends the slice threads and frees the slices' lists: the worker calls it as it ends. When a
// thread does not end in time, nothing is freed.
void stopSearchSlices();
// The slice threads' state back to before start-up, freeing nothing.
void resetSearchSlices();

#ifdef TAMLO_TEST_HOOKS
// Slice threads started and not yet ended, and the kept slice lists that hold an array.
// A pass on n threads over c chunks uses min(n, c) threads, the worker among them.
int32_t searchSliceThreads();
int32_t keptSliceLists();
#endif
