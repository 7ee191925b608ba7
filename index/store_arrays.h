#pragma once
// The arrays of the index stores and of what the search keeps beside them. Each reserves
// its address space once, for the most elements its store's limits allow, and commits
// pages as it grows: it never moves, so a growth copies nothing, holds no second copy, and
// a reader's pointer stays good across it. Its capacity counts the elements committed.
// Only the builder thread grows, trims and frees an array; readers take its pointer under
// indexLock.
#include <stdint.h>

#include "app/locks.h"
#include "app/memory.h"

template <typename T>
uint64_t committedBytesOf(uint64_t capacity) {
  return (capacity * sizeof(T) + MEM_PAGE_BYTES - 1) / MEM_PAGE_BYTES * MEM_PAGE_BYTES;
}

// Commits room for `needed` elements of an array of at most `limit`, reserving it first
// when it has no address space yet. False, with the array and its capacity as they were
// (a reservation just made is kept), when the memory cannot be had or `needed` passes
// `limit`.
template <typename T>
bool growStoreArray(T*& array, uint64_t& capacity, uint64_t needed, uint64_t limit) {
  if (capacity >= needed) return true;
  if (needed > limit) return false;
  const uint64_t reserved = limit * sizeof(T);
  if (!array) {
    T* const reservation = (T*)memReserve((size_t)reserved);
    if (!reservation) return false;
    lockIndex();
    array = reservation;
    unlockIndex();
  }
  const uint64_t committed = committedBytesOf<T>(capacity);
  const uint64_t grown = committedBytesFor(committed, needed * sizeof(T), reserved);
  if (!grown || !memCommit(array, (size_t)committed, (size_t)grown)) return false;
  const uint64_t elements = grown / sizeof(T);
  capacity = elements < limit ? elements : limit;
  return true;
}

// Gives back the pages past the first `used` elements: readers never look past what is
// used, so they may go on meanwhile.
template <typename T>
void trimStoreArray(T* array, uint64_t& capacity, uint64_t used) {
  if (!array || capacity <= used) return;
  const uint64_t kept = committedBytesOf<T>(used);
  memDecommit(array, (size_t)kept, (size_t)committedBytesOf<T>(capacity));
  const uint64_t elements = kept / sizeof(T);
  capacity = elements < capacity ? elements : capacity;
}

// Frees the reservation; only for an array no other thread can reach.
template <typename T>
void freeStoreArray(T*& array, uint64_t& capacity) {
  memRelease(array, (size_t)committedBytesOf<T>(capacity));
  array = nullptr;
  capacity = 0;
}
