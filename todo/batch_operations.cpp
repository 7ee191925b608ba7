#include "todo/todo_list.h"

void onBatchCommand(int) {}
