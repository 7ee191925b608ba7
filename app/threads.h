#pragma once
// Every thread of the program starts here, so that test builds can refuse a kind of thread
// (app/test_hooks.h) and see how the program gets on without it.
#include <windows.h>
#include <stdint.h>

// The threads the program starts. None is only the test seam's "no kind".
enum class ThreadKind { None, SearchWorker, SearchSlice, IndexBuilder, ScanThread, DriveInfo, UpdateCheck, Walker };

// Starts body(argument) on a new thread of the given kind; stackBytes 0 gives the default
// stack, any other size is reserved rather than committed, so that it only grows as deep as
// the thread goes. The thread's handle, or null when no thread could be started.
HANDLE startThread(ThreadKind kind, unsigned(__stdcall* body)(void*), void* argument, unsigned stackBytes);

// One thread per processor of the machine, at least one and at most `most`: the threads a
// piece of work shared out among them uses.
int32_t threadsPerProcessor(int32_t most);
