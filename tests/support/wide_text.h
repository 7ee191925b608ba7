#pragma once
// UTF-16 text in tests: narrow for the messages GoogleTest prints, sorted for comparing
// lists whose order is not what a case checks.
#include <string>
#include <vector>

// The text as UTF-8.
std::string narrow(const std::wstring& text);
// The texts in the order of their UTF-16 units.
std::vector<std::wstring> sorted(std::vector<std::wstring> texts);
