/*
 * Expands a printf-style format into a bounded UTF-16 buffer without calling the C runtime's
 * formatter. formatWideList walks the format, collects flags, width and precision in a Conversion,
 * and hands the argument to the writer for its type. The writers compute the length first, then
 * let field place padding, sign and text in the Sink, which enforces the limit. Doubles become
 * decimal digits through BigNumber's integer arithmetic, so no rounding happens before the final
 * one.
 */
#include "lists/format_wide.h"

#include <stdarg.h>
#include <stdint.h>
#include <string.h>

#include <type_traits>

namespace {

bool isDecimalDigit(wchar_t unit) { return unit >= L'0' && unit <= L'9'; }

// Output with a hard limit: units beyond the capacity are dropped, the text stays cut.
struct Sink {
  wchar_t* out;
  // One less than the capacity. Since used never passes it, the closing NUL at out[used] always
  // fits, even with a capacity of 1.
  size_t limit;  // units that may be written before the NUL
  size_t used;
  void put(wchar_t unit) {
    if (used < limit) out[used++] = unit;
  }
  void repeat(wchar_t unit, int count) {
    for (int i = 0; i < count; i++) put(unit);
  }
};

struct Conversion {
  bool leftAlign = false;
  bool zeroPad = false;
  int width = 0;
  // -1 means none given, which differs from 0: "%.0s" writes no text and "%.0f" no point, while
  // without a precision the text is whole and f takes 6 decimals.
  int precision = -1;
};

// Pads a field of `length` units whose text is produced by `emit`; zero padding goes
// after the sign, which the caller passes separately.
template <typename Emit>
void field(Sink& sink, const Conversion& conversion, int length, wchar_t sign, Emit emit) {
  // The sign counts toward the width: -42 under "%05d" has length 2 and total 3, so two zeros
  // follow the sign and give "-0042".
  int total = length + (sign ? 1 : 0);
  int pad = conversion.width > total ? conversion.width - total : 0;
  if (!conversion.leftAlign && !conversion.zeroPad) sink.repeat(L' ', pad);
  if (sign) sink.put(sign);
  if (!conversion.leftAlign && conversion.zeroPad) sink.repeat(L'0', pad);
  emit();
  if (conversion.leftAlign) sink.repeat(L' ', pad);
}

void putUnsigned(Sink& sink, const Conversion& conversion, unsigned long long value, unsigned base,
                 bool upper, wchar_t sign) {
  // Ample for 64 bits: at most 20 decimal or 16 hexadecimal digits, stored lowest first.
  wchar_t digits[32];
  int count = 0;
  const char* table = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  // Runs at least once, so zero yields the digit "0".
  do {
    digits[count++] = (wchar_t)table[value % base];
    value /= base;
  } while (value != 0);
  int minimum = conversion.precision > count ? conversion.precision : count;
  Conversion padding = conversion;
  // As in C, a precision overrides the 0 flag: 5 under "%08.3d" is five blanks and "005".
  if (conversion.precision >= 0) padding.zeroPad = false;
  field(sink, padding, minimum, sign, [&] {
    sink.repeat(L'0', minimum - count);
    for (int i = count - 1; i >= 0; i--) sink.put(digits[i]);
  });
}

// Unsigned integer of up to 1280 bits, enough for any finite double times 10^20.
struct BigNumber {
  static constexpr int WORDS = 40;
  // Words at and above used must be zero: the shifts and addOne work on the whole array, and trim
  // finds the length from it.
  uint32_t word[WORDS];  // least significant first
  int used;              // words in use; 0 means zero

