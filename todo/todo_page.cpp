#include "todo/todo_page.h"

#include "app/ids.h"
#include "todo/batch_operations.h"
#include "todo/todo_list.h"

void onTodoPageCommand(HWND, int id, int code) {
  if (code != 0) return;
  switch (id) {
    case ID_TODO_COPY:
    case ID_TODO_MOVE:
    case ID_TODO_DELETE: onBatchCommand(id); break;
    case ID_TODO_REMOVE:
    case ID_TODO_EMPTY:
    case ID_TODO_TOGGLE_ALL: onTodoCommand(id); break;
    default: break;
  }
}
