#pragma once
// The one text formatter of the program, and the texts for sizes, capacities, dates and
// attributes.
#include <windows.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

// Writes at most capacity - 1 units and always terminates. %s takes a UTF-16 string,
// %S an 8-bit string, %c one UTF-16 unit; d, i, u, x, X (with l or ll), f and %% as in C,
// with flags '-' and '0', a width and a precision (at most 20 decimals for f). %f prints
// the exact value of the double rounded to nearest, halves to even, on every C runtime:
// msvcrt, which Wine and older Windows load, rounds 1.125 to 1.13. Returns the units
// written, or -1 for a null destination or a capacity of 0.
int formatWide(wchar_t* destination, size_t capacity, const wchar_t* format, ...);
int formatWideList(wchar_t* destination, size_t capacity, const wchar_t* format, va_list args);

// The size, capacity and date texts take at most this many units, NUL included, whatever
// the destination; destinations are at least this large.
constexpr size_t FORMAT_TEXT_UNITS = 32;
// Five two-unit words with their blanks, and the NUL.
constexpr size_t ATTRIBUTE_TEXT_UNITS = 16;

// "0 B" .. "1023 B", then KB, MB and GB with two decimals; nothing above GB.
void formatSize(uint64_t bytes, wchar_t* destination);
// B, KB, MB and GB with one decimal, TB with two.
void formatCapacity(uint64_t bytes, wchar_t* destination);
// "YYYY-MM-DD hh:mm" of the UTC time as it stands, or "-" when Windows cannot convert it.
void formatDate(FILETIME time, wchar_t* destination);
// "只读 隐藏 系统 存档 压缩 " as far as the bits say, each word with its blank, or "普通".
void formatAttributes(uint32_t attributes, wchar_t* destination);
