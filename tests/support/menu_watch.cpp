/*
 * Polls for a visible popup menu, one call per timer tick, and copies a menu's items into parallel
 * vectors.
 */
#include "tests/support/menu_watch.h"

HWND shownPopupMenu(UINT_PTR timer, int* waits) {
  HWND popup = FindWindowW(L"#32768", nullptr);
  if (popup && IsWindowVisible(popup)) return popup;
  if (++*waits > 250) {
    KillTimer(nullptr, timer);
    EndMenu();
  }
  return nullptr;
}

MenuContents readMenu(HMENU menu) {
  MenuContents contents;
  for (int i = 0; i < GetMenuItemCount(menu); i++) {
    wchar_t text[512] = L"";
    GetMenuStringW(menu, i, text, 512, MF_BYPOSITION);
    contents.texts.push_back(text);
    // An item that opens a submenu yields (UINT)-1 here, which keeps the vectors aligned.
    contents.ids.push_back(GetMenuItemID(menu, i));
    contents.states.push_back(GetMenuState(menu, i, MF_BYPOSITION));
  }
  return contents;
}
