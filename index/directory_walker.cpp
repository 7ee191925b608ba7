#include "index/directory_walker.h"

#include <windows.h>
#include <string.h>
#include <wchar.h>

#include "app/memory.h"
#include "app/shared_state.h"
#include "app/test_hooks.h"
#include "index/ascii_fold.h"
#include "index/index_store.h"
#include "scan/scan_rows.h"

namespace {

// Writes directory, a backslash unless the directory is empty or already ends in one, the
// name and a NUL; returns the units before the NUL.
uint32_t writeFilePath(wchar_t* destination, const wchar_t* directory, int32_t length,
                       const wchar_t* name, uint32_t nameLength) {
  uint32_t units = 0;
  if (length > 0) {
    memcpy(destination, directory, (size_t)length * sizeof(wchar_t));
    units = (uint32_t)length;
    if (directory[length - 1] != L'\\') destination[units++] = L'\\';
  }
  memcpy(destination + units, name, nameLength * sizeof(wchar_t));
  units += nameLength;
  destination[units] = 0;
  return units;
}

bool haveIndexBatch() {
  IndexBatch& batch = indexBatch;
  if (!batch.entries) batch.entries = (IndexEntry*)memAlloc(INDEX_BATCH_FILES * sizeof(IndexEntry));
  if (!batch.keys) batch.keys = (IndexKey*)memAlloc(INDEX_BATCH_FILES * sizeof(IndexKey));
  if (!batch.keyText)
    batch.keyText = (wchar_t*)memAlloc((size_t)INDEX_BATCH_FILES * KEY_TEXT_UNITS_PER_FILE * sizeof(wchar_t));
  if (!batch.pathText)
    batch.pathText = (wchar_t*)memAlloc((size_t)INDEX_BATCH_FILES * ROW_PATH_UNITS * sizeof(wchar_t));
  return batch.entries && batch.keys && batch.keyText && batch.pathText;
}

uint64_t fileSize(const WIN32_FIND_DATAW& data) {
  return ((uint64_t)data.nFileSizeHigh << 32) | data.nFileSizeLow;
}

// Records the file whose path the batch's path text holds at its end already: its entry,
// and its name, the last nameLength units of the path, folded into the key text once
// here, so that searches compare key text as it is.
void recordStagedPath(uint32_t pathLength, uint32_t nameLength, uint64_t size, uint32_t attributes,
                      uint32_t lastWriteSeconds, uint32_t creationSeconds) {
  IndexBatch& batch = indexBatch;
  const wchar_t* path = batch.pathText + batch.pathTextUsed;
  IndexEntry entry;
  entry.pathOffset = (uint32_t)batch.pathTextUsed;
  entry.size = size;
  entry.attributes = attributes;
  entry.lastWriteSeconds = lastWriteSeconds;
  entry.creationSeconds = creationSeconds;
  entry.pathLength = (uint16_t)pathLength;
  entry.nameLength = (uint16_t)nameLength;
  batch.entries[batch.count] = entry;
  batch.pathTextUsed += pathLength;

  IndexKey key;
  key.keyOffset = (uint32_t)batch.keyTextUsed;
  key.keyLength = nameLength;
  key.entry = 0;
  batch.keys[batch.count] = key;
  wchar_t* folded = batch.keyText + batch.keyTextUsed;
  for (uint32_t i = 0; i < nameLength; i++) folded[i] = foldAsciiUnit(path[pathLength - nameLength + i]);
  batch.keyTextUsed += nameLength;
  batch.count++;
}

void stageIndexFound(const wchar_t* directory, int32_t length, const FoundFile& file) {
  // A missing buffer costs this file only; the next file tries again.
  if (!haveIndexBatch()) return;
  IndexBatch& batch = indexBatch;
  const uint32_t pathLength =
      writeFilePath(batch.pathText + batch.pathTextUsed, directory, length, file.name, file.nameLength);
  recordStagedPath(pathLength, file.nameLength, file.size, file.attributes, fileTimeToUnixSeconds(file.lastWriteTime),
                   fileTimeToUnixSeconds(file.creationTime));
  if (batch.count == INDEX_BATCH_FILES) flushIndexBatch();
}

void stageScanFound(const wchar_t* directory, int32_t length, const FoundFile& file) {
  if (!scanBatch) scanBatch = (FileRow*)memAlloc(SCAN_BATCH_ROWS * sizeof(FileRow));
  if (!scanBatch) return;
  FileRow& row = scanBatch[scanBatchCount];
  row.pathLength = writeFilePath(row.path, directory, length, file.name, file.nameLength);
  row.nameLength = file.nameLength;
  row.size = file.size;
  row.lastWriteTime = file.lastWriteTime;
  row.creationTime = file.creationTime;
  row.attributes = file.attributes;
  if (++scanBatchCount > SCAN_BATCH_ROWS - 1) flushScanBatch();
}

}  // namespace

