/*
 * Checks an allocation layer that counts live blocks and held bytes and can be told to fail chosen
 * calls, and two functions that work out how far storage grows. The counters outlive a test, so
 * counts are compared with a value taken earlier in the same test. Failure rules also outlive the
 * call that sets them: memFailNth fires once, memFailSize stays until cleared, and memFailInStream
 * picks a call by its number within a named stream. A rule left armed could reach later tests, so
 * tests use up or clear what they set.
 */
#include "app/memory.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <process.h>

#include <string>
#include <vector>

#include "app/test_hooks.h"

namespace {

// The count reaches before + 2 after two allocations, stays there when one block is reallocated,
// becomes before + 3 when null is reallocated, and returns to before after the frees. Freeing null
// must not lower it further.
TEST(MemoryTest, CountsLiveBlocksThroughAllocateReallocateFree) {
  const long before = memLiveBlocks();
  void* plain = memAlloc(64);
  void* zeroed = memAllocZeroed(32);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(zeroed, nullptr);
  EXPECT_EQ(memLiveBlocks(), before + 2);
  for (int i = 0; i < 32; i++) EXPECT_EQ(((unsigned char*)zeroed)[i], 0) << "byte " << i;

  void* grown = memRealloc(plain, 4096);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(memLiveBlocks(), before + 2) << "a reallocation neither adds nor removes a block";
  void* fromNull = memRealloc(nullptr, 16);
  ASSERT_NE(fromNull, nullptr);
  EXPECT_EQ(memLiveBlocks(), before + 3) << "reallocating null allocates";

  memFree(grown);
  memFree(zeroed);
  memFree(fromNull);
  memFree(nullptr);
  EXPECT_EQ(memLiveBlocks(), before);
}

TEST(MemoryTest, HeldBytesFollowTheBlocksAndTheirMost) {
  // The peak may stem from an earlier test, so it is reset before this test's own peak is
  // measured.
  memResetMostHeldBytes();
  const uint64_t held = memHeldBytes();
  void* block = memAlloc(1000);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(memHeldBytes(), held + 1000);
  // The new size replaces the old one in the total: held + 3000, not held + 4000. The peak checked
  // at the end shows that both sizes were never counted together.
  block = memRealloc(block, 3000);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(memHeldBytes(), held + 3000);
  memFailNth(1);
  EXPECT_EQ(memRealloc(block, 9000), nullptr);
  EXPECT_EQ(memHeldBytes(), held + 3000) << "a failed reallocation keeps the old block";
  memFree(block);
  EXPECT_EQ(memHeldBytes(), held);
  EXPECT_EQ(memMostHeldBytes(), held + 3000);
}

// Plain and zeroed allocations share one countdown, so the third call overall fails although it is
// only the second memAlloc.
TEST(MemoryTest, FailsExactlyTheNthCallThenRecovers) {
  memFailNth(3);
  void* first = memAlloc(8);
  void* second = memAllocZeroed(8);
  void* third = memAlloc(8);
  void* fourth = memAlloc(8);
  EXPECT_NE(first, nullptr);
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(third, nullptr);
  EXPECT_NE(fourth, nullptr) << "the rule fires once";
  memFree(first);
  memFree(second);
  memFree(fourth);
}

TEST(MemoryTest, FailedReallocationKeepsTheOldBlock) {
  const long before = memLiveBlocks();
  unsigned char* block = (unsigned char*)memAlloc(4);
  ASSERT_NE(block, nullptr);
  block[0] = 0xAB;
  memFailNth(1);
  // The null result is not stored in block, which still owns its 4 bytes and is freed below.
  EXPECT_EQ(memRealloc(block, 1 << 20), nullptr);
  EXPECT_EQ(block[0], 0xAB);
  EXPECT_EQ(memLiveBlocks(), before + 1);
  memFree(block);
  EXPECT_EQ(memLiveBlocks(), before);
}

// The rule matches the exact size, so 1081 passes, and a reallocation is judged by its new size.
// It keeps failing after a hit, so it must be cleared before 1080 bytes can be had again.
TEST(MemoryTest, FailsEveryCallOfTheChosenSize) {
  memFailSize(1080);
  EXPECT_EQ(memAlloc(1080), nullptr);
  EXPECT_EQ(memAllocZeroed(1080), nullptr);
  void* other = memAlloc(1081);
  EXPECT_NE(other, nullptr);
  void* grown = memRealloc(other, 1080);
  EXPECT_EQ(grown, nullptr);
  memFree(other);
  memClearFailures();
  void* now = memAlloc(1080);
  EXPECT_NE(now, nullptr) << "cleared rules no longer fail";
  memFree(now);
}

// Blocks of a private heap enter the same live count and obey the same failure rules as ordinary
// ones. They are freed before the heap is destroyed, so the final count does not depend on what
// destruction does with live blocks.
TEST(MemoryTest, APrivateHeapsBlocksCountAndFailLikeTheOthersAndItsPagesGoBackWhenItIsDestroyed) {
  const long before = memLiveBlocks();
  memFailNth(1);
  EXPECT_EQ(memHeapCreate(), nullptr) << "creating a heap is an allocation call";
  MemHeap* heap = memHeapCreate();
  ASSERT_NE(heap, nullptr);
  EXPECT_EQ(memLiveBlocks(), before) << "the heap itself is no block";

  memFailNth(1);
  EXPECT_EQ(memHeapAlloc(heap, 64), nullptr);
  memFailSize(4096);
  EXPECT_EQ(memHeapAllocZeroed(heap, 4096), nullptr);
  memClearFailures();
  unsigned char* zeroed = (unsigned char*)memHeapAllocZeroed(heap, 4096);
  ASSERT_NE(zeroed, nullptr);
  for (int i = 0; i < 4096; i += 512) EXPECT_EQ(zeroed[i], 0) << "byte " << i;
  zeroed[0] = 0xCD;
  memFailNth(1);
  EXPECT_EQ(memHeapRealloc(heap, zeroed, 8192), nullptr);
  EXPECT_EQ(zeroed[0], 0xCD) << "a failed reallocation keeps the block";
  unsigned char* grown = (unsigned char*)memHeapRealloc(heap, zeroed, 8192);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(grown[0], 0xCD);
  EXPECT_EQ(memLiveBlocks(), before + 1);

  // A block of 4 MiB, as a large listing takes, and what it leaves once the heap is gone.
  char* large = (char*)memHeapAlloc(heap, 4u << 20);
  ASSERT_NE(large, nullptr);
  large[(4u << 20) - 1] = 1;
  EXPECT_EQ(memLiveBlocks(), before + 2);
  memHeapFree(heap, large);
  memHeapFree(heap, grown);
  memHeapFree(heap, nullptr);
  EXPECT_EQ(memLiveBlocks(), before);
  memHeapDestroy(heap);
  MEMORY_BASIC_INFORMATION region;
  // Here grown serves only as an address. VirtualQuery reports the state of its page without
  // reading the memory, which may no longer be accessible.
  ASSERT_EQ(VirtualQuery(grown, &region, sizeof region), sizeof region);
  EXPECT_NE(region.State, (DWORD)MEM_COMMIT) << "the heap's pages went back to the system";
  memHeapDestroy(nullptr);
}

// Whether one allocation call fails now; the block is given back at once.
bool callFails() {
  void* block = memAlloc(16);
  memFree(block);
  return block == nullptr;
}

// What a script of the stream tests does on the calling thread, or on a thread of its own.
enum class Op {
  Enter,   // memStreamEnter(name)
  Leave,   // memStreamLeave()
  Call,    // one call, which must succeed
  Fails,   // one call, which must fail
  Beside,  // a thread of its own enters `name` (main stream when null), makes three calls
           // and leaves, and is joined; `failing` of its calls fail (the second, when 1)
};
// The defaults let a script write {Op::Call} alone; name matters to Enter and Beside, failing to
// Beside.
struct Step {
  Op op;
  const wchar_t* name = nullptr;
  int failing = 0;
};

// Handed to the thread by address: name goes in, failures comes back. It lives on the stack of
// failuresBeside, which must therefore wait for the thread before it returns.
struct BesideRun {
  const wchar_t* name;
  int failures;
};

unsigned __stdcall callBeside(void* parameter) {
  auto* run = (BesideRun*)parameter;
  if (run->name) memStreamEnter(run->name);
  for (int call = 0; call < 3; call++) run->failures += callFails();
  if (run->name) memStreamLeave();
  return 0;
}

int failuresBeside(const wchar_t* name) {
  BesideRun run{name, 0};
  HANDLE thread = (HANDLE)_beginthreadex(nullptr, 0, callBeside, &run, 0, nullptr);
  // No caller expects a negative count, so a thread that could not start fails the comparison.
  if (!thread) return -1;
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return run.failures;
}

class MemoryStreamTest : public ::testing::Test {
 protected:
  // Runs even when a fatal assertion ends a test early, so neither an armed rule nor the hook
  // reaches the next test.
  void TearDown() override {
    memClearFailures();
    testHooks.allocationCounted = nullptr;
  }
};

// With one count for every thread, a call's number in a step on several threads was
// wherever the scheduler put it, so a failure meant for one place hit another.
TEST_F(MemoryStreamTest, TheArmedCallIsTheOrdinalOfItsStreamWhateverOtherStreamsAndThreadsDo) {
  const wchar_t* const main = nullptr;
  // One script and the rule armed before it. In the first case three calls in walk leave the main
  // stream's count at 0, so the next call is main 1 and succeeds, and the one after it is main 2
  // and fails.
  struct Case {
    const char* name;
    const wchar_t* stream;
    long ordinal;
    std::vector<Step> steps;
    const wchar_t* enteredBefore = nullptr;  // entered, with two calls, before the arming
  } const cases[] = {
      {"the main stream's second call, after calls in a stream", main, 2,
       {{Op::Enter, L"walk"}, {Op::Call}, {Op::Call}, {Op::Call}, {Op::Leave}, {Op::Call}, {Op::Fails}, {Op::Call}}},
      {"a stream's third call, between other threads' calls", L"walk", 3,
       {{Op::Beside, L"other"}, {Op::Beside, main},   {Op::Enter, L"walk"}, {Op::Call},
        {Op::Beside, L"other"}, {Op::Beside, main},   {Op::Call},           {Op::Fails},
        {Op::Call},             {Op::Leave},          {Op::Call}}},
      {"a stream on another thread", L"other", 2, {{Op::Call}, {Op::Beside, L"other", 1}, {Op::Beside, L"other", 0}}},
      {"each entry counts from 0 again: the second pass reaches the call the first did not", L"walk", 2,
       {{Op::Enter, L"walk"}, {Op::Call}, {Op::Leave}, {Op::Enter, L"walk"}, {Op::Call}, {Op::Fails}, {Op::Leave}}},
      {"a stream entered before the arming counts from the arming", L"early", 1,
       {{Op::Fails}, {Op::Call}, {Op::Leave}}, L"early"},
      {"a nested stream leaves its enclosing stream's count where it was", L"outer", 2,
       {{Op::Enter, L"outer"}, {Op::Call}, {Op::Enter, L"inner"}, {Op::Call}, {Op::Call}, {Op::Leave}, {Op::Fails},
        {Op::Leave}}},
      {"an inner stream's own ordinal", L"inner", 2,
       {{Op::Enter, L"outer"}, {Op::Call}, {Op::Call}, {Op::Enter, L"inner"}, {Op::Call}, {Op::Fails}, {Op::Leave},
        {Op::Call}, {Op::Leave}}},
      {"a name that differs in its last unit is another stream", L"D:\\tree\\alpha", 1,
       {{Op::Enter, L"D:\\tree\\alphb"}, {Op::Call}, {Op::Leave}, {Op::Enter, L"D:\\tree\\alpha"}, {Op::Fails},
        {Op::Leave}}},
      {"ordinal 0 fails nothing", main, 0, {{Op::Call}, {Op::Enter, L"walk"}, {Op::Call}, {Op::Leave}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The two calls made here must not count: arming starts the stream again from 0, so ordinal 1
    // is the next call. The script's own Leave step closes this entry.
    if (c.enteredBefore) {
      memStreamEnter(c.enteredBefore);
      EXPECT_FALSE(callFails());
      EXPECT_FALSE(callFails());
    }
    memFailInStream(c.stream, c.ordinal);
    bool failed = false;
    for (size_t n = 0; n < c.steps.size(); n++) {
      SCOPED_TRACE("step " + std::to_string(n + 1));
      const Step& step = c.steps[n];
      switch (step.op) {
        case Op::Enter: memStreamEnter(step.name); break;
        case Op::Leave: memStreamLeave(); break;
        case Op::Call: EXPECT_FALSE(callFails()); break;
        case Op::Fails:
          EXPECT_TRUE(callFails());
          failed = true;
          break;
        case Op::Beside: {
          const int failures = failuresBeside(step.name);
          EXPECT_EQ(failures, step.failing);
          // Stays true once set, because a later Beside step may report no failures, as in the
          // case with two of them.
          failed = failed || failures > 0;
          break;
        }
      }
    }
    EXPECT_EQ(memStreamFailureMade(), failed);
    EXPECT_FALSE(callFails()) << "the armed call fails once";
    // Needed before the next row, which may make calls of its own ahead of arming its rule.
    memClearFailures();
  }
}

// The hook receives no context pointer, so noteKey collects into a global. No lock is needed here,
// since failuresBeside joins its thread before the test makes another call.
std::vector<std::string> keysCounted;
void noteKey(const wchar_t* stream, long ordinal) {
  std::string name = "main";
  if (stream) name.assign(stream, stream + wcslen(stream));
  keysCounted.push_back(name + " " + std::to_string(ordinal));
}

TEST_F(MemoryStreamTest, EveryCallIsReportedWithItsKeyAndClearedRulesFailNothing) {
  // Armed and cleared at once. The second call in walk below is the one this rule would have
  // failed.
  memFailInStream(L"walk", 2);
  memClearFailures();
  keysCounted.clear();
  testHooks.allocationCounted = noteKey;
  // Ordinal 0 fails nothing, but arming restarts the counts, so the next call is main 1.
  memFailInStream(nullptr, 0);
  EXPECT_FALSE(callFails());
  memStreamEnter(L"walk");
  EXPECT_FALSE(callFails());
  EXPECT_FALSE(callFails()) << "a cleared rule";
  memStreamLeave();
  EXPECT_FALSE(callFails());
  memStreamEnter(L"walk");
  EXPECT_FALSE(callFails());
  memStreamLeave();
  EXPECT_EQ(failuresBeside(L"side"), 0);
  testHooks.allocationCounted = nullptr;
  // The main stream resumes at 2 once walk is left, while the second entry into walk starts again
  // at 1.
  EXPECT_EQ(keysCounted, (std::vector<std::string>{"main 1", "walk 1", "walk 2", "main 2", "walk 1", "side 1",
                                                    "side 2", "side 3"}));
  EXPECT_FALSE(memStreamFailureMade());
}

// A capacity that holds needed comes back unchanged. Otherwise it doubles, starting from first
// when empty, until it holds needed, and is cut to limit: from 64, a need of 600 goes 128, 256,
// 512, 1024, or ends at 1000 if that is the limit. A result of 0 means that needed exceeds limit.
// With capacity and first both 0 the doubling starts at 1, so a need of 3 gives 4.
TEST(GrownCapacityTest, DoublesFromTheFirstSizeAndStopsAtTheLimit) {
  struct Case {
    const char* name;
    uint64_t capacity, needed, first, limit, expected;
  };
  // Doubling top / 2 + 1, which is 2^63, would wrap to 0 in 64 bits, so that row must end at the
  // limit.
  const uint64_t top = UINT64_MAX;
  const Case cases[] = {
      {"already holds it", 64, 64, 16, 1000, 64},
      {"holds fewer than it has", 64, 3, 16, 1000, 64},
      {"empty starts at first", 0, 1, 16, 1000, 16},
      {"empty, first too small, doubles", 0, 40, 16, 1000, 64},
      {"one past doubles once", 64, 65, 16, 1000, 128},
      {"far past doubles until it holds", 64, 600, 16, 4096, 1024},
      {"far past meets the limit on the way", 64, 600, 16, 1000, 1000},
      {"doubling passes the limit: stops there", 600, 601, 16, 1000, 1000},
      {"exactly the limit", 500, 1000, 16, 1000, 1000},
      {"past the limit cannot grow", 500, 1001, 16, 1000, 0},
      {"first above the limit is cut to it", 0, 5, 4096, 1000, 1000},
      {"first of 0 still grows", 0, 3, 0, 1000, 4},
      {"near the top of 64 bits does not wrap", top / 2 + 1, top / 2 + 2, 16, top, top},
      {"32-bit count past 2^31 doubles into 64 bits", 0x80000000u, 0x80000001u, 16, top,
       0x100000000u},
      {"the whole range", top - 1, top, 16, top, top},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(grownCapacity(row.capacity, row.needed, row.first, row.limit), row.expected);
  }
}

// A step is 1 MiB or an eighth of the committed size, whichever is larger, rounded up to 4096-byte
// pages and capped at the reservation's end. For 9 MiB + 4096 = 9441280 an eighth is 1180160; the
// sum 10621440 is 2593.125 pages, so the answer is 2594 pages, 10625024 bytes. A reservation of
// 5000 ends at 8192, so a need of 8193 gives 0.
TEST(CommittedBytesForTest, GrowsByAMebibyteOrAnEighthInWholePagesAndStopsAtTheReservation) {
  struct Case {
    const char* name;
    uint64_t committed, needed, reserved, expected;
  };
  // In the last row top - 4095 is 2^64 - 4096, the highest page boundary 64 bits can hold;
  // rounding top itself up would wrap to 0.
  const uint64_t MiB = 1u << 20, top = UINT64_MAX;
  const Case cases[] = {
      {"already holds it", 2 * MiB, 2 * MiB, 64 * MiB, 2 * MiB},
      {"holds more than needed", 2 * MiB, 5, 64 * MiB, 2 * MiB},
      {"empty: a first MiB", 0, 1, 64 * MiB, MiB},
      {"empty: the MiB steps that hold it", 0, 3 * MiB + 1, 64 * MiB, 4 * MiB},
      {"below 8 MiB a step is 1 MiB", 7 * MiB, 7 * MiB + 1, 64 * MiB, 8 * MiB},
      {"at 8 MiB an eighth is still 1 MiB", 8 * MiB, 8 * MiB + 1, 64 * MiB, 9 * MiB},
      {"past 8 MiB a step is an eighth", 16 * MiB, 16 * MiB + 1, 64 * MiB, 18 * MiB},
      {"an eighth off a page is rounded up to one", 9 * MiB + 4096, 9 * MiB + 4097, 64 * MiB, 10625024},
      {"a step that passes the reservation stops there", 60 * MiB, 60 * MiB + 1, 64 * MiB, 64 * MiB},
      {"a reservation off a page ends at its last page", 0, 100, 5000, 8192},
      {"exactly the reservation", 0, 5000, 5000, 8192},
      {"past the reservation cannot grow", 0, 8193, 5000, 0},
      {"near the top of 64 bits does not wrap", top - 8 * MiB, top - 4096, top, top - 4095},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(committedBytesFor(row.committed, row.needed, row.reserved), row.expected);
  }
}

// Reserved address space counts as one block until it is released; reserving and
// committing fail as any allocation does, what was committed reads and writes, and only
// committed pages count as held.
TEST(MemoryTest, ReservationsCountAndFailLikeBlocksAndCommitPageByPage) {
  const long before = memLiveBlocks();
  memFailNth(1);
  EXPECT_EQ(memReserve(1u << 30), nullptr);
  EXPECT_EQ(memLiveBlocks(), before);
  memResetMostHeldBytes();
  const uint64_t held = memHeldBytes();
  char* reserved = (char*)memReserve(1u << 30);
  ASSERT_NE(reserved, nullptr);
  EXPECT_EQ(memLiveBlocks(), before + 1);
  MEMORY_BASIC_INFORMATION region;
  ASSERT_EQ(VirtualQuery(reserved, &region, sizeof region), sizeof region);
  EXPECT_EQ(region.State, (DWORD)MEM_RESERVE) << "nothing is committed by reserving";

  EXPECT_EQ(memHeldBytes(), held) << "reserved pages are not held";

  memFailSize(8192);
  EXPECT_FALSE(memCommit(reserved, 0, 8192));
  memClearFailures();
  ASSERT_EQ(VirtualQuery(reserved, &region, sizeof region), sizeof region);
  EXPECT_EQ(region.State, (DWORD)MEM_RESERVE) << "a failed commit commits nothing";
  EXPECT_EQ(memHeldBytes(), held);
  // The arguments after the base are the bytes already committed and the total wanted, not a
  // further amount: going from 8192 to 12288 adds one page and leaves 12288 held.
  ASSERT_TRUE(memCommit(reserved, 0, 8192));
  ASSERT_TRUE(memCommit(reserved, 8192, 12288));
  EXPECT_TRUE(memCommit(reserved, 12288, 4096)) << "nothing more to commit";
  EXPECT_EQ(memHeldBytes(), held + 12288);
  reserved[0] = 1;
  reserved[12287] = 2;
  EXPECT_EQ(reserved[12287], 2);
  // Here the bytes to keep come before the bytes committed, so 8192 bytes leave the held count.
  memDecommit(reserved, 4096, 12288);
  ASSERT_EQ(VirtualQuery(reserved + 4096, &region, sizeof region), sizeof region);
  EXPECT_EQ(region.State, (DWORD)MEM_RESERVE) << "the pages past 4096 went back";
  EXPECT_EQ(reserved[0], 1) << "the first page stays";
  EXPECT_EQ(memHeldBytes(), held + 4096);
  EXPECT_EQ(memMostHeldBytes(), held + 12288) << "the most held";
  // The second argument is the size still committed, 4096 since the decommit above, and the held
  // count falls by that much.
  memRelease(reserved, 4096);
  EXPECT_EQ(memHeldBytes(), held);
  EXPECT_EQ(memLiveBlocks(), before);
  ASSERT_EQ(VirtualQuery(reserved, &region, sizeof region), sizeof region);
  EXPECT_EQ(region.State, (DWORD)MEM_FREE);
  memRelease(nullptr, 0);
  EXPECT_EQ(memLiveBlocks(), before);
}

}  // namespace
