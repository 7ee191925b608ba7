#pragma once
// Whether the chosen to-do rows may go to the shell as they are: each path names, as it
// stands, one file and only that one, and the file on disk is still the one the row
// describes. Runs on the UI thread; it reads the disk and touches no window.
#include <stdint.h>

// What a batch operation does with the chosen files: a copy takes their current contents,
// so only a move or a delete requires them unchanged.
enum class ChosenUse { Copy, Move, Delete };

enum class ChosenProblem {
  None,
  // The path does not name exactly one file as listed: not fully qualified, or holding a
  // wildcard, or a part that ends in a dot or a blank, which Windows drops.
  Unusable,
  // Two chosen files of one name (letter case aside) would land on each other in one
  // folder.
  SameName,
  // Nothing is at the path any more.
  Missing,
  // A folder or a reparse point is at the path now, or (move and delete) a file of
  // another size or last-write time.
  Changed,
  // The check's bookkeeping could not be allocated.
  NoMemory,
};

struct ChosenCheck {
  ChosenProblem problem;
  uint64_t row;  // the first row found with the problem
};

// Checks the rows of the given numbers (all below todoCount) in the order of the kinds
// above: every path's form first, then the names (copy and move only), then the disk.
ChosenCheck checkChosenRows(const uint64_t* numbers, uint64_t count, ChosenUse use);

// Whether path (length units) is fully qualified ("X:\..." or "\\server\share\...") and
// each of its parts names itself: no '*' or '?', no part ending in '.' or ' '.
bool isUsablePath(const wchar_t* path, uint32_t length);
