#include "app/status_line.h"

#include <commctrl.h>
#include <string.h>
#include <time.h>
#include <wchar.h>

#include "app/controls.h"
#include "app/dpi.h"
#include "app/fonts.h"
#include "app/ids.h"
#include "app/shared_state.h"
#include "lists/format.h"

wchar_t statusText[STATUS_TEXT_UNITS];
COLORREF statusColor;
wchar_t clockText[CLOCK_TEXT_UNITS];
int clockTicks;

void resetStatusLineState() {
  statusText[0] = L'\0';
  statusColor = 0;
  clockText[0] = L'\0';
  clockTicks = 0;
}

HWND statusBar() { return controlById(ID_STATUS_BAR); }

static void sendPart(HWND bar, int part, const wchar_t* text) {
  // An owner-drawn part keeps the pointer and not a copy of the text, so the buffer must outlive
  // the call.
  SendMessageW(bar, SB_SETTEXTW, (WPARAM)(part | SBT_OWNERDRAW), (LPARAM)text);
}

void createStatusBar(HWND window, HINSTANCE instance) {
  HWND bar = CreateWindowExW(0, STATUSCLASSNAMEW, nullptr, WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP,
                             0, 0, 0, 0, window, (HMENU)(INT_PTR)ID_STATUS_BAR, instance, nullptr);
  if (!bar) return;
  setStatusParts();
  statusColor = GetSysColor(COLOR_BTNTEXT);
  setStatus(L"文件搜索: 0 个结果");
  clockText[0] = 0;
  sendPart(bar, 1, clockText);
  InvalidateRect(bar, nullptr, TRUE);
}

void setStatusParts() {
  HWND bar = statusBar();
  if (!bar) return;
  int edges[2] = {scaled(STATUS_PART0_RIGHT), -1};
  SendMessageW(bar, SB_SETPARTS, 2, (LPARAM)edges);
}

void setStatus(const wchar_t* text) {
  HWND bar = statusBar();
  if (!bar) return;
  formatWide(statusText, STATUS_TEXT_UNITS, L"%s", text ? text : L"");
  statusColor = GetSysColor(COLOR_BTNTEXT);
  refreshStatus();
}

void refreshStatus() {
  HWND bar = statusBar();
  if (!bar) return;
  sendPart(bar, 0, statusText);
  // No erase is needed, as drawStatusPart fills the background itself; skipping it avoids flicker.
  InvalidateRect(bar, nullptr, FALSE);
}

HFONT statusFontFor(int part, const wchar_t* text) {
  // Without timingFont such a text falls back to uiFont, and the clock part uses uiFont in every
  // case.
  if (part == 0 && timingFont && text && text[0] && wcsstr(text, L"耗时")) return timingFont;
  return uiFont;
}

LRESULT drawStatusPart(const DRAWITEMSTRUCT* item) {
  HDC dc = item->hDC;
  RECT box = item->rcItem;
  FillRect(dc, &box, GetSysColorBrush(COLOR_BTNFACE));
  int part = (int)item->itemID;
  const wchar_t* text = part == 0 ? statusText : clockText;
  COLORREF color = part == 0 ? statusColor : GetSysColor(COLOR_BTNTEXT);
  int oldMode = SetBkMode(dc, TRANSPARENT);
  COLORREF oldColor = SetTextColor(dc, color);
  HFONT font = statusFontFor(part, text);
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  box.left += scaled(4);
  box.right -= scaled(4);
  DrawTextW(dc, text, -1, &box, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
  if (oldFont) SelectObject(dc, oldFont);
  SetTextColor(dc, oldColor);
  SetBkMode(dc, oldMode);
  return TRUE;
}

void updateClock() {
  HWND bar = statusBar();
  if (!bar) return;
  __time64_t now = _time64(nullptr);
  wchar_t stamp[64] = L"";
  struct tm local;
  // If the conversion fails, stamp stays empty and the label is shown without a time.
  if (_localtime64_s(&local, &now) == 0)
    wcsftime(stamp, ARRAYSIZE(stamp), L"%Y-%m-%d %H:%M:%S", &local);
  formatWide(clockText, CLOCK_TEXT_UNITS, L"当前时间: %s", stamp);
  sendPart(bar, 1, clockText);
  InvalidateRect(bar, nullptr, FALSE);
}

void restoreStatusColor() {
  COLORREF normal = GetSysColor(COLOR_BTNTEXT);
  if (statusColor == normal) return;
  statusColor = normal;
  if (HWND bar = statusBar()) InvalidateRect(bar, nullptr, FALSE);
}
