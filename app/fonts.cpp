#include "app/fonts.h"

#include "app/ids.h"

HFONT uiFont;
HFONT strongFont;
HFONT readingFont;
HFONT timingFont;

HFONT makeFont(int points, bool semibold, int dpi) {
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

namespace {

constexpr int FONT_COUNT = 4;
HFONT* const fontSlots[FONT_COUNT] = {&uiFont, &strongFont, &readingFont, &timingFont};
const struct {
  int points;
  bool semibold;
} fontSizes[FONT_COUNT] = {{9, false}, {10, true}, {10, false}, {9, true}};

// One font exchanged for another in every window of this thread that holds it.
struct FontExchange {
  HFONT from[FONT_COUNT];
  HFONT to[FONT_COUNT];
};

BOOL CALLBACK exchangeFont(HWND window, LPARAM parameter) {
  const FontExchange* exchange = (const FontExchange*)parameter;
  const HFONT held = (HFONT)SendMessageW(window, WM_GETFONT, 0, 0);
  for (int i = 0; i < FONT_COUNT; i++) {
    if (held && held == exchange->from[i]) {
      SendMessageW(window, WM_SETFONT, (WPARAM)exchange->to[i], /*redraw=*/TRUE);
      break;
    }
  }
  return TRUE;
}

BOOL CALLBACK exchangeInTopLevelWindow(HWND window, LPARAM parameter) {
  exchangeFont(window, parameter);
  EnumChildWindows(window, exchangeFont, parameter);
  return TRUE;
}

}  // namespace

void createFonts(int dpi) {
  for (int i = 0; i < FONT_COUNT; i++)
    *fontSlots[i] = makeFont(fontSizes[i].points, fontSizes[i].semibold, dpi);
}

void remakeFonts(int dpi) {
  FontExchange exchange{};
  for (int i = 0; i < FONT_COUNT; i++) {
    exchange.from[i] = *fontSlots[i];
    HFONT made = makeFont(fontSizes[i].points, fontSizes[i].semibold, dpi);
    exchange.to[i] = made ? made : exchange.from[i];
  }
  EnumThreadWindows(GetCurrentThreadId(), exchangeInTopLevelWindow, (LPARAM)&exchange);
  // Deleted only once no window holds them any more.
  for (int i = 0; i < FONT_COUNT; i++) {
    if (exchange.from[i] && exchange.from[i] != exchange.to[i]) DeleteObject(exchange.from[i]);
    *fontSlots[i] = exchange.to[i];
  }
}

void deleteFonts() {
  for (HFONT* font : fontSlots) {
    if (*font) DeleteObject(*font);
    *font = nullptr;
  }
}

void applyFonts(HWND window) {
  SendMessageW(window, WM_SETFONT, (WPARAM)uiFont, /*redraw=*/TRUE);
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
