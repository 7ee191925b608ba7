#pragma once
// Removing a fixture's folder while a test runs, for the cases that make a folder vanish
// under a walk. Header-only, so the tests of the workers alone can use it.
#include <windows.h>

#include <string>

// Deletes the files and folders below folder, and the folder itself unless keepFolder;
// false when any of them could not be removed (the rest are removed still).
inline bool removeTree(const std::wstring& folder, bool keepFolder = false) {
  bool removed = true;
  WIN32_FIND_DATAW data;
  HANDLE listing = FindFirstFileW((folder + L"\\*").c_str(), &data);
  if (listing == INVALID_HANDLE_VALUE) return false;
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring path = folder + L"\\" + name;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      removed = removeTree(path) && removed;
    else
      removed = DeleteFileW(path.c_str()) && removed;
  } while (FindNextFileW(listing, &data));
  FindClose(listing);
  if (!keepFolder) removed = RemoveDirectoryW(folder.c_str()) && removed;
  return removed;
}
