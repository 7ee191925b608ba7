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
  // wildcard or a stream's colon, or a part that ends in a dot or a blank, which Windows
  // drops, or a part that Windows reads as a device (CON, NUL, AUX.txt, COM1, ...).
  Unusable,
  // The path, or (copy and move) the path the file would get in the destination, is
  // longer than the shell's file operation takes.
  TooLong,
  TargetTooLong,
  // The destination (copy and move) is no existing folder now.
  NotAFolder,
  // The destination is the folder the row's file is in.
  OwnFolder,
  // Two chosen files of one name (letter case aside) would land on each other in one
  // folder.
  SameName,
  // Nothing is at the path any more.
  Missing,
  // A folder is at the path now, or a file that gained or lost the reparse-point
  // attribute since it was listed, or (move and delete) a file of another size or
  // last-write time.
  Changed,
  // The check's bookkeeping could not be allocated.
  NoMemory,
};

struct ChosenCheck {
  ChosenProblem problem;
  uint64_t row;  // the first row found with the problem
};

// The longest path, in units without its NUL, that the shell's file operation takes: it
// works within MAX_PATH, whatever the program's manifest allows.
constexpr uint32_t SHELL_PATH_UNITS = 259;

// Checks the rows of the given numbers (all below todoCount) and, for copy and move, the
// destination folder (NUL-terminated), in the order of the kinds above: every path's form
// and length first, then the destination, then the names (copy and move only), then the disk.
ChosenCheck checkChosenRows(const uint64_t* numbers, uint64_t count, ChosenUse use, const wchar_t* destination);

// Whether path (length units) is fully qualified ("X:\..." or "\\server\share\...") and
// each of its parts names itself: no '*', '?' or ':', no part ending in '.' or ' ', no part
// that names a device.
bool isUsablePath(const wchar_t* path, uint32_t length);
