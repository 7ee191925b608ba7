#pragma once
// A test's hold of indexLock, from its construction to its end or release(). An ASSERT
// that fails inside the hold returns through the destructor, so the lock is not left held
// for the workers, whose shutdown would then time out and hide the first failure.
#include <windows.h>

#include "app/locks.h"

// Taken whole, but not through lockIndex: a test's hold is not one of the program's and
// stays out of the figures test builds keep of those (indexLockStats). Held on the test
// thread, it parks a worker, or a slice of a search pass, at its next take.
class HeldIndexLock {
 public:
  HeldIndexLock() { enterIndexLockUncounted(); }
  ~HeldIndexLock() { release(); }
  HeldIndexLock(const HeldIndexLock&) = delete;
  HeldIndexLock& operator=(const HeldIndexLock&) = delete;
  // Lets the lock go before the end of the scope.
  void release() {
    if (held_) leaveIndexLockUncounted();
    held_ = false;
  }

 private:
  bool held_ = true;
};
