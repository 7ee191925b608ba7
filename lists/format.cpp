/*
 * Turns byte counts, file times and attribute bits into short display texts, each written through
 * formatWide into a buffer the caller owns. The byte formatters first choose a unit by comparing
 * the count with powers of 1024, then scale it. The attribute text is built by appending, so each
 * step depends on the length returned by the one before.
 */
#include "lists/format.h"

namespace {

constexpr uint64_t KIB = 1ull << 10;
constexpr uint64_t MIB = 1ull << 20;
constexpr uint64_t GIB = 1ull << 30;
constexpr uint64_t TIB = 1ull << 40;

// The scale factors are powers of two, so the only rounding is the conversion of the
// byte count to a double.
double scaled(uint64_t bytes, uint64_t unit) { return (double)bytes * (1.0 / (double)unit); }

}  // namespace

void formatSize(uint64_t bytes, wchar_t* destination) {
  // The unit is chosen before rounding: 1048575 bytes is still below MIB and prints as "1024.00
  // KB". The last branch takes everything larger, so 2 TiB prints as "2048.00 GB".
  if (bytes < KIB)
    formatWide(destination, FORMAT_TEXT_UNITS, L"%llu B", (unsigned long long)bytes);
  else if (bytes < MIB)
    formatWide(destination, FORMAT_TEXT_UNITS, L"%.2f KB", scaled(bytes, KIB));
  else if (bytes < GIB)
    formatWide(destination, FORMAT_TEXT_UNITS, L"%.2f MB", scaled(bytes, MIB));
  else
    formatWide(destination, FORMAT_TEXT_UNITS, L"%.2f GB", scaled(bytes, GIB));
}

void formatCapacity(uint64_t bytes, wchar_t* destination) {
  // Tested from the largest unit down; the bytes test comes before the final else, which leaves KB
  // for 1024 up to MIB - 1.
  if (bytes >= TIB)
    formatWide(destination, FORMAT_TEXT_UNITS, L"%.2f TB", scaled(bytes, TIB));
  else if (bytes >= GIB)
    formatWide(destination, FORMAT_TEXT_UNITS, L"%.1f GB", scaled(bytes, GIB));
  else if (bytes >= MIB)
    formatWide(destination, FORMAT_TEXT_UNITS, L"%.1f MB", scaled(bytes, MIB));
  else if (bytes < KIB)
    formatWide(destination, FORMAT_TEXT_UNITS, L"%llu B", (unsigned long long)bytes);
  else
    formatWide(destination, FORMAT_TEXT_UNITS, L"%.1f KB", scaled(bytes, KIB));
}

void formatDate(FILETIME time, wchar_t* destination) {
  SYSTEMTIME parts;
  if (!FileTimeToSystemTime(&time, &parts)) {
    formatWide(destination, FORMAT_TEXT_UNITS, L"-");
    return;
  }
  formatWide(destination, FORMAT_TEXT_UNITS, L"%04d-%02d-%02d %02d:%02d", parts.wYear, parts.wMonth,
             parts.wDay, parts.wHour, parts.wMinute);
}

void formatAttributes(uint32_t attributes, wchar_t* destination) {
  static const struct {
    uint32_t bit;
    const wchar_t* word;
  } words[] = {
      {FILE_ATTRIBUTE_READONLY, L"只读 "},  {FILE_ATTRIBUTE_HIDDEN, L"隐藏 "},
      {FILE_ATTRIBUTE_SYSTEM, L"系统 "},    {FILE_ATTRIBUTE_ARCHIVE, L"存档 "},
      {FILE_ATTRIBUTE_COMPRESSED, L"压缩 "},
  };
  int used = 0;
  destination[0] = 0;
  for (const auto& entry : words) {
    if (!(attributes & entry.bit)) continue;
    // Each word adds three units, so a fifth word starts at 12 with 4 units left, just enough for
    // it and the NUL.
    used += formatWide(destination + used, ATTRIBUTE_TEXT_UNITS - (size_t)used, L"%s", entry.word);
  }
  // Also reached when only bits outside the table are set, such as the directory bit.
  if (used == 0) formatWide(destination, ATTRIBUTE_TEXT_UNITS, L"普通");
}
