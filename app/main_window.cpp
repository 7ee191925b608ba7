#include "app/main_window.h"

#include <commctrl.h>

#include "about/about_page.h"
#include "about/update_check.h"
#include "app/controls.h"
#include "app/dpi.h"
#include "app/fonts.h"
#include "app/ids.h"
#include "app/layout.h"
#include "app/memory.h"
#include "app/message_blocks.h"
#include "app/messages.h"
#include "app/shared_state.h"
#include "app/status_line.h"
#include "app/timers.h"
#include "drives/drive_area.h"
#include "index/index_build_window.h"
#include "lists/context_menu.h"
#include "lists/file_list.h"
#include "scan/scan.h"
#include "search/search.h"
#include "search/search_page.h"
#include "todo/batch_operations.h"
#include "todo/todo_list.h"
#include "todo/todo_page.h"

namespace {

constexpr int TAB_WIDTH = 96;  // each of the fixed-width tabs, at 96 DPI

// A fixed-width tab strip keeps the width it was given, whatever its font.
void sizeTabs(HWND tabs) {
  if (tabs) SendMessageW(tabs, TCM_SETITEMSIZE, 0, MAKELPARAM(scaled(TAB_WIDTH), 0));
}

void createTabs(HWND window, HINSTANCE instance) {
  HWND tabs = CreateWindowExW(0, WC_TABCONTROLW, L"", WS_CHILD | WS_VISIBLE | TCS_FIXEDWIDTH,
                              scaled(8), scaled(60), scaled(900), scaled(28), window,
                              (HMENU)(INT_PTR)ID_TABS, instance, nullptr);
  if (!tabs) return;
  static const wchar_t* const names[PAGE_COUNT] = {L"文件查找", L"文件扫描", L"文件待办", L"关于"};
  for (int i = 0; i < PAGE_COUNT; i++) {
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<wchar_t*>(names[i]);
    SendMessageW(tabs, TCM_INSERTITEMW, i, (LPARAM)&item);
  }
  sizeTabs(tabs);
}

LRESULT onCreate(HWND window, const CREATESTRUCTW* create) {
  HINSTANCE instance = create->hInstance;
  INITCOMMONCONTROLSEX classes{sizeof classes,
                               ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_TAB_CLASSES};
  InitCommonControlsEx(&classes);
  // Everything below is made at this DPI; WM_DPICHANGED makes it again at another.
  windowDpi = dpiOfWindow(window);
  createFonts(windowDpi);
  createDriveArea(window, instance);
  createTabs(window, instance);
  createStatusBar(window, instance);
  createSearchPage(window, instance);
  createScanPage(window, instance);
  createTodoPage(window, instance);
  createAboutPage(window, instance);
  showTab(PAGE_SEARCH);
  applyFonts(window);
  updateIndexStatus();
  armIndexStart(window);
  startClock(window);
  layoutWindow(window);
  return 0;
}

// Menu commands arrive with any notification code.
void onContextMenuCommand(HWND, int id, int) { onContextCommand(id); }

// Each page, the drive area and the context menu take the commands of their own ids.
const struct {
  IdRange ids;
  void (*handle)(HWND window, int id, int code);
} commandRoutes[] = {
    {DRIVE_AREA_IDS, onDriveAreaCommand},
    {pageIdRange(PAGE_SEARCH), onSearchPageCommand},
    {pageIdRange(PAGE_SCAN), onScanPageCommand},
    {pageIdRange(PAGE_TODO), onTodoPageCommand},
    {pageIdRange(PAGE_ABOUT), onAboutPageCommand},
    {CONTEXT_MENU_IDS, onContextMenuCommand},
};

void onCommand(HWND window, WPARAM wParam) {
  const int id = LOWORD(wParam);
  for (const auto& route : commandRoutes) {
    if (inRange(route.ids, id)) {
      route.handle(window, id, HIWORD(wParam));
      return;
    }
  }
}

LRESULT onNotify(const NMHDR* header) {
  const int id = (int)header->idFrom;
  if (id == ID_TABS) {
    if (header->code == TCN_SELCHANGE)
      showTab((int)SendMessageW(header->hwndFrom, TCM_GETCURSEL, 0, 0));
    return 0;
  }
  const bool resultList = id == ID_SEARCH_LIST || id == ID_SCAN_LIST;
  const bool anyList = resultList || id == ID_TODO_LIST;
  if (!anyList) return 0;
  if (header->code == LVN_GETDISPINFOW)
    onListDisplayInfo((NMLVDISPINFOW*)header);
  // The list reports a click while it handles the click's own input, whose time tells
  // whether the rows on the screen then are the rows the list holds now.
  else if (header->code == NM_CLICK && resultList)
    onListClick(id, (const NMITEMACTIVATE*)header, (DWORD)GetMessageTime());
  else if (header->code == NM_RCLICK)
    onListRightClick(id, (const NMITEMACTIVATE*)header, (DWORD)GetMessageTime());
  return 0;
}

// The window moved to a screen of another scale, or the scale changed: the fonts, the
// status bar's parts, the list columns and the layout are made again at the new DPI, in
// the rectangle Windows suggests.
LRESULT onDpiChanged(HWND window, WPARAM wParam, const RECT* suggested) {
  const int dpi = HIWORD(wParam);
  if (dpi <= 0) return 0;
  const int oldDpi = windowDpi;
  windowDpi = dpi;
  remakeFonts(dpi);
  static const int lists[] = {ID_SEARCH_LIST, ID_SCAN_LIST, ID_TODO_LIST};
  for (int id : lists) rescaleListColumns(fileListWindow(id), oldDpi, dpi);
  setStatusParts();
  sizeTabs(controlById(ID_TABS));
  if (suggested)
    SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                 suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
  // A rectangle of the same size sends no WM_SIZE, yet every length has changed.
  layoutWindow(window);
  return 0;
}

LRESULT onDrawItem(const DRAWITEMSTRUCT* item) {
  // The null test on hwndItem matters if statusBar() is null too: the two would compare equal and
  // drawing would go ahead without a bar.
  if (!item || !item->hwndItem || item->hwndItem != statusBar()) return 0;
  return drawStatusPart(item);
}

}  // namespace

