/*
 * Checks the counting allocator and its failure rules by comparing memLiveBlocks with a value read
 * at the start of a test and by making chosen calls return null. The count is relative because
 * other code in the process may already hold blocks. A failure rule is shared state that outlives
 * the call that set it, so the fixture clears it before and after each test.
 */
#include "app/memory.h"

#include <gtest/gtest.h>

namespace {

class MemoryTest : public ::testing::Test {
 protected:
  void SetUp() override { memClearFailures(); }
  void TearDown() override { memClearFailures(); }
};

TEST_F(MemoryTest, CountsLiveBlocksThroughAllocateReallocateFree) {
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

TEST_F(MemoryTest, FailsExactlyTheNthCallThenRecovers) {
  // The count runs across memAlloc and memAllocZeroed together: calls 1 and 2 succeed, call 3
  // returns null, call 4 succeeds again.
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

TEST_F(MemoryTest, FailedReallocationKeepsTheOldBlock) {
  const long before = memLiveBlocks();
  unsigned char* block = (unsigned char*)memAlloc(4);
  ASSERT_NE(block, nullptr);
  block[0] = 0xAB;
  // Set after the first allocation, so that call 1 is the memRealloc below.
  memFailNth(1);
  EXPECT_EQ(memRealloc(block, 1 << 20), nullptr);
  EXPECT_EQ(block[0], 0xAB);
  EXPECT_EQ(memLiveBlocks(), before + 1);
  memFree(block);
  EXPECT_EQ(memLiveBlocks(), before);
}

TEST_F(MemoryTest, FailsEveryCallOfTheChosenSize) {
  memFailSize(1080);
  EXPECT_EQ(memAlloc(1080), nullptr);
  EXPECT_EQ(memAllocZeroed(1080), nullptr);
  void* other = memAlloc(1081);
  EXPECT_NE(other, nullptr);
  void* grown = memRealloc(other, 1080);
  EXPECT_EQ(grown, nullptr);
  // The failed memRealloc did not take this block over, so it still has to be freed here.
  memFree(other);
  memClearFailures();
  void* now = memAlloc(1080);
  EXPECT_NE(now, nullptr) << "cleared rules no longer fail";
  memFree(now);
}

}  // namespace
