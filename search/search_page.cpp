/*
 * Routes control notifications by id to the search, column, rebuild and to-do handlers, keeping no
 * state itself.
 */
#include "search/search_page.h"

#include "app/ids.h"
#include "app/timers.h"
#include "index/index_build_window.h"
#include "lists/file_list.h"
#include "search/search.h"
#include "todo/todo_list.h"

void onSearchPageCommand(HWND window, int id, int code) {
  // Handled before the click test below, which would drop EN_CHANGE because its code is not 0.
  if (id == ID_SEARCH_BOX) {
    if (code == EN_CHANGE) restartSearchDebounce(window);
    return;
  }
  // BN_CLICKED is 0, so other button notifications end here.
  if (code != 0) return;
  switch (id) {
    case ID_SHOW_SIZE:
    case ID_SHOW_MODIFIED:
    case ID_SHOW_CREATED:
    case ID_SHOW_ATTRIBUTES: onColumnToggle(id); break;
    case ID_SEARCH_BUTTON:
    case ID_SEARCH_CLEAR: onSearchCommand(id); break;
    case ID_REBUILD_INDEX: onRebuildCommand(); break;
    case ID_SEARCH_MARK: onTodoCommand(id); break;
    default: break;
  }
}
