#pragma once
// The state of the whole process, owner by owner: the shared handles and flags
// (app/shared_state.h), the index, the scan results, the search results and the to-do
// rows. Each owner resets and releases its own; these call them all.

// Puts everything back to its state before start-up, freeing nothing: what a session
// whose workers did not end left behind stays theirs. In test builds it also disarms every
// test seam (app/test_hooks.h), so that none reaches the next test.
void resetProcessState();
// The same, but the test seams stay as they are: what start-up itself calls, since a test
// arms them before it starts the program.
void resetProgramState();
// Frees the memory of every owner; no thread may use any of it any more.
void releaseProcessMemory();
