#include "app/test_hooks.h"

#include <gtest/gtest.h>
#include <shellapi.h>

#include "app/memory.h"
#include "app/process_state.h"
#include "app/startup.h"
#include "app/threads.h"
#include "index/directory_walker.h"
#include "index/index_store.h"
#include "index/walker_pool.h"
#include "scan/scan_thread.h"
#include "tests/support/state_probe.h"
#include "tests/support/worker_state_fixture.h"

namespace {

unsigned __stdcall endAtOnce(void*) { return 0; }

// Whether a thread of this kind can be started now; one that started is joined.
bool threadStarts(ThreadKind kind) {
  HANDLE thread = startThread(kind, endAtOnce, nullptr, /*stackBytes=*/0);
  if (!thread) return false;
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return true;
}

bool allocationFails(size_t bytes) {
  void* block = memAlloc(bytes);
  memFree(block);
  return block == nullptr;
}

int flushesSeen;
int keysSeen;

// Whether the first call of a stream of its own fails.
bool streamCallFails() {
  memStreamEnter(L"seam");
  const bool fails = allocationFails(24);
  memStreamLeave();
  return fails;
}

// Whether an allocation call reaches the hook that sees every call's key.
bool keyReported() {
  keysSeen = 0;
  memFree(memAlloc(24));
  return keysSeen != 0;
}

// Flushes two staged files into an empty building store; the entries it took in.
uint64_t entriesOfAFlush() {
  buildingStore = &indexStores[0];
  const wchar_t path[] = L"D:\\seam\\a.txt";
  for (int file = 0; file < 2; file++)
    if (!stageIndexFile(path, /*pathLength=*/13, /*nameLength=*/5, /*size=*/0, FILE_ATTRIBUTE_ARCHIVE, 0, 0)) return 0;
  flushIndexBatch();
  const uint64_t entries = indexStores[0].entryCount;
  releaseStore(&indexStores[0]);
  return entries;
}

// One seam: how a test arms it, and whether the program shows it when it runs now.
const StateProbe SEAMS[] = {
    {"a failing start step", [] { testHooks.failingStartStep = StartStep::Window; },
     [] { return testHooks.failingStartStep != StartStep::None; }},
    {"a thread kind that cannot start", [] { testHooks.failingThreadStart = ThreadKind::ScanThread; },
     [] { return !threadStarts(ThreadKind::ScanThread); }},
    {"the next allocation call failing", [] { memFailNth(1); }, [] { return allocationFails(24); }},
    {"an allocation size failing", [] { memFailSize(40); }, [] { return allocationFails(40); }},
    {"a stream's call failing", [] { memFailInStream(L"seam", 1); }, streamCallFails},
    {"a hook that sees every allocation call",
     [] { testHooks.allocationCounted = [](const wchar_t*, long) { keysSeen++; }; }, keyReported},
    {"a listing hook", [] { testHooks.listingOpened = [](const wchar_t*, int32_t) {}; },
     [] { return testHooks.listingOpened != nullptr; }},
    {"a lowered entry limit", [] { testHooks.indexEntryLimit = 1; }, [] { return entriesOfAFlush() != 2; }},
    {"a lowered pool limit", [] { testHooks.indexPoolUnitLimit = 20; }, [] { return entriesOfAFlush() != 2; }},
    {"a flush hook", [] { testHooks.indexFlushed = [] { flushesSeen++; }; },
     [] {
       flushesSeen = 0;
       entriesOfAFlush();
       return flushesSeen != 0;
     }},
    {"a scan pause hook", [] { testHooks.scanPaused = [](ScanPause) {}; },
     [] { return testHooks.scanPaused != nullptr; }},
    {"refused AVX2 kernels", [] { testHooks.wideKernelsRefused = true; },
     [] { return testHooks.wideKernelsRefused; }},
    {"a search chunk hook", [] { testHooks.searchChunkDone = [](uint64_t) {}; },
     [] { return testHooks.searchChunkDone != nullptr; }},
    {"a shell operation hook", [] { testHooks.shellOperationStarting = [](const SHFILEOPSTRUCTW&) {}; },
     [] { return testHooks.shellOperationStarting != nullptr; }},
    {"a replaced shell operation", [] { testHooks.shellOperationReplaced = [](SHFILEOPSTRUCTW*) { return 0; }; },
     [] { return testHooks.shellOperationReplaced != nullptr; }},
    {"a chosen attributes error", [] { testHooks.chosenAttributesError = [](const wchar_t*) { return 5u; }; },
     [] { return testHooks.chosenAttributesError != nullptr; }},
    {"a chosen attributes hook", [] { testHooks.chosenAttributes = [](const wchar_t*, uint32_t a) { return a; }; },
     [] { return testHooks.chosenAttributes != nullptr; }},
    {"a failing dialog message", [] { testHooks.failNextDialogMessage = 1; },
     [] { return testHooks.failNextDialogMessage != 0; }},
    // One more than a machine gives by default, so that no machine passes for armed.
    {"a walker count", [] { testHooks.walkerThreads = MAX_WALKER_THREADS + 1; },
     [] { return defaultWalkerThreads() == MAX_WALKER_THREADS + 1; }},
    {"a lowered listing budget",
     [] {
       testHooks.listingBudgetLowered = true;
       testHooks.listingBudgetBytes = 4096;
     },
     [] { return testHooks.listingBudgetLowered || testHooks.listingBudgetBytes != 0; }},
    {"walker threads that cannot start", [] { testHooks.failingWalkerFrom = 1; },
     [] { return testHooks.failingWalkerFrom != 0; }},
};

// What resetProcessState leaves must not hold the memory the probes made.
void resetEverything() {
  releaseProcessMemory();
  resetProcessState();
}

class TestHooksTest : public WorkerStateTest {};

// A seam a test armed and did not disarm, because it failed before its last line or
// forgot, went on acting in every later test of the same executable.
TEST_F(TestHooksTest, ResetOfTheProcessStateDisarmsEverySeam) { expectResetPutsBackEach(SEAMS, resetEverything); }

TEST_F(TestHooksTest, ARefusedThreadKindLeavesTheOtherKindsStarting) {
  testHooks.failingThreadStart = ThreadKind::UpdateCheck;
  EXPECT_FALSE(threadStarts(ThreadKind::UpdateCheck));
  for (ThreadKind kind : {ThreadKind::SearchWorker, ThreadKind::IndexBuilder, ThreadKind::ScanThread,
                          ThreadKind::DriveInfo, ThreadKind::Walker}) {
    SCOPED_TRACE((int)kind);
    EXPECT_TRUE(threadStarts(kind));
  }
}

}  // namespace