bool stageIndexFile(const wchar_t* path, uint32_t pathLength, uint32_t nameLength, uint64_t size,
                    uint32_t attributes, uint32_t lastWriteSeconds, uint32_t creationSeconds) {
  if (indexBatch.count >= INDEX_BATCH_FILES || pathLength > (uint32_t)MAX_PATH_UNITS || nameLength > pathLength ||
      !haveIndexBatch())
    return false;
  memcpy(indexBatch.pathText + indexBatch.pathTextUsed, path, pathLength * sizeof(wchar_t));
  recordStagedPath(pathLength, nameLength, size, attributes, lastWriteSeconds, creationSeconds);
  return true;
}

int32_t buildListingPattern(const wchar_t* directory, int32_t length, wchar_t* pattern,
                            int32_t capacity) {
  if (length < 0) length = 0;
  const wchar_t* prefix = L"";
  int32_t prefixLength = 0;
  int32_t skipped = 0;
  if (length + 2 > SHORT_PATTERN_UNITS) {
    const bool driveAbsolute =
        length >= 3 && isAsciiLetter(directory[0]) && directory[1] == L':' && isPathSeparator(directory[2]);
    const bool doubleSeparator = length >= 2 && isPathSeparator(directory[0]) && isPathSeparator(directory[1]);
    // "\\?\..." and "\\.\..." already bypass the length check.
    const bool alreadyDevice = doubleSeparator && length >= 4 &&
                               (directory[2] == L'?' || directory[2] == L'.') && isPathSeparator(directory[3]);
    if (driveAbsolute) {
      prefix = L"\\\\?\\";
      prefixLength = 4;
    } else if (doubleSeparator && !alreadyDevice) {
      prefix = L"\\\\?\\UNC\\";
      prefixLength = 8;
      skipped = 2;
    }
  }
  const int32_t units = prefixLength + (length - skipped) + 2;
  if (!pattern || units + 1 > capacity) return -1;
  memcpy(pattern, prefix, (size_t)prefixLength * sizeof(wchar_t));
  wchar_t* out = pattern + prefixLength;
  for (int32_t i = skipped; i < length; i++) {
    // The "\\?\" form is passed to the file system unparsed, so '/' must become '\'.
    const wchar_t unit = directory[i];
    *out++ = prefixLength && unit == L'/' ? L'\\' : unit;
  }
  *out++ = L'\\';
  *out++ = L'*';
  *out = 0;
  return units;
}

bool walkStopRequested(int32_t scanKind) { return (scanKind ? scanStop : indexStop) != 0; }

HANDLE openListing(const wchar_t* directory, int32_t length, WIN32_FIND_DATAW* data) {
  wchar_t pattern[LISTING_PATTERN_UNITS];
  if (buildListingPattern(directory, length, pattern, LISTING_PATTERN_UNITS) < 0) return INVALID_HANDLE_VALUE;
  HANDLE listing = FindFirstFileExW(pattern, FindExInfoBasic, data, FindExSearchNameMatch, nullptr,
                                    FIND_FIRST_EX_LARGE_FETCH);
  // Systems before Windows 7 refuse the basic information level and the large fetch.
  if (listing == INVALID_HANDLE_VALUE) listing = FindFirstFileW(pattern, data);
#ifdef TAMLO_TEST_HOOKS
  if (listing != INVALID_HANDLE_VALUE)
    if (void (*hook)(const wchar_t*, int32_t) = testHooks.listingOpened) hook(directory, length);
#endif
  return listing;
}

