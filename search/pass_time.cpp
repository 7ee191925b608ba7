#include "search/pass_time.h"

uint32_t millisecondsOfTicks(uint64_t ticks, uint64_t frequency) {
  if (frequency == 0) return 0;
  // The remainder's milliseconds, rounded, are (remainder * 1000 + frequency / 2) /
  // frequency, which fits in 64 bits while frequency * 1000 does. A faster counter (none
  // is known) is slowed by halving both, which moves the result by far less than 1 ms.
  constexpr uint64_t FASTEST_EXACT = UINT64_MAX / 2000;
  while (frequency > FASTEST_EXACT) {
    frequency >>= 1;
    ticks >>= 1;
  }
  const uint64_t seconds = ticks / frequency;
  if (seconds > UINT32_MAX / 1000) return UINT32_MAX;
  const uint64_t remainder = ticks % frequency;
  const uint64_t ms = seconds * 1000 + (remainder * 1000 + frequency / 2) / frequency;
  return ms > UINT32_MAX ? UINT32_MAX : (uint32_t)ms;
}
