// The version check over HTTPS against a local server whose self-signed certificate the
// prefix does not trust until the test adds it to the trusted roots: certificate
// validation is on, and what fails is the certificate, not TLS.
#include "about/update_check.h"

#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <string>

#include "app/controls.h"
#include "app/ids.h"
#include "app/memory.h"
#include "app/shared_state.h"
#include "tests/support/shell_session.h"

namespace {

const wchar_t* const CHILD_VARIABLE = L"TAMLO_HTTPS_UNTRUSTED_STEP";

// The SETUP script's folder with the server's port, certificate and log.
std::string readFixture(const wchar_t* name) { return readWholeFile(std::wstring(L"D:\\") + name); }

size_t count(const std::string& text, const std::string& part) {
  size_t found = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) found++;
  return found;
}

// Runs one check through the window's button against https://host:<port>/update.txt, the
// port being that of the server whose files are in folder, and returns the version label it
// left.
std::wstring checkAgainst(const ShellSession& shell, const std::wstring& host,
                          const std::wstring& folder = L"") {
  const std::string port = readFixture((folder + L"port").c_str());
  const std::wstring url =
      L"https://" + host + L":" + std::wstring(port.begin(), port.end()) + L"/update.txt";
  wcsncpy_s(updateUrl, UPDATE_URL_UNITS, url.c_str(), _TRUNCATE);
  HWND button = shell.control(ID_UPDATE_BUTTON);
  pressButton(ID_UPDATE_BUTTON);
  EXPECT_TRUE(pumpUntil([&] { return !updateCheckRunning && IsWindowEnabled(button); }, 30000));
  return windowText(shell.control(ID_VERSION_LINE));
}

// Runs in a child process: Wine's chain engine keeps the trusted roots it read first for
// the life of a process, so the check against the untrusted certificate cannot share a
// process with the checks after the certificate was added.
TEST(UpdateHttpsUntrustedStep, CheckFails) {
  wchar_t flag[4];
  if (!GetEnvironmentVariableW(CHILD_VARIABLE, flag, 4)) GTEST_SKIP() << "the parent test runs it";
  ShellSession shell;
  ASSERT_TRUE(shell.started());
  EXPECT_EQ(checkAgainst(shell, L"localhost"), L"当前版本号：Ver1.3");
  EXPECT_EQ(updateResultSeen, 1) << "a failed result arrived";
}

DWORD runUntrustedStep() {
  wchar_t exe[MAX_PATH];
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring commandLine = L"\"" + std::wstring(exe) + L"\" --gtest_filter=UpdateHttpsUntrustedStep.*";
  SetEnvironmentVariableW(CHILD_VARIABLE, L"1");
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  const BOOL started = CreateProcessW(exe, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                                      nullptr, &startup, &child);
  SetEnvironmentVariableW(CHILD_VARIABLE, nullptr);
  if (!started) return (DWORD)-1;
  WaitForSingleObject(child.hProcess, 120000);
  DWORD code = (DWORD)-1;
  GetExitCodeProcess(child.hProcess, &code);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  return code;
}

TEST(UpdateHttps, UntrustedCertificateFailsAndTrustedOneSucceeds) {
  wchar_t flag[4];
  if (GetEnvironmentVariableW(CHILD_VARIABLE, flag, 4)) GTEST_SKIP() << "runs in the parent only";
  ASSERT_FALSE(readFixture(L"port").empty()) << "the HTTPS server of the SETUP script is not running";

  ASSERT_EQ(runUntrustedStep(), 0u) << "the check against the untrusted certificate did not fail";
  std::string log = readFixture(L"server.log");
  EXPECT_EQ(count(log, "tls "), 1u) << "the client connected over TLS\n" << log;
  EXPECT_EQ(count(log, "GET "), 0u) << "and sent no request over it\n" << log;

  const std::string certificate = readFixture(L"cert.der");
  ASSERT_FALSE(certificate.empty());
  ASSERT_TRUE(CertAddEncodedCertificateToSystemStoreW(L"ROOT", (const BYTE*)certificate.data(),
                                                      (DWORD)certificate.size()));
  const long liveBefore = memLiveBlocks();
  {
    ShellSession shell;
    ASSERT_TRUE(shell.started());
    showTab(PAGE_ABOUT);
    EXPECT_EQ(checkAgainst(shell, L"127.0.0.1"), L"当前版本号：Ver1.3")
        << "a trusted certificate for another name fails";
    log = readFixture(L"server.log");
    EXPECT_EQ(count(log, "GET "), 0u) << log;

    EXPECT_EQ(checkAgainst(shell, L"localhost", L"legacy\\"), L"当前版本号：Ver1.3")
        << "a server that speaks nothing newer than TLS 1.1 is refused";
    log = readFixture(L"legacy\\server.log");
    EXPECT_EQ(count(log, "GET "), 0u) << log;

    EXPECT_EQ(checkAgainst(shell, L"localhost"), L"当前版本号：Ver1.3 已是最新版本")
        << "the same server answers once its certificate is trusted";
    log = readFixture(L"server.log");
    EXPECT_EQ(count(log, "tls "), 3u) << log;
    EXPECT_EQ(count(log, "GET /update.txt agent=Tamlo-UpdateCheck/1.0"), 1u) << log;
  }
  EXPECT_EQ(memLiveBlocks(), liveBefore);
}

}  // namespace