WalkItemKind classifyItem(const WIN32_FIND_DATAW& data, int32_t length, const WalkRules& rules, FoundFile* found) {
  const wchar_t* name = data.cFileName;
  if (name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0))) return WalkItemKind::Skipped;
  const size_t nameUnits = wcsnlen(name, MAX_PATH);
  // A name that fills the buffer without its NUL is not a name the walker can trust.
  if (nameUnits == 0 || nameUnits >= MAX_PATH) return WalkItemKind::Skipped;
  // Nor is one whose path would name another file, and for a folder list another folder:
  // a name may hold a separator on other systems' file systems (Wine shows the Linux name
  // "a\b.txt" as it is), and Windows drops a final dot or blank from each name of a path
  // (it reads "trail." as "trail").
  if (wmemchr(name, L'\\', nameUnits) || wmemchr(name, L'/', nameUnits) || name[nameUnits - 1] == L'.' ||
      name[nameUnits - 1] == L' ')
    return WalkItemKind::Skipped;
  const uint32_t nameLength = (uint32_t)nameUnits;
  // The separator counts even where none is inserted.
  if ((uint32_t)(length < 0 ? 0 : length) + 1 + nameLength > (uint32_t)MAX_PATH_UNITS) return WalkItemKind::Skipped;
  found->name = name;
  found->nameLength = nameLength;
  found->size = fileSize(data);
  found->attributes = data.dwFileAttributes;
  found->lastWriteTime = data.ftLastWriteTime;
  found->creationTime = data.ftCreationTime;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    // Junctions, mount points and directory links could lead back up the tree.
    if (rules.noRecursion || (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) return WalkItemKind::Skipped;
    return WalkItemKind::Folder;
  }
  if (found->size < rules.minSize || (rules.maxSize != 0 && found->size > rules.maxSize)) return WalkItemKind::Skipped;
  return WalkItemKind::File;
}

void stageFoundFile(const wchar_t* directory, int32_t length, const FoundFile& file, int32_t scanKind) {
  if (scanKind)
    stageScanFound(directory, length, file);
  else
    stageIndexFound(directory, length, file);
}

int32_t childFolderPath(const wchar_t* directory, int32_t length, const FoundFile& folder, wchar_t* child) {
  memcpy(child, directory, (size_t)length * sizeof(wchar_t));
  child[length] = L'\\';
  memcpy(child + length + 1, folder.name, folder.nameLength * sizeof(wchar_t));
  child[length + 1 + folder.nameLength] = 0;
  return length + 1 + (int32_t)folder.nameLength;
}

void walkDirectory(const wchar_t* directory, int32_t length, int32_t noRecursion,
                   uint64_t minSize, uint64_t maxSize, int32_t scanKind) {
  if (walkStopRequested(scanKind)) return;
  if (length < 0) length = 0;
  WIN32_FIND_DATAW data;
  HANDLE listing = openListing(directory, length, &data);
  if (listing == INVALID_HANDLE_VALUE) return;
  const WalkRules rules{noRecursion, minSize, maxSize, scanKind};
  wchar_t child[ROW_PATH_UNITS];
  do {
    if (walkStopRequested(scanKind)) break;
    FoundFile found;
    switch (classifyItem(data, length, rules, &found)) {
      case WalkItemKind::Folder:
        walkDirectory(child, childFolderPath(directory, length, found, child), /*noRecursion=*/0, minSize, maxSize,
                      scanKind);
        break;
      case WalkItemKind::File: stageFoundFile(directory, length, found, scanKind); break;
      case WalkItemKind::Skipped: break;
    }
  } while (FindNextFileW(listing, &data));
  FindClose(listing);
}
