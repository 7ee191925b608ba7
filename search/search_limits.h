#pragma once
// The sizes a search pass works in, shared by the matcher and its kernels.
#include <stdint.h>

constexpr uint64_t SEARCH_CHUNK_KEYS = 4096;  // keys examined per hold of indexLock
constexpr uint64_t MAX_SEARCH_RESULTS = 500000;
constexpr uint64_t FIRST_MATCH_CAPACITY = 2048;
// Units of the query the scan of a chunk looks for at every start (ChunkAnchor).
constexpr int MAX_ANCHOR_UNITS = 2;
// Most threads a search pass is shared out to, the search worker among them: as for the
// walkers, past this the pass waits on memory, not on them.
constexpr int32_t MAX_SEARCH_THREADS = 16;
