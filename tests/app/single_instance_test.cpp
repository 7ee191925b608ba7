// Drives the shipped Tamlo.exe from outside: one instance per session, the exit code, and
// the fixed names other programs can see.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/shell_session.h"

namespace {

struct Launched {
  HANDLE process = nullptr;
  HANDLE thread = nullptr;
  DWORD id = 0;
};

Launched launchTamlo(bool suspended) {
  std::wstring exe = executableFolder() + L"Tamlo.exe";
  std::wstring commandLine = L"\"" + exe + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  Launched launched;
  if (CreateProcessW(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE,
                     suspended ? CREATE_SUSPENDED : 0, nullptr, nullptr, &startup, &info)) {
    launched.process = info.hProcess;
    launched.thread = info.hThread;
    launched.id = info.dwProcessId;
  }
  return launched;
}

void closeHandles(Launched& launched) {
  if (launched.thread) CloseHandle(launched.thread);
  if (launched.process) CloseHandle(launched.process);
  launched = Launched{};
}

struct WindowSearch {
  DWORD processId;
  int count;
  HWND found;
};

BOOL CALLBACK collectTamloWindow(HWND window, LPARAM parameter) {
  auto* search = (WindowSearch*)parameter;
  wchar_t className[64] = L"";
  GetClassNameW(window, className, 64);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (wcscmp(className, L"TamloClass") == 0 && (search->processId == 0 || owner == search->processId)) {
    search->count++;
    search->found = window;
  }
  return TRUE;
}

WindowSearch tamloWindows(DWORD processId) {
  WindowSearch search{processId, 0, nullptr};
  EnumWindows(collectTamloWindow, (LPARAM)&search);
  return search;
}

HWND waitForTamloWindow(DWORD processId) {
  HWND found = nullptr;
  pumpUntil([&] { return (found = tamloWindows(processId).found) != nullptr && IsWindowVisible(found); },
            30000);
  return found;
}

DWORD waitForExit(HANDLE process, DWORD timeoutMs) {
  pumpUntil([&] { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }, timeoutMs);
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(process, &code);
  return code;
}

// Window creations reported for one process, seen through an out-of-context event hook.
int createdWindows = 0;
void CALLBACK onObjectCreated(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG child, DWORD, DWORD) {
  if (window && object == OBJID_WINDOW && child == CHILDID_SELF) createdWindows++;
}

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(tamloWindows(0).count, 0) << "no other Tamlo window may be open";
  }
  void TearDown() override {
    if (first.process) {
      if (WaitForSingleObject(first.process, 0) != WAIT_OBJECT_0) {
        if (HWND window = tamloWindows(first.id).found) PostMessageW(window, WM_CLOSE, 0, 0);
        if (waitForExit(first.process, 15000) == STILL_ACTIVE) TerminateProcess(first.process, 1);
      }
      closeHandles(first);
    }
  }
  Launched first;
};

TEST_F(SingleInstanceTest, NormalCloseExitsWithCodeZeroAndFreesTheNames) {
  first = launchTamlo(false);
  ASSERT_NE(first.process, nullptr);
  HWND window = waitForTamloWindow(first.id);
  ASSERT_NE(window, nullptr);
  wchar_t title[128] = L"";
  GetWindowTextW(window, title, 128);
  EXPECT_STREQ(title, L"Tamlo  Ver1.3 — 文件搜索工具");
  HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, L"Tamlo_SingleInstance_Mutex_v1.3");
  EXPECT_NE(mutex, nullptr) << "the running instance holds the named mutex";
  if (mutex) CloseHandle(mutex);

  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(waitForExit(first.process, 15000), 0u);
  EXPECT_EQ(tamloWindows(first.id).count, 0);
  mutex = OpenMutexW(SYNCHRONIZE, FALSE, L"Tamlo_SingleInstance_Mutex_v1.3");
  EXPECT_EQ(mutex, nullptr) << "the mutex ends with the process";
  if (mutex) CloseHandle(mutex);
}

TEST_F(SingleInstanceTest, SecondStartRaisesTheFirstAndExitsWithoutAWindow) {
  first = launchTamlo(true);
  ASSERT_NE(first.process, nullptr);
  // The hook must see the first instance's window, or it proves nothing below.
  createdWindows = 0;
  HWINEVENTHOOK firstHook = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_CREATE, nullptr,
                                            onObjectCreated, first.id, 0, WINEVENT_OUTOFCONTEXT);
  ASSERT_NE(firstHook, nullptr);
  ResumeThread(first.thread);
  HWND window = waitForTamloWindow(first.id);
  ASSERT_NE(window, nullptr);
  pumpFor(200);
  UnhookWinEvent(firstHook);
  EXPECT_GT(createdWindows, 0) << "the event hook reports window creation";

  ShowWindow(window, SW_MINIMIZE);
  ASSERT_TRUE(pumpUntil([&] { return IsIconic(window) != 0; }, 5000));

  Launched second = launchTamlo(true);
  ASSERT_NE(second.process, nullptr);
  createdWindows = 0;
  HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_CREATE, nullptr,
                                       onObjectCreated, second.id, 0, WINEVENT_OUTOFCONTEXT);
  ASSERT_NE(hook, nullptr);
  ResumeThread(second.thread);
  EXPECT_EQ(waitForExit(second.process, 15000), 0u);
  pumpFor(200);
  UnhookWinEvent(hook);
  closeHandles(second);

  EXPECT_EQ(createdWindows, 0) << "the second instance created no window";
  EXPECT_EQ(tamloWindows(0).count, 1);
  EXPECT_TRUE(pumpUntil([&] { return !IsIconic(window); }, 5000)) << "the first window is restored";
  EXPECT_TRUE(pumpUntil([&] { return GetForegroundWindow() == window; }, 5000))
      << "and brought to the front";
  EXPECT_EQ(WaitForSingleObject(first.process, 0), (DWORD)WAIT_TIMEOUT) << "the first keeps running";
}

}  // namespace
