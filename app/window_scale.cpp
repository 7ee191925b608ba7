#include "app/window_scale.h"

#include <commctrl.h>

#include "app/controls.h"
#include "app/dpi.h"
#include "app/fonts.h"
#include "app/ids.h"
#include "app/layout.h"
#include "app/status_line.h"
#include "app/window_icons.h"
#include "lists/file_list.h"
#include "todo/check_box_images.h"

namespace {

constexpr int TAB_WIDTH = 96;  // each of the fixed-width tabs, at 96 DPI

int atMost(int value, int maximum) { return value < maximum ? value : maximum; }

}  // namespace

RECT initialWindowRect(const RECT& workArea, int dpi) {
  const int workWidth = workArea.right - workArea.left, workHeight = workArea.bottom - workArea.top;
  const int width = atMost(scaleToDpi(MAIN_WINDOW_WIDTH, dpi), workWidth);
  const int height = atMost(scaleToDpi(MAIN_WINDOW_HEIGHT, dpi), workHeight);
  const int left = workArea.left + (workWidth - width) / 2, top = workArea.top + (workHeight - height) / 2;
  return RECT{left, top, left + width, top + height};
}

void limitWindowSize(HWND window, MINMAXINFO* limits) {
  const RECT work = workAreaOf(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
  limits->ptMinTrackSize.x = atMost(scaled(MIN_WINDOW_WIDTH), work.right - work.left);
  limits->ptMinTrackSize.y = atMost(scaled(MIN_WINDOW_HEIGHT), work.bottom - work.top);
}

void sizeTabs(HWND tabs) {
  if (tabs) SendMessageW(tabs, TCM_SETITEMSIZE, 0, MAKELPARAM(scaled(TAB_WIDTH), 0));
}

LRESULT onDpiChanged(HWND window, WPARAM wParam, const RECT* suggested) {
  const int dpi = HIWORD(wParam);
  if (dpi <= 0) return 0;
  const int oldDpi = windowDpi;
  windowDpi = dpi;
  remakeFonts(window, dpi);
  remakeWindowIcons(window, dpi);
  static const int lists[] = {ID_SEARCH_LIST, ID_SCAN_LIST, ID_TODO_LIST};
  for (int id : lists) rescaleListColumns(fileListWindow(id), oldDpi, dpi);
  makeCheckBoxImages(controlById(ID_TODO_LIST), dpi);
  setStatusParts();
  sizeTabs(controlById(ID_TABS));
  if (suggested)
    SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                 suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
  // A rectangle of the same size (a maximised window's) sends no WM_SIZE, yet every length
  // has changed.
  layoutWindow(window);
  // Moving the children repaints only what Windows thinks was uncovered; under Wine the
  // old drive rows and tabs stayed painted in the drive area.
  RedrawWindow(window, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
  return 0;
}
