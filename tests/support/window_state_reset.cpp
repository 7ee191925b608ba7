// Linked into every test executable that links the window: after each test the window
// side's state goes back to its state before start-up too (app/window_state.h), beside
// the process state that support/process_state_reset.cpp resets, so that a batch left
// running or a remembered right click never reaches the next test.
#include <gtest/gtest.h>

#include "app/window_state.h"

namespace {

class WindowStateReset : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override { resetWindowState(); }
};

// The listeners own what they are given.
const bool resetAfterEachTest = (::testing::UnitTest::GetInstance()->listeners().Append(new WindowStateReset), true);

}  // namespace
