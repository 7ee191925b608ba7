#include "app/message_blocks.h"

#include "app/memory.h"
#include "app/messages.h"
#include "search/search_query.h"

void releaseQueuedPayload(const MSG& message) {
  if (!message.lParam) return;
  switch (message.message) {
    case WM_APP_SEARCH_RESULTS: freeSearchResultBatch((SearchResultBatch*)message.lParam); break;
    case WM_APP_UPDATE_RESULT:
    case WM_APP_DRIVE_INFO: memFree((void*)message.lParam); break;
    default: break;
  }
}

void releasePendingPayloads(HWND window) {
  MSG message;
  while (PeekMessageW(&message, window, WM_APP_SCAN_DONE, WM_APP_DRIVE_INFO, PM_REMOVE)) {
    // Wine hands out a pending quit message whatever the filter; it belongs to the loop.
    if (message.message == WM_QUIT) {
      PostQuitMessage((int)message.wParam);
      return;
    }
    releaseQueuedPayload(message);
  }
}

