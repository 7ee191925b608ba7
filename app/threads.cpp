/*
 * Starts threads through one function and sizes shared work by the processor count.
 */
#include "app/threads.h"

#include <process.h>

#include "app/test_hooks.h"

HANDLE startThread(ThreadKind kind, unsigned(__stdcall* body)(void*), void* argument, unsigned stackBytes) {
#ifdef TAMLO_TEST_HOOKS
  // None is zero, so a cleared record refuses no real kind.
  if (kind == testHooks.failingThreadStart) return nullptr;
#else
  (void)kind;
#endif
  return (HANDLE)_beginthreadex(nullptr, stackBytes, body, argument,
                                stackBytes ? STACK_SIZE_PARAM_IS_A_RESERVATION : 0, nullptr);
}

int32_t threadsPerProcessor(int32_t most) {
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  const int32_t processors = (int32_t)system.dwNumberOfProcessors;
  if (processors < 1) return 1;
  // With `most` at 8, 16 processors give 8 and 4 give 4.
  return processors > most ? most : processors;
}
