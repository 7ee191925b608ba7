#pragma once
// A second thread that asks for indexLock over and over while a benchmark runs: each wait
// is as long as the hold it waited behind, so the longest wait is what the builder, the
// walkers and the search would have waited.
#include <windows.h>
#include <process.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>

#include "app/locks.h"

class LockProbe {
 public:
  // Starts asking; ends the benchmark when the thread cannot start.
  LockProbe() {
    thread_ = (HANDLE)_beginthreadex(nullptr, 0, &LockProbe::ask, this, 0, nullptr);
    if (!thread_) exit(1);
  }
  LockProbe(const LockProbe&) = delete;
  LockProbe& operator=(const LockProbe&) = delete;
  ~LockProbe() { stop(); }
  // Stops asking and gives the longest wait in milliseconds.
  double stop() {
    if (thread_) {
      probing_ = false;
      WaitForSingleObject(thread_, INFINITE);
      CloseHandle(thread_);
      thread_ = nullptr;
    }
    return longestWaitMs_;
  }

 private:
  static double nowMs() {
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return (double)counter.QuadPart * 1000.0 / (double)frequency.QuadPart;
  }
  static unsigned __stdcall ask(void* self) {
    auto* probe = (LockProbe*)self;
    while (probe->probing_) {
      const double asked = nowMs();
      EnterCriticalSection(&indexLock);
      const double got = nowMs();
      LeaveCriticalSection(&indexLock);
      probe->longestWaitMs_ = std::max(probe->longestWaitMs_, got - asked);
      SwitchToThread();
    }
    return 0;
  }
  HANDLE thread_ = nullptr;
  std::atomic<bool> probing_{true};
  double longestWaitMs_ = 0;  // the probing thread's until stop()
};
