/*
 * Turns a path into display text in one pass, unit by unit, ending at the first piece that does
 * not fit.
 */
#include "todo/shown_path.h"

#include "lists/format_wide.h"

bool isEscapedWhenShown(wchar_t unit) {
  return unit < 0x20 || unit == 0x7F || unit == 0x2028 || unit == 0x2029 || (unit >= 0x202A && unit <= 0x202E) ||
         (unit >= 0x2066 && unit <= 0x2069);
}

size_t formatShownPath(wchar_t* destination, size_t capacity, const wchar_t* path, size_t units) {
  if (capacity == 0) return 0;
  size_t at = 0;
  for (size_t i = 0; i < units; i++) {
    if (!isEscapedWhenShown(path[i])) {
      if (at + 1 >= capacity) break;
      destination[at++] = path[i];
      continue;
    }
    // "<U+XXXX>" and the NUL after it.
    constexpr size_t ESCAPE_UNITS = 8;
    // With 8 units left the escape is left out whole; with 9 it fits, NUL included.
    if (at + ESCAPE_UNITS >= capacity) break;
    at += (size_t)formatWide(destination + at, capacity - at, L"<U+%04X>", (unsigned)path[i]);
  }
  destination[at] = 0;
  return at;
}
