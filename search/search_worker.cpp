#include "app/memory.h"
#include "app/shared_state.h"
#include "search/search.h"

void freeSearchResultBatch(SearchResultBatch* batch) {
  if (!batch) return;
  memFree(batch->matchEntries);
  memFree(batch);
}

unsigned __stdcall searchWorkerThread(void*) {
  HANDLE waits[2] = {quitEvent, searchEvent};
  for (;;) {
    DWORD woken = WaitForMultipleObjects(2, waits, /*waitAll=*/FALSE, INFINITE);
    // A failed wait means the events are gone, which happens only at shutdown.
    if (woken == WAIT_OBJECT_0 || woken == WAIT_FAILED) return 0;
  }
}
