#pragma once
// The index builder thread: walks the drives of one build into buildingStore, then makes
// the result the searchable index. Its window side is index/index_build_window.h.
#include <stdint.h>

#include "drives/drive_table.h"

constexpr unsigned INDEX_THREAD_STACK_BYTES = 0x1000000;  // the walk recurses per level

// The drives of one build, made by the UI thread and freed by the builder thread.
struct DriveList {
  wchar_t letters[MAX_DRIVES];  // in drive table order
  int32_t count;
};

// Thread body: walks the listed drives into buildingStore and frees the list; returns 0.
unsigned __stdcall indexBuilderThread(void* driveList);
