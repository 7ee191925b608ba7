#include "todo/todo_list.h"

#include "app/controls.h"
#include "app/shared_state.h"

void createTodoPage(HWND window, HINSTANCE instance) {
  createPageControls(window, instance, PAGE_TODO);
  rebuildTodoView();
}

void rebuildTodoView() {}

void onTodoCommand(int) {}

void onBatchCommand(int) {}
