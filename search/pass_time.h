#pragma once
// The duration of a search pass in whole milliseconds, as the status line shows it.
#include <stdint.h>

// ticks counted at frequency ticks a second, in whole milliseconds rounded half up
// (1.4999 ms gives 1, 1.5 ms gives 2); UINT32_MAX for any longer time, 0 for a frequency
// of 0. Exact for every frequency below about 9 * 10^15 a second, and never overflows.
uint32_t millisecondsOfTicks(uint64_t ticks, uint64_t frequency);
