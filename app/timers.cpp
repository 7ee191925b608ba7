#include "app/timers.h"

#include "about/update_check.h"
#include "app/ids.h"
#include "app/shared_state.h"
#include "app/status_line.h"
#include "drives/drive_area.h"
#include "index/index_builder.h"
#include "search/search.h"

namespace {
constexpr UINT SEARCH_DEBOUNCE_MS = 150;
constexpr int DRIVE_REFRESH_TICKS = 30;  // the clock refreshes the drives every 30 s
}  // namespace

void restartSearchDebounce(HWND window) {
  KillTimer(window, TIMER_SEARCH_DEBOUNCE);
  SetTimer(window, TIMER_SEARCH_DEBOUNCE, SEARCH_DEBOUNCE_MS, nullptr);
}

void onTimer(HWND window, UINT_PTR id) {
  switch (id) {
    case TIMER_SEARCH_DEBOUNCE: {
      KillTimer(window, id);
      wchar_t text[SEARCH_BOX_UNITS] = L"";
      GetDlgItemTextW(window, ID_SEARCH_BOX, text, SEARCH_BOX_UNITS);
      requestSearch(text);
      break;
    }
    case TIMER_CLOCK:
      updateClock();
      if (indexBusy) showIndexProgress();
      if (clockTicks + 1 > DRIVE_REFRESH_TICKS - 1) {
        clockTicks = 0;
        startDriveInfoPass();
      } else {
        clockTicks++;
      }
      break;
    case TIMER_INDEX_START:
      KillTimer(window, id);
      if (InterlockedCompareExchange(&indexBusy, 1, 0) == 0) startIndexBuild(/*rebuild=*/0);
      updateIndexStatus();
      setStatus(L"正在建立索引...");
      break;
    case TIMER_STATUS_COLOR:
      KillTimer(window, id);
      restoreStatusColor();
      break;
    case TIMER_UPDATE_CHECK:
      KillTimer(window, id);
      onUpdateCheckTimer();
      break;
    default:
      break;
  }
}
