/*
 * Resets the window side by calling each owner's own reset; a new owner with state to clear needs
 * its call here.
 */
#include "app/window_state.h"

#include "about/update_check.h"
#include "app/controls.h"
#include "app/dpi.h"
#include "app/layout.h"
#include "app/status_line.h"
#include "lists/context_menu.h"
#include "lists/file_list.h"
#include "todo/todo_list.h"

void resetWindowState() {
  clearPageControls();
  resetWindowDpi();
  resetLayoutState();
  resetStatusLineState();
  resetTodoListState();
  resetContextMenuState();
  resetFileListState();
  resetUpdateCheckState();
}
