/*
 * Defines the one seam record, zeroed at load, so untouched seams change nothing.
 */
#include "app/test_hooks.h"

#ifdef TAMLO_TEST_HOOKS
TestHooks testHooks;

void resetTestHooks() { testHooks = TestHooks{}; }
#endif
