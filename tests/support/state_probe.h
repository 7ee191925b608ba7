#pragma once
// A table check for a reset: each row names one piece of state, how a test leaves it
// changed, and how to see that it is changed. The reset must put back each row alone and
// all of them at once.
#include <gtest/gtest.h>

#include <stddef.h>

struct StateProbe {
  const char* name;
  void (*change)();
  bool (*changed)();
};

template <size_t N>
void expectResetPutsBackEach(const StateProbe (&probes)[N], void (*reset)()) {
  for (const StateProbe& probe : probes) {
    SCOPED_TRACE(probe.name);
    EXPECT_FALSE(probe.changed()) << "nothing is changed at the start of a test";
    probe.change();
    EXPECT_TRUE(probe.changed()) << "the probe sees the change";
    reset();
    EXPECT_FALSE(probe.changed());
  }
  for (const StateProbe& probe : probes) probe.change();
  reset();
  for (const StateProbe& probe : probes) {
    SCOPED_TRACE(probe.name);
    EXPECT_FALSE(probe.changed());
  }
}
