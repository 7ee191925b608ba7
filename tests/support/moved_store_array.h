#pragma once
// For tests that change a store by other means than the flush: an array of a store moved
// into address space of its own, as the store's arrays live, and the bytes committed
// behind an array.
#include <windows.h>
#include <string.h>

#include <gtest/gtest.h>

#include "app/memory.h"
#include "index/store_arrays.h"

// Moves a store array into a reservation of its own, committed as far as its capacity, and
// spoils and releases the old one: a reader still holding the old pointer cannot find the
// old text there.
template <typename T>
void moveStoreArray(T*& array, uint64_t capacity, uint64_t limit) {
  const size_t bytes = (size_t)committedBytesOf<T>(capacity);
  T* moved = (T*)memReserve((size_t)(limit * sizeof(T)));
  ASSERT_NE(moved, nullptr);
  ASSERT_TRUE(memCommit(moved, 0, bytes));
  memcpy((void*)moved, (const void*)array, bytes);
  memset((void*)array, 0x5A, bytes);
  memRelease(array, bytes);
  array = moved;
}

// The bytes committed from block on, within the reservation it lies in.
inline uint64_t committedBytesFrom(const void* block) {
  uint64_t bytes = 0;
  MEMORY_BASIC_INFORMATION region;
  const char* at = (const char*)block;
  while (block && VirtualQuery(at, &region, sizeof region) == sizeof region && region.State == MEM_COMMIT) {
    bytes += (uint64_t)((const char*)region.BaseAddress + region.RegionSize - at);
    at = (const char*)region.BaseAddress + region.RegionSize;
    MEMORY_BASIC_INFORMATION next;
    if (VirtualQuery(at, &next, sizeof next) != sizeof next || next.AllocationBase != region.AllocationBase) break;
  }
  return bytes;
}
