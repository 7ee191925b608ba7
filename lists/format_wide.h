#pragma once
// The one text formatter of the program.
#include <stdarg.h>
#include <stddef.h>

// Writes at most capacity - 1 units and always terminates. %s takes a UTF-16 string,
// %S an 8-bit string, %c one UTF-16 unit; d, i, u, x, X (with l or ll), f and %% as in C,
// with flags '-' and '0', a width and a precision (at most 20 decimals for f). %f prints
// the exact value of the double rounded to nearest, halves to even, on every C runtime:
// msvcrt, which Wine and older Windows load, rounds 1.125 to 1.13. Returns the units
// written, or -1 for a null destination or a capacity of 0.
int formatWide(wchar_t* destination, size_t capacity, const wchar_t* format, ...);
int formatWideList(wchar_t* destination, size_t capacity, const wchar_t* format, va_list args);
