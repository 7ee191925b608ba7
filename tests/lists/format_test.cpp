/*
 * Checks the exact text that the size, capacity, date and attribute formatters write, with a
 * single table driving all four. Each row names its formatter and run() passes the input on in the
 * type that formatter takes. The output buffer is filled with a marker before each call, so the
 * same pass also catches writes behind the terminator. The rows share no state and can be added or
 * reordered freely.
 */
#include "lists/format.h"

#include <gtest/gtest.h>

#include <stdint.h>
#include <wchar.h>

namespace {

enum Formatter { SIZE, CAPACITY, DATE, ATTRIBUTES };

// Splits a count of 100 ns ticks since 1601 into the two 32-bit halves of a FILETIME; the cast to
// DWORD keeps the low half.
FILETIME fileTime(uint64_t ticks) {
  FILETIME time;
  time.dwLowDateTime = (DWORD)ticks;
  time.dwHighDateTime = (DWORD)(ticks >> 32);
  return time;
}

// All inputs travel as uint64_t, so a size, a tick count and attribute bits fit one table column.
// Attributes are cut back to 32 bits here.
void run(Formatter formatter, uint64_t input, wchar_t* out) {
  switch (formatter) {
    case SIZE: formatSize(input, out); break;
    case CAPACITY: formatCapacity(input, out); break;
    case DATE: formatDate(fileTime(input), out); break;
    case ATTRIBUTES: formatAttributes((uint32_t)input, out); break;
  }
}

TEST(DisplayTexts, EveryFormatterGivesItsExactText) {
  struct Row {
    const char* name;
    Formatter formatter;
    // Units are chosen from the bytes before rounding: 1048575 is still below 1 MB, so it shows as
    // 1024.00 KB. Capacities have one decimal up to GB and two in TB. The date input ending in
    // 199999999 is one tick short of 05:07 and still shows 05:06.
    uint64_t input;
    const wchar_t* text;
  } const rows[] = {
      {"size 0", SIZE, 0, L"0 B"},
      {"size 1023", SIZE, 1023, L"1023 B"},
      {"size 1024", SIZE, 1024, L"1.00 KB"},
      {"size 1152: 1.125 KB, a half, rounds to even", SIZE, 1152, L"1.12 KB"},
      {"size 1408: 1.375 KB rounds up to even", SIZE, 1408, L"1.38 KB"},
      {"size 1536", SIZE, 1536, L"1.50 KB"},
      {"size 1034: 1.009765625 KB", SIZE, 1034, L"1.01 KB"},
      {"size 1048575", SIZE, 1048575, L"1024.00 KB"},
      {"size 1048576", SIZE, 1048576, L"1.00 MB"},
      {"size 1179648: 1.125 MB", SIZE, 1179648, L"1.12 MB"},
      {"size 1073741823", SIZE, 1073741823, L"1024.00 MB"},
      {"size 1073741824", SIZE, 1073741824, L"1.00 GB"},
      {"size 2^40: no unit above GB", SIZE, 1099511627776ull, L"1024.00 GB"},
      {"size 2 TiB", SIZE, 2199023255552ull, L"2048.00 GB"},
      {"size 2^64 - 1", SIZE, UINT64_MAX, L"17179869184.00 GB"},
      {"capacity 0", CAPACITY, 0, L"0 B"},
      {"capacity 1023", CAPACITY, 1023, L"1023 B"},
      {"capacity 1024", CAPACITY, 1024, L"1.0 KB"},
      {"capacity 1280: 1.25 KB rounds to even", CAPACITY, 1280, L"1.2 KB"},
      {"capacity 1792: 1.75 KB rounds to even", CAPACITY, 1792, L"1.8 KB"},
      {"capacity 1048575", CAPACITY, 1048575, L"1024.0 KB"},
      {"capacity 1048576", CAPACITY, 1048576, L"1.0 MB"},
      {"capacity 1536 x 2^20", CAPACITY, 1536ull << 20, L"1.5 GB"},
      {"capacity 1342177280: 1.25 GB rounds to even", CAPACITY, 1342177280ull, L"1.2 GB"},
      {"capacity 2^40 - 1", CAPACITY, 1099511627775ull, L"1024.0 GB"},
      {"capacity 2^40", CAPACITY, 1099511627776ull, L"1.00 TB"},
      {"capacity 1.125 TB rounds to even", CAPACITY, 1236950581248ull, L"1.12 TB"},
      {"capacity 1.375 TB rounds to even", CAPACITY, 1511828488192ull, L"1.38 TB"},
      {"capacity 3 x 2^40", CAPACITY, 3298534883328ull, L"3.00 TB"},
      {"capacity 2^64 - 1", CAPACITY, UINT64_MAX, L"16777216.00 TB"},
      {"date FILETIME 0", DATE, 0, L"1601-01-01 00:00"},
      {"date of an index entry's time 0", DATE, 116444736000000000ull, L"1970-01-01 00:00"},
      {"date 1999-12-31 23:59", DATE, 125911583400000000ull, L"1999-12-31 23:59"},
      {"date: seconds are cut, not rounded", DATE, 134170744199999999ull, L"2026-03-04 05:06"},
      {"date: the last time Windows converts", DATE, 0x7FFFFFFFFFFFFFFFull, L"30828-09-14 02:48"},
      {"date with the top bit set", DATE, 0x8000000000000000ull, L"-"},
      {"date of all bits set", DATE, UINT64_MAX, L"-"},
      {"attributes 0", ATTRIBUTES, 0, L"普通"},
      {"attributes 0x10, directory only", ATTRIBUTES, 0x10, L"普通"},
      {"attributes 0x80, normal", ATTRIBUTES, 0x80, L"普通"},
      {"attributes 0x2", ATTRIBUTES, 0x2, L"隐藏 "},
      {"attributes 0x21", ATTRIBUTES, 0x21, L"只读 存档 "},
      {"attributes 0x827", ATTRIBUTES, 0x827, L"只读 隐藏 系统 存档 压缩 "},
      {"attributes: every bit, the others ignored", ATTRIBUTES, 0xFFFFFFFF, L"只读 隐藏 系统 存档 压缩 "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    wchar_t out[64];
    // Marks every unit, so that one the formatter wrote can be told from one it left alone.
    for (wchar_t& unit : out) unit = L'#';
    run(row.formatter, row.input, out);
    EXPECT_STREQ(out, row.text);
    // Starts one unit behind the terminator; from there to the end of the buffer the markers must
    // be intact.
    for (size_t i = wcslen(out) + 1; i < 64; i++)
      ASSERT_EQ(out[i], L'#') << "unit " << i << " written past the terminator";
  }
}

}  // namespace
