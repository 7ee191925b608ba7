#include "lists/clipboard.h"

#include <string.h>

bool copyTextToClipboard(HWND owner, const wchar_t* text, size_t units) {
  if (!OpenClipboard(owner)) return false;
  EmptyClipboard();
  // The clipboard takes only global memory, so this block cannot come from memAlloc.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, units * sizeof(wchar_t));
  bool placed = false;
  if (memory) {
    if (void* target = GlobalLock(memory)) {
      memcpy(target, text, units * sizeof(wchar_t));
      GlobalUnlock(memory);
      placed = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    }
    // Once placed, the memory belongs to the clipboard; only a block it refused is freed.
    // cppcheck-suppress doubleFree ; it takes SetClipboardData as freeing in every case.
    if (!placed) GlobalFree(memory);
  }
  CloseClipboard();
  return placed;
}
