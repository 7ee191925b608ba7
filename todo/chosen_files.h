#pragma once
// Whether the chosen to-do rows may go to the shell as they are: each path names, as it
// stands, one file and only that one, and the file on disk is still the one the row
// describes. Runs on the UI thread; it reads the disk and touches no window.
#include <stdint.h>

#include "index/index_store.h"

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
  // The destination is a folder whose identity cannot be read, so it cannot be told apart
  // from the files' own folders.
  DestinationInaccessible,
  // The destination is the folder the row's file is in, by its name or by another way to
  // it (a link or junction, a subst drive, a "\\?\" or UNC spelling, a short name).
  OwnFolder,
  // Two chosen files of one name (letter case aside) would land on each other in one
  // folder.
  SameName,
  // Nothing is at the path any more.
  Missing,
  // Something is at the path, but it cannot be read (access denied, or held by another
  // program, as the page file is); ChosenCheck::error says which.
  Inaccessible,
  // A folder is at the path now, or a file that gained or lost the reparse-point
  // attribute since it was listed, or (move and delete) a file of another size or
  // last-write time.
  Changed,
  // The check's bookkeeping could not be allocated.
  NoMemory,
};

struct ChosenCheck {
  ChosenProblem problem;
  uint64_t row;    // the first row found with the problem
  uint32_t error;  // Inaccessible: the error Windows gave
};

// The longest path, in units without its NUL, that the shell's file operation takes: it
// works within MAX_PATH, whatever the program's manifest allows.
constexpr uint32_t SHELL_PATH_UNITS = 259;

// Checks the rows of the given numbers (all below todoCount) and, for copy and move, the
// destination folder (NUL-terminated), in the order of the kinds above: every path's form
// and length first, then the destination, then the names (copy and move only), then the disk.
ChosenCheck checkChosenRows(const uint64_t* numbers, uint64_t count, ChosenUse use, const wchar_t* destination);

// The file's name: the last nameLength units of its path.
const wchar_t* fileNameOf(const FileRow& row);
// The units of the destination folder (NUL-terminated) that name it, trailing separators
// left out: "D:" for "D:\". A file's path in it is these units, '\' and the file's name.
uint32_t destinationUnits(const wchar_t* destination);
// Whether the destination names, letter case aside, the folder the row's file is in: the
// cheap test, before the folders' identities are compared.
bool namesOwnFolder(const wchar_t* destination, const FileRow& row);
// Writes into path (capacity units) the path the row's file gets in the destination
// folder; its length in units, or 0 when it would not fit with its NUL.
uint32_t targetPath(const wchar_t* destination, const FileRow& row, wchar_t* path, uint32_t capacity);

// After the shell reported success: whether the disk shows each of the given rows' files
// gone as asked. A copy's file is in the destination with its source's size, a move's is
// there with the row's size and no longer at its path, a delete's is no longer at its
// path. The numbers of the rows whose files went are moved to the front, in no particular
// order; *firstStaying is the first (in the order given) whose file did not go, when any.
// Returns how many went.
uint64_t sortOutWhatWent(uint64_t* numbers, uint64_t count, ChosenUse use, const wchar_t* destination,
                         uint64_t* firstStaying);

// Whether path (length units) is fully qualified ("X:\..." or "\\server\share\...") and
// each of its parts names itself: no '*', '?' or ':', no part ending in '.' or ' ', no part
// that names a device.
bool isUsablePath(const wchar_t* path, uint32_t length);
