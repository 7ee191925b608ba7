#pragma once
// For a test's timer that runs inside a popup menu's modal loop, which dispatches timer
// messages: the menu once it shows, and what it holds.
#include <windows.h>

#include <string>
#include <vector>

// The popup menu's window once it shows, else nullptr. A timer that has waited more than
// 250 ticks for it is killed and ends the modal loop, so the test can fail.
HWND shownPopupMenu(UINT_PTR timer, int* waits);

// The items of a menu, by position.
struct MenuContents {
  std::vector<std::wstring> texts;
  std::vector<UINT> ids;
  std::vector<UINT> states;  // as GetMenuState gives them
};
MenuContents readMenu(HMENU menu);
