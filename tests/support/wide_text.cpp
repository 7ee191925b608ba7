/*
 * Converts wide text to UTF-8, measuring first and then writing, and sorts copies of lists.
 */
#include "tests/support/wide_text.h"

#include <windows.h>

#include <algorithm>

std::string narrow(const std::wstring& text) {
  // WideCharToMultiByte fails on a length of 0, so empty text returns early.
  if (text.empty()) return "";
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), nullptr, 0, nullptr, nullptr);
  std::string out((size_t)bytes, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), &out[0], bytes, nullptr, nullptr);
  return out;
}

std::vector<std::wstring> sorted(std::vector<std::wstring> texts) {
  std::sort(texts.begin(), texts.end());
  return texts;
}