POINT initialWindowPosition(int screenWidth, int screenHeight, int dpi) {
  const int width = scaleToDpi(MAIN_WINDOW_WIDTH, dpi), height = scaleToDpi(MAIN_WINDOW_HEIGHT, dpi);
  POINT corner;
  corner.x = screenWidth < width - 1 ? 0 : (screenWidth - width) / 2;
  corner.y = screenHeight < height - 1 ? 0 : (screenHeight - height) / 2;
  return corner;
}

LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE:
      // WM_CREATE already starts the drive information pass, which posts here.
      mainWindow = window;
      break;
    case WM_CREATE: return onCreate(window, (const CREATESTRUCTW*)lParam);
    case WM_SIZE: layoutWindow(window); return 0;
    case WM_GETMINMAXINFO: {
      MINMAXINFO* limits = (MINMAXINFO*)lParam;
      limits->ptMinTrackSize.x = scaled(MIN_WINDOW_WIDTH);
      limits->ptMinTrackSize.y = scaled(MIN_WINDOW_HEIGHT);
      return 0;
    }
    case WM_DPICHANGED: return onDpiChanged(window, wParam, (const RECT*)lParam);
    case WM_DRAWITEM: return onDrawItem((const DRAWITEMSTRUCT*)lParam);
    case WM_NOTIFY: return onNotify((const NMHDR*)lParam);
    case WM_COMMAND: onCommand(window, wParam); return 0;
    case WM_TIMER: onTimer(window, wParam); return 0;
    case WM_CLOSE:
      if (keepOpenForBatch()) return 0;
      InterlockedExchange(&indexStop, 1);
      InterlockedExchange(&scanStop, 1);
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      for (UINT_PTR id = TIMER_FIRST; id <= TIMER_LAST; id++) KillTimer(window, id);
      releasePendingPayloads(window);
      PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY:
      // The window stays live while its children are destroyed, so a worker may post in
      // between; DestroyWindow then flushes that block unread. Once no worker posts any
      // more, what the queue holds is all there is.
      stopPostsToMainWindow();
      releasePendingPayloads(window);
      break;
    case WM_APP_SCAN_DONE: onScanDone(wParam); return 0;
    case WM_APP_INDEX_DONE: onIndexDone(); return 0;
    case WM_APP_SEARCH_RESULTS: onSearchResults((SearchResultBatch*)lParam); return 0;
    case WM_APP_UPDATE_RESULT: onUpdateResult((UpdateResult*)lParam); return 0;
    case WM_APP_DRIVE_INFO: onDriveInfo((DriveInfoBlock*)lParam); return 0;
    default: break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}
