// The form in which paths are shown in questions, refusals and the status line.
#include "todo/shown_path.h"

#include <gtest/gtest.h>

#include <wchar.h>

#include <string>

namespace {

// A name with a line break forged a line of the text it was shown in, and one with a bidi
// control showed its letters in another order.
TEST(ShownPaths, ControlsSeparatorsAndBidiControlsAreWrittenOut) {
  struct Row {
    const char* name;
    std::wstring path;
    std::wstring shown;
  } const rows[] = {
      {"a plain path", L"D:\\a\\b.txt", L"D:\\a\\b.txt"},
      {"letters beyond ASCII", L"D:\\\u6587\u4EF6\\\u00E4.txt", L"D:\\\u6587\u4EF6\\\u00E4.txt"},
      {"a line feed", L"D:\\two\nlines.txt", L"D:\\two<U+000A>lines.txt"},
      {"a carriage return and a tab", L"D:\\a\r\tb", L"D:\\a<U+000D><U+0009>b"},
      {"the first and the last C0 control", std::wstring(L"D:\\") + L'\x01' + L'\x1F', L"D:\\<U+0001><U+001F>"},
      {"a blank, the first unit past them", L"D:\\a b", L"D:\\a b"},
      {"DEL", L"D:\\a\x7F", L"D:\\a<U+007F>"},
      {"the unit past DEL", L"D:\\a\x80", L"D:\\a\x80"},
      {"the line and paragraph separators", L"D:\\a\u2028b\u2029c", L"D:\\a<U+2028>b<U+2029>c"},
      {"the embeddings and overrides", L"\u202A\u202B\u202C\u202D\u202E", L"<U+202A><U+202B><U+202C><U+202D><U+202E>"},
      {"the isolates", L"\u2066\u2067\u2068\u2069", L"<U+2066><U+2067><U+2068><U+2069>"},
      {"the units around them", L"\u2027\u202F\u2065\u206A", L"\u2027\u202F\u2065\u206A"},
      {"an override that turns a name around", L"D:\\evil\u202Etxt.exe", L"D:\\evil<U+202E>txt.exe"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    wchar_t shown[SHOWN_PATH_UNITS];
    const size_t units = formatShownPath(shown, SHOWN_PATH_UNITS, row.path.data(), row.path.size());
    EXPECT_EQ(std::wstring(shown), row.shown);
    EXPECT_EQ(units, row.shown.size());
  }
}

// Only the given units are read: a row's path is not shown past its length.
TEST(ShownPaths, OnlyTheGivenUnitsAreShown) {
  wchar_t shown[32];
  EXPECT_EQ(formatShownPath(shown, 32, L"D:\\a.txt and more", 8), 8u);
  EXPECT_STREQ(shown, L"D:\\a.txt");
}

// A buffer too small for the whole text holds whole units only, never half an escape, and
// always ends in its NUL.
TEST(ShownPaths, ATextCutShortKeepsWholeUnitsAndEndsInItsNul) {
  struct Row {
    size_t capacity;
    const wchar_t* shown;
  } const rows[] = {
      {1, L""}, {2, L"a"}, {3, L"a"}, {9, L"a"}, {10, L"a<U+000A>"}, {11, L"a<U+000A>b"}, {12, L"a<U+000A>b"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.capacity);
    wchar_t shown[16];
    wmemset(shown, L'#', 16);
    const size_t units = formatShownPath(shown, row.capacity, L"a\nb", 3);
    EXPECT_STREQ(shown, row.shown);
    EXPECT_EQ(units, wcslen(row.shown));
    EXPECT_EQ(shown[row.capacity], L'#') << "nothing is written past the capacity";
  }
  wchar_t untouched = L'#';
  EXPECT_EQ(formatShownPath(&untouched, 0, L"a", 1), 0u);
  EXPECT_EQ(untouched, L'#');
}

// The largest text a row's path can give: every one of its units escaped.
TEST(ShownPaths, ARowsLongestPathFullyEscapedFits) {
  const std::wstring path(ROW_PATH_UNITS - 1, L'\u202E');
  static wchar_t shown[SHOWN_PATH_UNITS];
  EXPECT_EQ(formatShownPath(shown, SHOWN_PATH_UNITS, path.data(), path.size()), 8u * path.size());
}

}  // namespace
