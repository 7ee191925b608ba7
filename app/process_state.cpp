#include "app/process_state.h"

#include "about/update_fetch.h"
#include "app/shared_state.h"
#include "app/test_hooks.h"
#include "index/index_store.h"
#include "scan/scan_rows.h"
#include "search/search_query.h"
#include "todo/todo_rows.h"

void resetProgramState() {
  resetSharedState();
  resetIndexState();
  resetScanState();
  resetSearchState();
  resetTodoState();
  resetUpdateSettings();
}

void resetProcessState() {
  resetProgramState();
#ifdef TAMLO_TEST_HOOKS
  resetTestHooks();
#endif
}

void releaseProcessMemory() {
  releaseIndex();
  releaseScanResults();
  releaseSearchResults();
  releaseTodoRows();
}
