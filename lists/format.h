#pragma once
// The one text formatter of the program, and the texts for sizes, capacities, dates and
// attributes.
#include <windows.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

// Writes at most capacity - 1 units and always terminates. %s takes a UTF-16 string,
// %S an 8-bit string, %c one UTF-16 unit; d, i, u, x, X (with l or ll), f and %% as in C,
// with flags '-' and '0', a width and a precision. %f prints the exact value of the
// double rounded to nearest, halves to even, on every C runtime. Returns the units
// written, or -1 for a null destination or a capacity of 0.
int formatWide(wchar_t* destination, size_t capacity, const wchar_t* format, ...);
int formatWideList(wchar_t* destination, size_t capacity, const wchar_t* format, va_list args);
