/*
 * Pins down formatWide, a printf-like formatter for wide text, by its exact output. The tests
 * cover the conversions, the rounding of fixed-point numbers and the cutting of text that does not
 * fit. Capacity counts units including the terminator, and the result is the number of units
 * written without it, or -1 when the capacity is 0. Every test formats into a local buffer, so
 * none depends on another.
 */
#include "lists/format.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FormatWide, ConversionsUsedByTheProgram) {
  wchar_t out[128];
  formatWide(out, 128, L"当前时间: %s", L"2026-01-02 03:04:05");
  EXPECT_STREQ(out, L"当前时间: 2026-01-02 03:04:05");
  // %S takes a narrow string and %s a wide one; swapping them would read the argument with the
  // wrong unit size.
  formatWide(out, 128, L"Build Time: %S %S", "Oct 11 2026", "19:46:40");
  EXPECT_STREQ(out, L"Build Time: Oct 11 2026 19:46:40");
  formatWide(out, 128, L"%c: %s", L'C', L"本地磁盘");
  EXPECT_STREQ(out, L"C: 本地磁盘");
  formatWide(out, 128, L"已选 %d / %d 个磁盘", 7, 26);
  EXPECT_STREQ(out, L"已选 7 / 26 个磁盘");
  // Each value needs its own conversion: 4000000000 is too large for a signed 32-bit int, and the
  // last one is the largest 64-bit value.
  formatWide(out, 128, L"%d|%u|%llu", -42, 4000000000u, 18446744073709551615ull);
  EXPECT_STREQ(out, L"-42|4000000000|18446744073709551615");
  formatWide(out, 128, L"%04d-%02d-%02d %02d:%02d", 1601, 1, 2, 3, 4);
  EXPECT_STREQ(out, L"1601-01-02 03:04");
  formatWide(out, 128, L"%02x%02x%02x", 0x0a, 0xff, 0x00);
  EXPECT_STREQ(out, L"0aff00");
  // %5d pads 42 on the left to five units, which with the literal space makes four spaces; %-4d
  // pads 7 on the right.
  formatWide(out, 128, L"100%% %5d|%-4d|%X", 42, 7, 0xBEEF);
  EXPECT_STREQ(out, L"100%    42|7   |BEEF");
}

TEST(FormatWide, FixedPointIsTheExactValueRoundedHalfToEven) {
  struct Case {
    // The binary value of the double decides, not the decimal written here. Only fractions such as
    // 1.125 or 2.5 are true ties and go to the even digit; 0.35 is stored slightly low and goes
    // down, 0.005 slightly high and goes up.
    double value;
    const wchar_t* format;
    // Null marks the one value whose text is too long to spell out; it is checked in parts below.
    const wchar_t* expected;
  } const cases[] = {
      {1.125, L"%.2f", L"1.12"},     // exact half: to even
      {1.375, L"%.2f", L"1.38"},     // exact half: to even, upwards
      {0.25, L"%.1f", L"0.2"},
      {0.75, L"%.1f", L"0.8"},
      {0.35, L"%.1f", L"0.3"},       // 0.34999999999999997779...
      {2.675, L"%.2f", L"2.67"},     // 2.67499999999999982236...
      {1.5, L"%.1f", L"1.5"},
      {1023.999, L"%.2f", L"1024.00"},
      {0.0, L"%.2f", L"0.00"},
      {-1.125, L"%.2f", L"-1.12"},
      {0.005, L"%.2f", L"0.01"},     // 0.005000000000000000104...
      {9.995, L"%.2f", L"9.99"},     // 9.99499999999999921840...
      {2.5, L"%.0f", L"2"},
      {3.5, L"%.0f", L"4"},
      {1e300, L"%.1f", nullptr},
      {1.0 / 3.0, L"%f", L"0.333333"},
      {2048.0, L"%.2f", L"2048.00"},
  };
  for (const Case& c : cases) {
    // Room for the longest case: 301 digits, the point, one decimal and the terminator make 304
    // units.
    wchar_t out[400];
    formatWide(out, 400, c.format, c.value);
    if (!c.expected) {
      // The double nearest 1e300 has 301 integer digits, beginning 10000000000000000525.
      std::wstring text = out;
      EXPECT_EQ(text.size(), 301u + 2u);
      // Twenty digits are more than a double's 17 significant ones, so a formatter that fills up
      // with zeros after those would fail here.
      EXPECT_EQ(text.substr(0, 20), L"10000000000000000525");
      EXPECT_EQ(text.substr(text.size() - 2), L".0");
      continue;
    }
    EXPECT_STREQ(out, c.expected) << c.format << " of " << c.value;
  }
}

