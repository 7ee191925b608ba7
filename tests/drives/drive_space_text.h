#pragma once
// Whether a drive label shows "共 … | 已用 … | 剩余 …" with three capacity texts. The sizes
// of a fixture drive are the host file system's, so only the form can be checked.
#include <regex>
#include <string>

inline bool isDriveSpaceText(const std::wstring& text) {
  static const std::wstring capacity = LR"((\d+ B|\d+\.\d (KB|MB|GB)|\d+\.\d\d TB))";
  static const std::wregex form(L"共 " + capacity + L" \\| 已用 " + capacity + L" \\| 剩余 " + capacity);
  return std::regex_match(text, form);
}
