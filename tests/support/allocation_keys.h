#pragma once
// Allocation calls named as app/memory.h names them, for the tests that fail them one at a
// time: a key is a call's stream and its ordinal there. A run without failures records the
// keys of what it does; each later run arms one of them.
#include <string>
#include <vector>

// Its stream (empty for the main stream) and its ordinal there, 1 for the stream's first call.
struct AllocationKey {
  std::wstring stream;
  long ordinal = 0;
  bool operator<(const AllocationKey& other) const;
};
// "main stream #3", "D:\\tree\\alpha #5".
std::string describe(const AllocationKey& key);

// The call of the key fails, once, with every stream counted from now; ordinal 0 fails
// nothing. Armed while no other thread allocates.
void armAllocationKey(const AllocationKey& key);
// Arms nothing and records the key of every allocation call from now on, on any thread.
void startRecordingKeys();
// Stops the recording and returns its keys: the main stream's first, then the other streams
// by name, each stream by ordinal. A key met twice (a listing made again from its start) is
// one key. Every stream counts 1, 2, 3 and so on; a gap fails the test.
std::vector<AllocationKey> takeRecordedKeys();
