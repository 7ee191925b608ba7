/*
 * Builds four shared fonts through one routine that takes a point size and a weight, then hands
 * them to the main window's controls by id. WM_SETFONT passes only a handle and the control does
 * not own it, so createFonts must run before applyFonts, and deleteFonts only once no control
 * draws with them.
 */
#include "app/fonts.h"

#include "app/ids.h"

HFONT uiFont;
HFONT strongFont;
HFONT readingFont;
HFONT timingFont;

HFONT makeFont(int points, bool semibold) {
  HDC screen = GetDC(nullptr);
  int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
  if (screen) ReleaseDC(nullptr, screen);
  // Without a screen DC dpi is 0; assuming 96 keeps the height from becoming 0, which would let
  // GDI pick its default size.
  if (dpi <= 0) dpi = 96;
  // A negative height asks for character height without internal leading. At 96 DPI, 9 points give
  // -12 and 10 points give -13, rounded from 13.33.
  int height = -MulDiv(points, dpi, 72);
  const wchar_t* faces[] = {L"Microsoft YaHei UI", L"Microsoft YaHei"};
  for (const wchar_t* face : faces) {
    HFONT font = CreateFontW(height, 0, 0, 0, semibold ? FW_SEMIBOLD : FW_NORMAL,
                             /*italic=*/FALSE, /*underline=*/FALSE, /*strikeOut=*/FALSE,
                             DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                             CLEARTYPE_QUALITY, DEFAULT_PITCH, face);
    if (font) return font;
  }
  return nullptr;
}

void createFonts() {
  uiFont = makeFont(9, false);
  strongFont = makeFont(10, true);
  readingFont = makeFont(10, false);
  timingFont = makeFont(9, true);
}

void deleteFonts() {
  HFONT* fonts[] = {&uiFont, &strongFont, &readingFont, &timingFont};
  for (HFONT* font : fonts) {
    // A font that was never made is skipped, and clearing each handle makes a second call
    // harmless.
    if (*font) DeleteObject(*font);
    *font = nullptr;
  }
}

void applyFonts(HWND window) {
  SendMessageW(window, WM_SETFONT, (WPARAM)uiFont, /*redraw=*/TRUE);
  // Reaches only direct children that already exist, so call it after the controls are created.
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    SendMessageW(child, WM_SETFONT, (WPARAM)uiFont, TRUE);

  static const int strongIds[] = {ID_TABS, ID_DRIVE_GROUP, ID_DRIVE_MENU_BUTTON,
                                  ID_REBUILD_INDEX, ID_SEARCH_MARK, ID_SCAN_MARK,
                                  ID_TODO_COPY, ID_TODO_MOVE, ID_TODO_DELETE, ID_TODO_REMOVE,
                                  ID_TODO_EMPTY, ID_TODO_TOGGLE_ALL, ID_VERSION_LINE,
                                  ID_UPDATE_BUTTON};
  static const int readingIds[] = {ID_USAGE_TEXT, ID_CHANGE_LOG, ID_MD5_LINE};
  for (int id : strongIds)
    if (HWND control = GetDlgItem(window, id)) SendMessageW(control, WM_SETFONT, (WPARAM)strongFont, TRUE);
  for (int id : readingIds)
    if (HWND control = GetDlgItem(window, id)) SendMessageW(control, WM_SETFONT, (WPARAM)readingFont, TRUE);
}
