#pragma once
// A path as it is shown to the user in a question, a refusal or the status line: every
// unit that would break the line or change the order in which the text reads is written
// out visibly, so that a file name cannot forge a line of the text or turn its own name
// around. The operation itself always takes the real path.
#include <stddef.h>

#include "index/index_store.h"

// Each shown unit takes at most the 8 units of "<U+202E>".
constexpr size_t SHOWN_PATH_UNITS = 8 * (size_t)ROW_PATH_UNITS;

// Whether the unit is shown escaped: a C0 control, DEL, the line and paragraph separators
// U+2028 and U+2029, or a bidirectional control (U+202A..U+202E, U+2066..U+2069).
bool isEscapedWhenShown(wchar_t unit);
// Writes the first `units` units of path into destination (capacity units) with each
// escaped unit as "<U+XXXX>", as far as whole units fit, and terminates it. Returns the
// units written, or 0 when capacity is 0.
size_t formatShownPath(wchar_t* destination, size_t capacity, const wchar_t* path, size_t units);
