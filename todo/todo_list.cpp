#include "todo/todo_list.h"

#include "app/ids.h"
#include "app/shared_state.h"

void initTodoList(HWND) {}

void refillTodoList() {
  if (HWND list = GetDlgItem(mainWindow, ID_TODO_LIST)) SendMessageW(list, WM_SETREDRAW, TRUE, 0);
}

void onTodoCommand(int) {}

void onBatchCommand(int) {}
