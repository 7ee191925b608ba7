#include "lists/context_menu.h"

void onListRightClick(int) {}

void onContextCommand(int) {}
