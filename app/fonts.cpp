#include "app/fonts.h"

#include "app/controls.h"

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

}  // namespace

void createFonts(int dpi) {
  for (int i = 0; i < FONT_COUNT; i++)
    *fontSlots[i] = makeFont(fontSizes[i].points, fontSizes[i].semibold, dpi);
}

void remakeFonts(HWND window, int dpi) {
  FontExchange exchange{};
  for (int i = 0; i < FONT_COUNT; i++) {
    exchange.from[i] = *fontSlots[i];
    HFONT made = makeFont(fontSizes[i].points, fontSizes[i].semibold, dpi);
    exchange.to[i] = made ? made : exchange.from[i];
  }
  exchangeFont(window, (LPARAM)&exchange);
  EnumChildWindows(window, exchangeFont, (LPARAM)&exchange);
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

  // Then each control its own font from the control table, where it is not uiFont.
  const HFONT fonts[] = {uiFont, strongFont, readingFont};
  for (const FrameControl& frame : frameControls) {
    HWND control = controlById(frame.id);
    if (control && frame.font != FONT_UI) SendMessageW(control, WM_SETFONT, (WPARAM)fonts[frame.font], TRUE);
  }
  for (int slot = 0; slot < SLOT_COUNT; slot++) {
    const ControlFont font = controlInventory[slot].font;
    if (pageControls[slot] && font != FONT_UI)
      SendMessageW(pageControls[slot], WM_SETFONT, (WPARAM)fonts[font], TRUE);
  }
}
