/*
 * Sends each timer of the main window to its work. The clock timer keeps running and also drives
 * index progress and the drive refresh, while the debounce, status colour and update check timers
 * are killed on their first tick.
 */
#include "app/timers.h"

#include "about/update_check.h"
#include "app/ids.h"
#include "app/shared_state.h"
#include "app/status_line.h"
#include "drives/drive_area.h"
#include "index/index_build_window.h"
#include "search/search.h"

namespace {
constexpr UINT SEARCH_DEBOUNCE_MS = 150;
constexpr UINT CLOCK_PERIOD_MS = 1000;
constexpr int DRIVE_REFRESH_TICKS = 30;  // the clock refreshes the drives every 30 s
}  // namespace

void startClock(HWND window) { SetTimer(window, TIMER_CLOCK, CLOCK_PERIOD_MS, nullptr); }

void restartSearchDebounce(HWND window) {
  KillTimer(window, TIMER_SEARCH_DEBOUNCE);
  SetTimer(window, TIMER_SEARCH_DEBOUNCE, SEARCH_DEBOUNCE_MS, nullptr);
}

void onTimer(HWND window, UINT_PTR id) {
  switch (id) {
    case TIMER_SEARCH_DEBOUNCE:
      // SetTimer repeats until killed, so without this the search would run again every 150 ms.
      KillTimer(window, id);
      searchFromBox(EmptyBox::Clears);
      break;
    case TIMER_CLOCK:
      updateClock();
      if (indexBusy) showIndexProgress();
      // True once clockTicks is 29: from 0, 29 ticks count up and the 30th resets the counter and
      // starts a pass.
      if (clockTicks + 1 > DRIVE_REFRESH_TICKS - 1) {
        clockTicks = 0;
        startDriveInfoPass();
      } else {
        clockTicks++;
      }
      break;
    case TIMER_INDEX_START: onIndexStartTimer(window); break;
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
