#pragma once
// The search summary of the status line, whatever the pass's timing.
#include <stdint.h>

#include <string>

// Whether text is "文件搜索: <results> 个结果（耗时 <digits> ms，<index>）", where index is
// for example "索引共 18 条" or "索引构建中 8192 条".
inline bool isSummary(const std::wstring& text, uint64_t results, const std::wstring& index) {
  const std::wstring head = L"文件搜索: " + std::to_wstring(results) + L" 个结果（耗时 ";
  const std::wstring tail = L" ms，" + index + L"）";
  if (text.size() <= head.size() + tail.size() || text.compare(0, head.size(), head) != 0) return false;
  if (text.compare(text.size() - tail.size(), tail.size(), tail) != 0) return false;
  const std::wstring timing = text.substr(head.size(), text.size() - head.size() - tail.size());
  return timing.find_first_not_of(L"0123456789") == std::wstring::npos;
}
