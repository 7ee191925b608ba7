// A pass's time in milliseconds from the performance counter's ticks and frequency.
#include "search/pass_time.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  const char* name;
  uint64_t ticks;
  uint64_t frequency;
  uint32_t ms;
};

const Case CASES[] = {
    {"no time", 0, 10000000, 0},
    {"0.4999 ms", 4999, 10000000, 0},
    {"half a millisecond", 5000, 10000000, 1},
    {"1.4999 ms", 14999, 10000000, 1},
    {"1.5 ms", 15000, 10000000, 2},
    // The ACPI power-management timer's 3,579,545 Hz, which divides no millisecond.
    {"1.4999 ms at an odd frequency", 5369, 3579545, 1},
    {"1.5002 ms at an odd frequency", 5370, 3579545, 2},
    {"a second and 1.5002 ms at an odd frequency", 3579545 + 5370, 3579545, 1002},
    {"an hour at an odd frequency", 3579545ull * 3600, 3579545, 3600000},
    {"the longest time that shows", 4294967295ull, 1000, 4294967295u},
    {"a second beyond it", 4294968000ull, 1000, 4294967295u},
    {"a count near 2^63", 9223372036854775807ull, 10000000, 4294967295u},
    {"a count near 2^63 at one tick a second", 9223372036854775807ull, 1, 4294967295u},
    // Times 1000, the whole seconds pass 2^64: wrapped around, they would read 384 ms.
    {"milliseconds beyond 64 bits", 18446744073709552ull, 1, 4294967295u},
    // Times 1000, a remainder of 2^61 passes 2^64: wrapped around, 1.5 s would read 1 s.
    {"1.5 s at 2^62 ticks a second", 6917529027641081856ull, 4611686018427387904ull, 1500},
    {"no frequency", 100, 0, 0},
};

TEST(PassTimeTest, TicksBecomeWholeMillisecondsRoundedHalfUp) {
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(millisecondsOfTicks(c.ticks, c.frequency), c.ms) << c.ticks << " ticks at " << c.frequency << " Hz";
  }
}

}  // namespace
