/*
 * Resetting covers the shared state and the four data owners; releasing covers the owners alone,
 * as handles and flags hold no heap blocks.
 */
#include "app/process_state.h"

#include "app/shared_state.h"
#include "index/index_store.h"
#include "scan/scan_rows.h"
#include "search/search_query.h"
#include "todo/todo_rows.h"

void resetProcessState() {
  resetSharedState();
  resetIndexState();
  resetScanState();
  resetSearchState();
  resetTodoState();
}

void releaseProcessMemory() {
  releaseIndex();
  releaseScanResults();
  releaseSearchResults();
  releaseTodoRows();
}
