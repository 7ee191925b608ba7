/*
 * Records which allocation calls a run makes, so that a later run can make one of them fail. While
 * recording is on, a hook adds the stream and ordinal of each counted call to a set that threads
 * share under one lock. Taking the keys unhooks it first, then empties the set and checks the
 * ordinals for gaps.
 */
#include "tests/support/allocation_keys.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <set>

#include "app/memory.h"
#include "app/test_hooks.h"

namespace {

struct KeyRecord {
  KeyRecord() { InitializeCriticalSection(&lock); }
  CRITICAL_SECTION lock;
  std::set<AllocationKey> keys;  // under lock
};

KeyRecord& keyRecord() {
  static KeyRecord record;
  return record;
}

// Called on whichever thread allocates; the set's own memory does not come from app/memory.
void recordKey(const wchar_t* stream, long ordinal) {
  KeyRecord& record = keyRecord();
  EnterCriticalSection(&record.lock);
  record.keys.insert(AllocationKey{stream ? stream : L"", ordinal});
  LeaveCriticalSection(&record.lock);
}

}  // namespace

// An empty stream name sorts before any other, which puts the main stream's keys first in the set.
bool AllocationKey::operator<(const AllocationKey& other) const {
  if (stream != other.stream) return stream < other.stream;
  return ordinal < other.ordinal;
}

std::string describe(const AllocationKey& key) {
  std::string stream = "main stream";
  if (!key.stream.empty()) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, key.stream.c_str(), (int)key.stream.size(), nullptr, 0,
                                          nullptr, nullptr);
    stream.assign((size_t)bytes, '\0');
    WideCharToMultiByte(CP_UTF8, 0, key.stream.c_str(), (int)key.stream.size(), &stream[0], bytes, nullptr, nullptr);
  }
  return stream + " #" + std::to_string(key.ordinal);
}

void armAllocationKey(const AllocationKey& key) {
  memFailInStream(key.stream.empty() ? nullptr : key.stream.c_str(), key.ordinal);
}

void startRecordingKeys() {
  KeyRecord& record = keyRecord();
  EnterCriticalSection(&record.lock);
  record.keys.clear();
  LeaveCriticalSection(&record.lock);
  // The counts restart before the hook goes in, so the first call recorded in a stream has ordinal
  // 1.
  memFailInStream(nullptr, 0);
  testHooks.allocationCounted = recordKey;
}

std::vector<AllocationKey> takeRecordedKeys() {
  testHooks.allocationCounted = nullptr;
  KeyRecord& record = keyRecord();
  EnterCriticalSection(&record.lock);
  std::vector<AllocationKey> keys(record.keys.begin(), record.keys.end());
  record.keys.clear();
  LeaveCriticalSection(&record.lock);
  for (size_t i = 0; i < keys.size(); i++) {
    // Sorted keys keep a stream together: main #1, main #2, D:\tree #1 expect 1, 2, 1, while main
    // #1, main #3 fails at the second key, where 2 is expected.
    const long expected = i > 0 && keys[i - 1].stream == keys[i].stream ? keys[i - 1].ordinal + 1 : 1;
    EXPECT_EQ(keys[i].ordinal, expected) << describe(keys[i]) << ": its stream's count has a gap";
  }
  return keys;
}