  explicit BigNumber(uint64_t value) : word{}, used(0) {
    word[0] = (uint32_t)value;
    word[1] = (uint32_t)(value >> 32);
    used = word[1] ? 2 : (word[0] ? 1 : 0);
  }
  bool isZero() const { return used == 0; }
  // The 64-bit product of two 32-bit values still has room for the carry, and a final carry opens
  // a new word.
  void multiplySmall(uint32_t factor) {
    uint64_t carry = 0;
    for (int i = 0; i < used; i++) {
      uint64_t product = (uint64_t)word[i] * factor + carry;
      word[i] = (uint32_t)product;
      carry = product >> 32;
    }
    if (carry && used < WORDS) word[used++] = (uint32_t)carry;
  }
  void shiftLeft(int bits) {
    int whole = bits / 32, part = bits % 32;
    // Goes from the top down because each word is built from lower ones, which must still hold
    // their old values. A shift by 40 makes word[2] from word[1] << 8 and word[0] >> 24.
    for (int i = WORDS - 1; i >= 0; i--) {
      uint64_t high = i - whole >= 0 ? word[i - whole] : 0;
      uint64_t low = (part && i - whole - 1 >= 0) ? word[i - whole - 1] : 0;
      word[i] = (uint32_t)((high << part) | (part ? low >> (32 - part) : 0));
    }
    trim();
  }
  // Keeps only the lowest `bits` bits.
  void keepLow(int bits) {
    for (int i = 0; i < WORDS; i++) {
      // With bits = 40, word 0 stays whole, word 1 keeps its low 8 bits and the rest become zero.
      // A word lying wholly below the limit is skipped, as a 32-bit shift by 32 is undefined.
      int first = i * 32;
      if (first >= bits)
        word[i] = 0;
      else if (bits - first < 32)
        word[i] &= (1u << (bits - first)) - 1;
    }
    trim();
  }
  void shiftRight(int bits) {
    int whole = bits / 32, part = bits % 32;
    // Goes upward, the reverse of shiftLeft, since here each word is built from higher ones. The
    // bits shifted out are lost, so a caller that needs them must copy them first.
    for (int i = 0; i < WORDS; i++) {
      uint64_t low = i + whole < WORDS ? word[i + whole] : 0;
      uint64_t high = (part && i + whole + 1 < WORDS) ? word[i + whole + 1] : 0;
      word[i] = (uint32_t)((low >> part) | (part ? high << (32 - part) : 0));
    }
    trim();
  }
  // Returns the remainder.
  uint32_t divideSmall(uint32_t divisor) {
    // Long division from the top word. The remainder stays below the divisor, so each partial
    // quotient fits 32 bits.
    uint64_t remainder = 0;
    for (int i = used - 1; i >= 0; i--) {
      uint64_t current = (remainder << 32) | word[i];
      word[i] = (uint32_t)(current / divisor);
      remainder = current % divisor;
    }
    trim();
    return (uint32_t)remainder;
  }
  void addOne() {
    for (int i = 0; i < WORDS; i++) {
      if (++word[i] != 0) break;
    }
    // The carry may have reached a word beyond used, so the length is found again from the top.
    used = WORDS;
    trim();
  }
  bool isOdd() const { return used && (word[0] & 1); }
  int compareWithPowerOfTwo(int exponent) const {
    // With equal top bits, the number equals the power only if no other bit is set; one more set
    // bit makes it larger.
    int top = highestBit();
    if (top != exponent) return top < exponent ? -1 : 1;
    for (int i = 0; i < used; i++) {
      uint32_t mask = (i == exponent / 32) ? ~(1u << (exponent % 32)) : ~0u;
      if (word[i] & mask) return 1;
    }
    return 0;
  }
  int highestBit() const {
    if (!used) return -1;
    // Relies on trim: the top word in use is nonzero, otherwise the search for its highest bit
    // would not end.
    uint32_t top = word[used - 1];
    int bit = 31;
    while (!(top & (1u << bit))) bit--;
    return (used - 1) * 32 + bit;
  }
  void trim() {
    used = WORDS;
    while (used > 0 && word[used - 1] == 0) used--;
  }
};

// Bounds the factor 10^precision below 2^67. With a double below 2^1024 the product stays under
// 2^1091, within BigNumber's 1280 bits; raising this limit means checking WORDS again.
constexpr int MAX_PRECISION = 20;

// Decimal digits of round(|value| * 10^precision), most significant first.
int scaledDigits(double value, int precision, char* digits, int capacity) {
  uint64_t bits;
  memcpy(&bits, &value, sizeof bits);
  int biased = (int)((bits >> 52) & 0x7FF);
  uint64_t mantissa = bits & ((1ull << 52) - 1);
  int exponent;
  if (biased == 0) {
    // No implicit leading bit here. Zero takes this path too, with a mantissa of 0.
    exponent = -1074;  // subnormal
  } else {
    mantissa |= 1ull << 52;
    // The bias 1023 plus the 52 fraction bits, because the mantissa is held as an integer.
    exponent = biased - 1075;
  }
  // |value| * 10^p = mantissa * 10^p * 2^exponent.
  BigNumber number(mantissa);
  for (int i = 0; i < precision; i++) number.multiplySmall(10);
  if (exponent >= 0) {
    number.shiftLeft(exponent);
  } else {
    int shift = -exponent;
    // Copied before shiftRight discards these bits. For 1.125 with two decimals the scaled value
    // is 112.5: the quotient is 112 and the remainder exactly half, so the even 112 stays. 1.375
    // gives 137.5 and goes up to 138.
    BigNumber remainder = number;
    remainder.keepLow(shift);
    number.shiftRight(shift);
    // Round half to even against the exact remainder.
    int against = remainder.isZero() ? -1 : remainder.compareWithPowerOfTwo(shift - 1);
    if (against > 0 || (against == 0 && number.isOdd())) number.addOne();
  }
  int count = 0;
  // The largest double has 309 integer digits; 20 decimals make 329.
  char reversed[400];
  do {
    reversed[count++] = (char)('0' + number.divideSmall(10));
  } while (!number.isZero() && count < (int)sizeof reversed);
  if (count > capacity) count = capacity;
  for (int i = 0; i < count; i++) digits[i] = reversed[count - 1 - i];
  return count;
}

void putFixed(Sink& sink, const Conversion& conversion, double value) {
  int precision = conversion.precision < 0 ? 6 : conversion.precision;
  if (precision > MAX_PRECISION) precision = MAX_PRECISION;
  uint64_t bits;
  memcpy(&bits, &value, sizeof bits);
  // Read from the sign bit, not by comparison, so -0.0 and negative values that round to zero keep
  // their minus.
  wchar_t sign = (bits >> 63) ? L'-' : 0;
  if (((bits >> 52) & 0x7FF) == 0x7FF) {
    const wchar_t* word = (bits & ((1ull << 52) - 1)) ? L"nan" : L"inf";
    Conversion plain = conversion;
    // Zeros before "inf" or "nan" would read as a number, so the padding is blanks.
    plain.zeroPad = false;
    field(sink, plain, 3, sign, [&] {
      for (int i = 0; i < 3; i++) sink.put(word[i]);
    });
    return;
  }
  char digits[400];
  int count = scaledDigits(value, precision, digits, (int)sizeof digits);
  // At least one digit before the point.
  int integerDigits = count > precision ? count - precision : 1;
  // Digits come without leading zeros: 0.05 with two decimals arrives as "5", so one zero is put
  // after the point. 12.5 arrives as "1250" and splits into "12" and "50".
  int leadingZeros = count > precision ? 0 : precision - count;
  int length = integerDigits + (precision ? 1 + precision : 0);
  field(sink, conversion, length, sign, [&] {
    int next = 0;
    if (count > precision) {
      for (int i = 0; i < integerDigits; i++) sink.put((wchar_t)digits[next++]);
    } else {
      sink.put(L'0');
    }
    if (!precision) return;
    sink.put(L'.');
    sink.repeat(L'0', leadingZeros);
    while (next < count) sink.put((wchar_t)digits[next++]);
  });
}

// A text as %s or %S writes it: at most precision units, padded with blanks to the width.
// An 8-bit text, such as the compiler's build date, gives one unit per byte.
template <typename Unit>
void putText(Sink& sink, const Conversion& conversion, const Unit* text) {
  int length = 0;
  while (text[length] && (conversion.precision < 0 || length < conversion.precision)) length++;
  Conversion plain = conversion;
  plain.zeroPad = false;
  field(sink, plain, length, 0, [&] {
    // Through the unsigned type, so that a byte such as 0xE9 becomes 0x00E9 and is not
    // sign-extended to 0xFFE9.
    for (int i = 0; i < length; i++) sink.put((wchar_t)(typename std::make_unsigned<Unit>::type)text[i]);
  });
}

}  // namespace

