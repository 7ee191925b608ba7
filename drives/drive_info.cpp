#include "drives/drive_info.h"

#include <windows.h>

#include "app/memory.h"
#include "app/messages.h"
#include "app/shared_state.h"
#include "lists/format.h"

DriveTable driveTable;

void driveRootPath(wchar_t letter, wchar_t (&root)[DRIVE_ROOT_UNITS]) {
  root[0] = letter;
  root[1] = L':';
  root[2] = L'\\';
  root[3] = 0;
}

void formatDriveSpace(uint64_t total, uint64_t totalFree, wchar_t* text, size_t capacity) {
  wchar_t totalText[FORMAT_TEXT_UNITS], usedText[FORMAT_TEXT_UNITS], freeText[FORMAT_TEXT_UNITS];
  formatCapacity(total, totalText);
  // Under a per-user quota the total is the caller's share while the free bytes are the
  // whole disk's, so free can exceed total; used is then 0, not a wrapped-around count.
  formatCapacity(total > totalFree ? total - totalFree : 0, usedText);
  formatCapacity(totalFree, freeText);
  formatWide(text, capacity, L"共 %s | 已用 %s | 剩余 %s", totalText, usedText, freeText);
}

void describeDrive(wchar_t letter, wchar_t* text, size_t capacity) {
  wchar_t root[DRIVE_ROOT_UNITS];
  driveRootPath(letter, root);
  const UINT type = GetDriveTypeW(root);
  ULARGE_INTEGER callerFree, total, totalFree;
  if (GetDiskFreeSpaceExW(root, &callerFree, &total, &totalFree) && total.QuadPart != 0) {
    formatDriveSpace(total.QuadPart, totalFree.QuadPart, text, capacity);
    return;
  }
  const bool mediaDrive = type == DRIVE_CDROM || type == DRIVE_REMOVABLE;
  formatWide(text, capacity, mediaDrive ? L"（无介质）" : L"（无法访问）");
}

unsigned __stdcall driveInfoThread(void*) {
  // An empty floppy or card reader must fail quietly instead of asking for a disk.
  SetThreadErrorMode(SEM_FAILCRITICALERRORS, nullptr);
  // Nobody waits for the pass, so its blocks come between the window's own allocations in
  // any order: they count in a stream of their own (app/memory.h). One pass runs at a time.
  memStreamEnter(L"drive information pass");
  for (int n = 0; n < driveTable.driveCount; n++) {
    auto* block = (DriveInfoBlock*)memAlloc(sizeof(DriveInfoBlock));
    if (!block) break;
    block->index = n;
    describeDrive(driveTable.drives[n].letter, block->text, ARRAYSIZE(block->text));
    postToMainWindow(WM_APP_DRIVE_INFO, 0, block, nullptr);
  }
  memStreamLeave();
  InterlockedExchange(&driveInfoRunning, 0);
  return 0;
}
