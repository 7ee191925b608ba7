#pragma once
// The one routine that reads directories from disk: a depth-first walk that stages every
// accepted file for the index (IndexBatch) or for a scan (scanBatch).
#include <windows.h>
#include <stdint.h>

// Room for the longest listing pattern: a 518-unit path that gains the 6 extra units of
// the "\\?\UNC\" form, a separator, the asterisk and a NUL.
constexpr int LISTING_PATTERN_UNITS = 518 + 6 + 2 + 1;
// Longest pattern Windows lists without the "\\?\" form (MAX_PATH less its NUL).
constexpr int SHORT_PATTERN_UNITS = 259;

// Writes the listing pattern of a directory (its first length units, then "\*") into
// pattern. A pattern longer than 259 units gets the "\\?\" form ("\\?\D:\...",
// "\\?\UNC\server\share\...") where the directory is absolute, since Windows refuses the
// plain form beyond that. Returns the units written before the NUL, or -1 when the
// pattern does not fit in capacity units.
int32_t buildListingPattern(const wchar_t* directory, int32_t length, wchar_t* pattern,
                            int32_t capacity);

// Stages one file into indexBatch as the walk stages what it finds: its path, an entry with
// its facts (times in Unix seconds) and its name, the last nameLength units of the path,
// folded into the key text. The caller flushes a full batch (flushIndexBatch). False, with
// nothing staged, when the batch is full, the path is longer than 518 units, the name
// longer than the path, or the batch's buffers cannot be allocated.
bool stageIndexFile(const wchar_t* path, uint32_t pathLength, uint32_t nameLength, uint64_t size,
                    uint32_t attributes, uint32_t lastWriteSeconds, uint32_t creationSeconds);

// Walks directory (its first length units, no trailing separator) and stages its files.
// Index kind (scanKind 0) fills indexBatch and obeys indexStop; scan kind fills scanBatch
// and obeys scanStop. Directories are entered unless noRecursion is set or they are
// reparse points, and never recorded. Sizes from minSize to maxSize are accepted, both
// inclusive, maxSize 0 meaning no upper bound. Paths over 518 units are skipped, and so
// are names whose path would name another item (a name that holds a separator, or ends in
// a dot or a blank). A full batch of 8192 files is flushed; the remainder is left for the
// caller.
void walkDirectory(const wchar_t* directory, int32_t length, int32_t noRecursion,
                   uint64_t minSize, uint64_t maxSize, int32_t scanKind);

// The pieces of the walk that a walk over several threads (index/walker_pool.h) shares, so
// that both make the same decisions.

// What a walk is asked to take; the parameters of walkDirectory.
struct WalkRules {
  int32_t noRecursion;
  uint64_t minSize;
  uint64_t maxSize;
  int32_t scanKind;
};

// One item of a listing that the walk enters or stages; name points into the listing's
// data (or a copy of it).
struct FoundFile {
  const wchar_t* name;
  uint32_t nameLength;
  uint64_t size;
  uint32_t attributes;
  FILETIME lastWriteTime;
  FILETIME creationTime;
};

enum class WalkItemKind { Skipped, Folder, File };

// Whether the stop flag of the walk's kind is raised.
bool walkStopRequested(int32_t scanKind);
// Opens the listing of a directory (its first length units) into data, with the large
// fetch where Windows offers it; INVALID_HANDLE_VALUE when it cannot be listed.
HANDLE openListing(const wchar_t* directory, int32_t length, WIN32_FIND_DATAW* data);
// What the walk does with an item of a listing of a directory of `length` units: enters it
// (Folder), stages it (File) or passes it by. For the first two, *found describes it.
WalkItemKind classifyItem(const WIN32_FIND_DATAW& data, int32_t length, const WalkRules& rules, FoundFile* found);
// Stages a file of the directory in the batch of the walk's kind, flushing a full one.
void stageFoundFile(const wchar_t* directory, int32_t length, const FoundFile& file, int32_t scanKind);
// Writes the path of a subfolder (the directory, '\' and its name, and a NUL) into child,
// ROW_PATH_UNITS units; returns its length.
int32_t childFolderPath(const wchar_t* directory, int32_t length, const FoundFile& folder, wchar_t* child);