TEST(FormatWide, CutsToCapacityAndAlwaysTerminates) {
  wchar_t out[8];
  for (int i = 0; i < 8; i++) out[i] = L'#';
  // The whole text, "abcdef-12", has 9 units. The result is the 4 units that fitted, not the full
  // length that C's snprintf would report.
  EXPECT_EQ(formatWide(out, 5, L"%s-%d", L"abcdef", 12), 4);
  EXPECT_STREQ(out, L"abcd");
  EXPECT_EQ(out[5], L'#') << "nothing is written past the capacity";

  EXPECT_EQ(formatWide(out, 1, L"anything %d", 5), 0);
  EXPECT_STREQ(out, L"");
  EXPECT_EQ(formatWide(out, 3, L"%.2f", 1.125), 2);
  EXPECT_STREQ(out, L"1.");
  EXPECT_EQ(formatWide(nullptr, 0, L"x"), -1);
  // The calls above have overwritten this unit, so the marker is set again before the capacity 0
  // check.
  out[0] = L'#';
  EXPECT_EQ(formatWide(out, 0, L"x"), -1);
  EXPECT_EQ(out[0], L'#') << "capacity 0 writes nothing";
  // An exact fit: seven units and the terminator fill all eight.
  EXPECT_EQ(formatWide(out, 8, L"%s", L"1234567"), 7);
  EXPECT_STREQ(out, L"1234567");
}

TEST(FormatWide, SmallCapacitiesCutEveryConversionAndTerminate) {
  struct Row {
    const char* name;
    // The full text has 24 units, so 25 is the smallest capacity that holds it, and 24 already
    // loses the final 2. The other values put the cut inside or right after each kind of
    // conversion.
    size_t capacity;
    const wchar_t* text;
  } const rows[] = {
      {"capacity 1: only the terminator", 1, L""},
      {"capacity 2: the first unit", 2, L"共"},
      {"capacity 5: inside the first %s", 5, L"共 1."},
      {"capacity 9: the whole first %s", 9, L"共 1.5 GB"},
      {"capacity 10: inside the literal", 10, L"共 1.5 GB "},
      {"capacity 13: inside %.2f", 13, L"共 1.5 GB | 1"},
      {"capacity 16: the whole %.2f", 16, L"共 1.5 GB | 1.12"},
      {"capacity 18: after %c, before %S", 18, L"共 1.5 GB | 1.12 D"},
      {"capacity 19: inside %S", 19, L"共 1.5 GB | 1.12 Da"},
      {"capacity 23: inside %04d", 23, L"共 1.5 GB | 1.12 Dab 00"},
      {"capacity 24: one unit short", 24, L"共 1.5 GB | 1.12 Dab 004"},
      {"capacity 25: everything", 25, L"共 1.5 GB | 1.12 Dab 0042"},
      {"capacity 100: everything", 100, L"共 1.5 GB | 1.12 Dab 0042"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    wchar_t out[128];
    for (wchar_t& unit : out) unit = L'#';
    int written = formatWide(out, row.capacity, L"共 %s | %.2f %c%S %04d", L"1.5 GB", 1.125, L'D',
                             "ab", 42);
    EXPECT_STREQ(out, row.text);
    EXPECT_EQ(written, (int)wcslen(row.text));
    // Only units from the capacity on have to be untouched; those between the terminator and the
    // capacity are not checked.
    for (size_t i = row.capacity; i < 128; i++)
      ASSERT_EQ(out[i], L'#') << "unit " << i << " is past the capacity";
  }
}

}  // namespace
