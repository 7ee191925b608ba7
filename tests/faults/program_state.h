#pragma once
// What the fault tests read of a running window: the contents of the index, the three
// lists and the disk, and the rules that hold of them whenever the window is idle,
// whatever failed before.
#include <windows.h>
#include <stdint.h>

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "index/index_store.h"

// The first broken rule of each part, in words, or "" when every rule holds.
// A store: counts within capacities, keyCount == entryCount, key k names entry k with the
// folded name at the end of its path, every text inside the used pool, every entry expands.
std::string storeProblems(const IndexStore& store);
// The search results: within the buffer, entries of the active store, every row of list
// 260 expands into a whole row and shows its name.
std::string searchResultProblems();
// The scan rows: within capacity, every row whole; each item of list 310 shows its row,
// or nothing when it has none.
std::string scanRowProblems();
// The to-do list: within capacity, no two rows with the same path, one item of list 320
// per row carrying its number, the count label.
std::string todoProblems();
// All of the above, for both stores.
std::string programProblems();

// Paths of the active store (entry order), the search results, the scan rows and the
// to-do rows, in their order.
std::vector<std::wstring> indexedPaths();
std::vector<std::wstring> resultPaths();
std::vector<std::wstring> scanPaths();
std::vector<std::wstring> todoRowPaths();

// What part of `clean`, the files in walk order of a run without failures, `got` lacks:
// "nothing lost", "one file skipped", "batch <k> dropped" (files 8192 k to 8192 k + 8191,
// counted from 0) or "" when it lacks anything else or holds anything more.
std::string lostPart(const std::vector<std::wstring>& clean, const std::vector<std::wstring>& got);
// Whether got is the first got.size() paths of clean.
bool isPrefixOf(const std::vector<std::wstring>& got, const std::vector<std::wstring>& clean);

// The text a list view shows in a cell, asked for as the list asks its owner.
std::wstring cellText(HWND list, int item, int column);

// Mark bytes set among the first `rows` of a marks array of `size` bytes.
uint64_t marksSet(const uint8_t* marks, uint64_t size, uint64_t rows);

// Ticks exactly the drives with these letters.
void tickOnly(std::initializer_list<wchar_t> letters);
// Waits until the completion of the running build has been handled (the status line
// then reads "索引建立完成…", which it must not before), and stops the automatic version
// check it arms, so that no request leaves the test. False after a minute.
bool waitForIndexDone(HWND window);
// Clicks 重建索引 and waits for the completion; false when no build ran or it did not end.
bool buildIndex(HWND window);
bool statusStartsWith(const wchar_t* head);

// Every file below a folder: path -> size and last-write time, read with the plain
// listing calls; folders that cannot be listed contribute nothing.
using DiskSnapshot = std::map<std::wstring, std::pair<uint64_t, uint64_t>>;
DiskSnapshot snapshotOf(const std::wstring& folder);
// The differences, one a line; "" when both agree.
std::string snapshotDifferences(const DiskSnapshot& before, const DiskSnapshot& after);
