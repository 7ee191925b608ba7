// The state that the reset after each test puts back: a flag or remembered target left by
// one test (a batch still marked running, a right-clicked row, a window's DPI) changed
// what every later test of the same executable did.
#include "app/window_state.h"

#include <gtest/gtest.h>
#include <wchar.h>

#include "about/update_check.h"
#include "about/update_fetch.h"
#include "app/controls.h"
#include "app/dpi.h"
#include "app/layout.h"
#include "app/process_state.h"
#include "app/status_line.h"
#include "lists/context_menu.h"
#include "lists/file_list.h"
#include "tests/support/state_probe.h"
#include "todo/todo_list.h"

namespace {

// Each piece of state: how a test leaves it, and whether it differs from its value before
// start-up.
const StateProbe FIELDS[] = {
    {"a batch running", [] { batchRunning = true; }, [] { return batchRunning; }},
    {"the right-clicked list", [] { contextList = 2; }, [] { return contextList != 0; }},
    {"the right-clicked row", [] { contextRow = 7; }, [] { return contextRow != -1; }},
    {"the moment a list's rows were replaced", [] { rowsShownAt[1] = GetTickCount64(); },
     [] { return rowsShownAt[1] != 0; }},
    {"the window's DPI", [] { windowDpi = 144; }, [] { return windowDpi != 96; }},
    {"the pages' first row", [] { contentTop = 160; }, [] { return contentTop != 100; }},
    {"the status text", [] { wcscpy_s(statusText, STATUS_TEXT_UNITS, L"正在搜索..."); },
     [] { return statusText[0] != L'\0'; }},
    {"the status colour", [] { statusColor = RGB(0, 140, 0); }, [] { return statusColor != 0; }},
    {"the clock text", [] { wcscpy_s(clockText, CLOCK_TEXT_UNITS, L"12:00:00"); },
     [] { return clockText[0] != L'\0'; }},
    {"the clock ticks", [] { clockTicks = 29; }, [] { return clockTicks != 0; }},
    {"a result of the version check seen", [] { updateResultSeen = 1; }, [] { return updateResultSeen != 0; }},
    {"the automatic check armed", [] { autoCheckPending = 1; }, [] { return autoCheckPending != 0; }},
    {"the update dialog shown", [] { updateDialogShown = 1; }, [] { return updateDialogShown != 0; }},
    {"a page control", [] { pageControls[0] = GetDesktopWindow(); }, [] { return pageControls[0] != nullptr; }},
    {"the version check's address",
     [] { wcscpy_s(updateUrl, UPDATE_URL_UNITS, L"https://localhost:1/update.txt"); },
     [] { return updateUrl[0] != L'\0'; }},
    {"the version check's user agent", [] { wcscpy_s(updateUserAgent, UPDATE_AGENT_UNITS, L"probe"); },
     [] { return updateUserAgent[0] != L'\0'; }},
};

// What the test executables do after each test (support/process_state_reset.cpp and
// support/window_state_reset.cpp).
void resetAfterATest() {
  resetProcessState();
  resetWindowState();
}

TEST(WindowStateTest, TheResetAfterATestPutsEveryFieldBack) { expectResetPutsBackEach(FIELDS, resetAfterATest); }

}  // namespace
