// Closing the shipped Tamlo.exe while it indexes a large drive (D:, the generated tree of
// index_close_setup.sh): the process must end promptly and with exit code 0.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "app/ids.h"
#include "tests/support/shell_session.h"

namespace {

std::wstring indexLabel(HWND window) {
  HWND label = GetDlgItem(window, ID_INDEX_STATUS);
  return label ? windowText(label) : L"";
}

TEST(IndexClose, ClosingTamloWhileItIndexesEndsItWithinTheBuildersWait) {
  std::wstring exe = executableFolder() + L"Tamlo.exe";
  std::wstring commandLine = L"\"" + exe + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &process));
  CloseHandle(process.hThread);

  HWND window = nullptr;
  EXPECT_TRUE(pumpUntil([&] { return (window = FindWindowW(L"TamloClass", nullptr)) != nullptr; }, 30000));
  // The clock's progress shows files indexed and the build not yet done.
  const std::wstring building = L"索引状态：正在建立索引... 已索引 ";
  std::wstring text;
  EXPECT_TRUE(pumpUntil(
      [&] {
        text = window ? indexLabel(window) : L"";
        return text.compare(0, building.size(), building) == 0 && text != building + L"0 条";
      },
      30000))
      << "the label never showed a build under way";

  const DWORD start = GetTickCount();
  if (window) PostMessageW(window, WM_CLOSE, 0, 0);
  const bool ended = WaitForSingleObject(process.hProcess, 15000) == WAIT_OBJECT_0;
  const DWORD waited = GetTickCount() - start;
  DWORD exitCode = STILL_ACTIVE;
  GetExitCodeProcess(process.hProcess, &exitCode);
  if (!ended) TerminateProcess(process.hProcess, 1);
  CloseHandle(process.hProcess);

  ASSERT_TRUE(ended);
  EXPECT_EQ(exitCode, 0u);
  // Half the builder's 3000 ms join: a builder that ignored the stop would run out the wait.
  EXPECT_LT(waited, 1500u) << "the builder stopped at its next item instead of running out its wait";
}

}  // namespace
