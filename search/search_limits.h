#pragma once
// The sizes a search pass works in, shared by the matcher and its kernels.
#include <stdint.h>

constexpr uint64_t SEARCH_CHUNK_KEYS = 4096;  // keys examined per hold of indexLock
constexpr uint64_t MAX_SEARCH_RESULTS = 500000;
constexpr uint64_t FIRST_MATCH_CAPACITY = 2048;
// Units of the query the scan of a chunk looks for at every start (ChunkAnchor).
constexpr int MAX_ANCHOR_UNITS = 2;