int formatWideList(wchar_t* destination, size_t capacity, const wchar_t* format, va_list args) {
  if (!destination || capacity == 0) return -1;
  Sink sink{destination, capacity - 1, 0};
  // A null format gives an empty text.
  for (const wchar_t* p = format; p && *p; p++) {
    if (*p != L'%') {
      sink.put(*p);
      continue;
    }
    p++;
    if (*p == L'%') {
      sink.put(L'%');
      continue;
    }
    Conversion conversion;
    for (;; p++) {
      if (*p == L'-')
        conversion.leftAlign = true;
      else if (*p == L'0')
        conversion.zeroPad = true;
      else
        break;
    }
    // cppcheck-suppress knownConditionTrueFalse ; it loses track of p past the flags' loop.
    while (isDecimalDigit(*p)) conversion.width = conversion.width * 10 + (*p++ - L'0');
    if (*p == L'.') {
      p++;
      conversion.precision = 0;
      while (isDecimalDigit(*p)) conversion.precision = conversion.precision * 10 + (*p++ - L'0');
    }
    if (conversion.leftAlign) conversion.zeroPad = false;
    int longs = 0;
    // Only l is taken as a length modifier. The count picks the type read from args, which must
    // match what the caller passed.
    while (*p == L'l') {
      longs++;
      p++;
    }
    switch (*p) {
      case L'd':
      case L'i': {
        long long value = longs >= 2 ? va_arg(args, long long)
                          : longs == 1 ? va_arg(args, long) : va_arg(args, int);
        // Negated as unsigned, because the most negative long long has no positive counterpart;
        // its magnitude comes out as 2^63.
        unsigned long long magnitude =
            value < 0 ? 0ull - (unsigned long long)value : (unsigned long long)value;
        putUnsigned(sink, conversion, magnitude, 10, false, value < 0 ? L'-' : 0);
        break;
      }
      case L'u':
      case L'x':
      case L'X': {
        unsigned long long value = longs >= 2 ? va_arg(args, unsigned long long)
                                   : longs == 1 ? va_arg(args, unsigned long)
                                                : va_arg(args, unsigned int);
        putUnsigned(sink, conversion, value, *p == L'u' ? 10 : 16, *p == L'X', 0);
        break;
      }
      case L'c': {
        // A wchar_t passed through the ellipsis arrives promoted to int.
        wchar_t unit = (wchar_t)va_arg(args, int);
        Conversion plain = conversion;
        plain.zeroPad = false;
        field(sink, plain, 1, 0, [&] { sink.put(unit); });
        break;
      }
      case L's': {
        const wchar_t* text = va_arg(args, const wchar_t*);
        putText(sink, conversion, text ? text : L"(null)");
        break;
      }
      case L'S': {
        const char* text = va_arg(args, const char*);
        putText(sink, conversion, text ? text : "(null)");
        break;
      }
      case L'f':
        putFixed(sink, conversion, va_arg(args, double));
        break;
      default:
        // An unknown conversion is copied as it stands; a trailing % ends the text.
        if (!*p) {
          // Steps back so that the loop's own increment lands on the NUL again rather than beyond
          // it.
          p--;
          break;
        }
        sink.put(L'%');
        sink.put(*p);
        break;
    }
  }
  destination[sink.used] = 0;
  // Counts what was stored after any cut, not the length the full text would need, so callers can
  // append at this offset.
  return (int)sink.used;
}

int formatWide(wchar_t* destination, size_t capacity, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  int written = formatWideList(destination, capacity, format, args);
  va_end(args);
  return written;
}
