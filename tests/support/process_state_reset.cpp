// Linked into every test executable: after each test the process state goes back to its
// state before start-up, test seams included, so that nothing a test left set reaches the
// next test, not even when it failed halfway. Start-up itself keeps the seams a test armed
// for it; this reset comes after the test, when its sessions have closed.
#include <gtest/gtest.h>

#include "app/process_state.h"

namespace {

class ProcessStateReset : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override { resetProcessState(); }
};

// The listeners own what they are given.
const bool resetAfterEachTest = (::testing::UnitTest::GetInstance()->listeners().Append(new ProcessStateReset), true);

}  // namespace
