#include "about/update_reply.h"

#include <windows.h>
#include <string.h>

#include "about/build_settings.h"

namespace {

bool isTrailingSpace(wchar_t unit) {
  return unit == L'\t' || unit == L'\n' || unit == L'\r' || unit == L' ';
}

bool isDigit(wchar_t unit) { return unit >= L'0' && unit <= L'9'; }

constexpr wchar_t BYTE_ORDER_MARK = 0xFEFF;

// Copies at most capacity - 1 units of source up to the first stop unit (or the end),
// drops trailing white space from the copy and returns the position where copying ended.
const wchar_t* copyField(const wchar_t* source, wchar_t stop, wchar_t* field, int capacity) {
  int length = 0;
  while (length < capacity - 1 && source[length] && source[length] != stop) {
    field[length] = source[length];
    length++;
  }
  const wchar_t* end = source + length;
  while (length > 0 && isTrailingSpace(field[length - 1])) length--;
  field[length] = L'\0';
  return end;
}

const wchar_t* skipDigits(const wchar_t* position) {
  while (isDigit(*position)) position++;
  return position;
}

// Compares two runs of decimal digits as numbers; an empty run is 0. Versions may carry
// more digits than any integer type holds, so the runs are compared as text.
int compareNumbers(const wchar_t* a, const wchar_t* aEnd, const wchar_t* b, const wchar_t* bEnd) {
  while (a < aEnd && *a == L'0') a++;
  while (b < bEnd && *b == L'0') b++;
  if (aEnd - a != bEnd - b) return aEnd - a < bEnd - b ? -1 : 1;
  for (; a < aEnd; a++, b++)
    if (*a != *b) return *a < *b ? -1 : 1;
  return 0;
}

bool containsNonZeroDigit(const wchar_t* text) {
  for (; *text; text++)
    if (*text >= L'1' && *text <= L'9') return true;
  return false;
}

}  // namespace

bool appendReplyChunk(char* body, uint32_t* length, const char* chunk, uint32_t chunkLength) {
  if (chunkLength > REPLY_BODY_LIMIT - *length) return false;
  memcpy(body + *length, chunk, chunkLength);
  *length += chunkLength;
  return true;
}

bool replyTextOf(const char* body, wchar_t* text) {
  // Converted by its length and terminated here, not handed over with its NUL: Wine takes
  // a NUL that follows a sequence cut short ("\xF0\x9F") into that sequence and writes
  // U+FFFD with no terminator after it.
  const size_t bytes = strlen(body);
  if (bytes == 0 || bytes > REPLY_BODY_LIMIT) return false;
  const int units = MultiByteToWideChar(CP_UTF8, 0, body, (int)bytes, text, REPLY_TEXT_UNITS - 1);
  if (units <= 0) return false;
  text[units] = L'\0';
  return true;
}

bool parseUpdateReply(const wchar_t* reply, UpdateResult* result) {
  // Windows editors save UTF-8 with a byte-order mark, which converts to U+FEFF.
  if (*reply == BYTE_ORDER_MARK) reply++;
  while (*reply == L' ' || *reply == L'\t') reply++;
  // The version field takes at most 31 units, so an address is recognised only when its
  // "<" comes within the first 32.
  const wchar_t* end = copyField(reply, L'<', result->version, UPDATE_VERSION_UNITS);
  if (*end == L'<')
    copyField(end + 1, L'>', result->downloadUrl, UPDATE_ADDRESS_UNITS);
  else
    result->downloadUrl[0] = L'\0';
  for (const wchar_t* unit = result->version; *unit; unit++)
    if (isDigit(*unit)) return true;
  return false;
}

bool isNewerVersion(const wchar_t* published) {
  const wchar_t* r = published;
  const wchar_t* l = APP_VERSION;
  for (;;) {
    const wchar_t* rStart = r;
    const wchar_t* lStart = l;
    r = skipDigits(r);
    l = skipDigits(l);
    const int order = compareNumbers(rStart, r, lStart, l);
    if (order != 0) return order > 0;
    if (*r == L'.') r++;
    if (*l == L'.') l++;
    if (!*r) return false;
    if (!*l) return containsNonZeroDigit(r);
    // Neither side moved: nothing further can be read.
    if (r == rStart && l == lStart) return false;
  }
}
