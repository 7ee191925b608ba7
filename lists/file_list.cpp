#include "lists/file_list.h"

void initFileList(HWND) {}

const FileRow* fetchRow(int, int64_t) { return nullptr; }

void onListDisplayInfo(NMLVDISPINFOW*) {}

void onListClick(int) {}

void onColumnToggle(int) {}
