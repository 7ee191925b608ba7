// Drives the shipped Tamlo.exe from outside: one instance per session, the exit code, and
// the fixed names other programs can see.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/shell_session.h"
#include "tests/support/tamlo_driver.h"

namespace {

std::wstring shippedExe() { return executableFolder() + L"Tamlo.exe"; }

// Window creations reported for one process, seen through an out-of-context event hook.
int createdWindows = 0;
// cppcheck-suppress constParameter ; Windows fixes the hook's signature.
void CALLBACK onObjectCreated(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG child, DWORD, DWORD) {
  if (window && object == OBJID_WINDOW && child == CHILDID_SELF) createdWindows++;
}

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(countTamloWindows(0), 0) << "no other Tamlo window may be open";
  }
  void TearDown() override { endTamlo(&first); }
  TamloRun first;
};

TEST_F(SingleInstanceTest, NormalCloseExitsWithCodeZeroAndFreesTheNames) {
  ASSERT_TRUE(launchTamlo(shippedExe(), /*suspended=*/false, &first));
  ASSERT_TRUE(waitForTamloWindow(&first));
  EXPECT_EQ(textOf(first.window), L"Tamlo  Ver1.3 — 文件搜索工具");
  HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, L"Tamlo_SingleInstance_Mutex_v1.3");
  EXPECT_NE(mutex, nullptr) << "the running instance holds the named mutex";
  if (mutex) CloseHandle(mutex);

  const TamloExit exit = closeTamlo(&first);
  EXPECT_TRUE(exit.ended);
  EXPECT_EQ(exit.exitCode, 0u);
  EXPECT_EQ(countTamloWindows(first.id), 0);
  mutex = OpenMutexW(SYNCHRONIZE, FALSE, L"Tamlo_SingleInstance_Mutex_v1.3");
  EXPECT_EQ(mutex, nullptr) << "the mutex ends with the process";
  if (mutex) CloseHandle(mutex);
}

TEST_F(SingleInstanceTest, SecondStartRaisesTheFirstAndExitsWithoutAWindow) {
  ASSERT_TRUE(launchTamlo(shippedExe(), /*suspended=*/true, &first));
  // The hook must see the first instance's window, or it proves nothing below.
  createdWindows = 0;
  HWINEVENTHOOK firstHook = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_CREATE, nullptr,
                                            onObjectCreated, first.id, 0, WINEVENT_OUTOFCONTEXT);
  ASSERT_NE(firstHook, nullptr);
  ResumeThread(first.thread);
  ASSERT_TRUE(waitForTamloWindow(&first));
  EXPECT_TRUE(waitUntil([] { return createdWindows > 0; }, 5000))
      << "the event hook reports window creation";
  UnhookWinEvent(firstHook);

  HWND window = first.window;
  ShowWindow(window, SW_MINIMIZE);
  ASSERT_TRUE(waitUntil([&] { return IsIconic(window) != 0; }, 5000));

  TamloRun second;
  ASSERT_TRUE(launchTamlo(shippedExe(), /*suspended=*/true, &second));
  createdWindows = 0;
  HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_CREATE, nullptr,
                                       onObjectCreated, second.id, 0, WINEVENT_OUTOFCONTEXT);
  ASSERT_NE(hook, nullptr);
  ResumeThread(second.thread);
  EXPECT_EQ(waitForExit(second.process, 15000), 0u);
  // Events already sent reach the hook the next time this thread pumps.
  waitUntil([] { return false; }, 200);
  UnhookWinEvent(hook);
  endTamlo(&second);

  EXPECT_EQ(createdWindows, 0) << "the second instance created no window";
  EXPECT_EQ(countTamloWindows(0), 1);
  EXPECT_TRUE(waitUntil([&] { return !IsIconic(window); }, 5000)) << "the first window is restored";
  EXPECT_TRUE(waitUntil([&] { return GetForegroundWindow() == window; }, 5000))
      << "and brought to the front";
  EXPECT_EQ(WaitForSingleObject(first.process, 0), (DWORD)WAIT_TIMEOUT) << "the first keeps running";
}

}  // namespace
