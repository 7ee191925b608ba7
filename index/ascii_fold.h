#pragma once
// The one folding that the index and every query agree on: the 26 ASCII capitals become
// small letters and every other unit stays as it is; and what separates the parts of a path.

inline wchar_t foldAsciiUnit(wchar_t unit) {
  return unit >= L'A' && unit <= L'Z' ? (wchar_t)(unit + (L'a' - L'A')) : unit;
}

inline bool isAsciiLetter(wchar_t unit) {
  const wchar_t folded = foldAsciiUnit(unit);
  return folded >= L'a' && folded <= L'z';
}

// Windows takes either slash; the paths the walker records use '\' alone.
inline bool isPathSeparator(wchar_t unit) { return unit == L'\\' || unit == L'/'; }
