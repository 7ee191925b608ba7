#pragma once
// The heap blocks that private messages carry, freed where nobody will dispatch them.
#include <windows.h>

// Frees the heap block a private message carries; other messages are left alone.
void releaseQueuedPayload(const MSG& message);
// Removes the private messages still queued for a window that is being destroyed and
// frees their blocks: DestroyWindow flushes them from the queue unread.
void releasePendingPayloads(HWND window);
