#pragma once
// The texts for sizes, capacities, dates and attributes, and through lists/format_wide.h
// the one text formatter of the program.
#include <windows.h>
#include <stddef.h>
#include <stdint.h>

#include "lists/format_wide.h"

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
