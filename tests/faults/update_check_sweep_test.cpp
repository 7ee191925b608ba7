// The allocation-failure sweep of the version check in the real window, against a local
// HTTP server that publishes a newer version: the body buffer and the result block of the
// worker, and the update dialog's parameter block. The dialog is read and closed from a
// second thread while the window's thread sits in the dialog's loop.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "about/update_check.h"
#include "about/update_dialog.h"
#include "app/controls.h"
#include "app/ids.h"
#include "app/shared_state.h"
#include "app/status_line.h"
#include "tests/about/update_dialog_watch.h"
#include "tests/faults/allocation_sweep.h"
#include "tests/faults/program_state.h"
#include "tests/support/local_http_server.h"
#include "tests/support/wide_text.h"

namespace {

const wchar_t* const BEFORE = L"—";
const wchar_t* const UNCHANGED_LABEL = L"(label before the check)";
const wchar_t* const NEWER_LABEL = L"当前版本号：Ver1.3  —  发现新版本 Ver1.4";
const wchar_t* const ADDRESS = L"https://download.example.test/tamlo-1.4.zip";

// 检测更新 with "1.4" and an address published. Without the body buffer the check fails
// and shows nothing; without the result block the window only gets its button back, and
// the next check still counts as the first; without the dialog's block the label and
// the status line still announce the version.
class VersionCheck : public SweepScenario {
 public:
  explicit VersionCheck(LocalHttpServer& server) : server_(server) {}
  void prepare(ShellSession&) override {
    server_.setReply({200, "1.4\r\n<" + narrow(ADDRESS) + ">", /*silent=*/false});
    wcsncpy_s(updateUrl, UPDATE_URL_UNITS, server_.url().c_str(), _TRUNCATE);
    showTab(PAGE_ABOUT);
    SetWindowTextW(pageControls[SLOT_VERSION_LINE], UNCHANGED_LABEL);
    setStatus(BEFORE);
    requestsBefore_ = server_.requestCount();
  }
  void act(ShellSession& shell, const SweepStep&) override { dialogSeen_ = runCheck(shell); }
  void noteClean(ShellSession&) override {
    EXPECT_TRUE(dialogSeen_);
    EXPECT_EQ(windowText(pageControls[SLOT_VERSION_LINE]), NEWER_LABEL);
    EXPECT_STREQ(statusText, L"发现新版本！");
    EXPECT_EQ(updateResultSeen, 1);
  }
  std::string check(ShellSession& shell, const SweepStep&) override {
    const std::wstring label = windowText(pageControls[SLOT_VERSION_LINE]);
    EXPECT_EQ(server_.requestCount(), requestsBefore_ + 1) << "the request was made";
    std::string outcome;
    if (label == NEWER_LABEL) {
      EXPECT_FALSE(dialogSeen_) << "the dialog failed, or nothing did";
      EXPECT_STREQ(statusText, L"发现新版本！");
      outcome = "announced without the dialog";
    } else {
      EXPECT_EQ(label, UNCHANGED_LABEL);
      EXPECT_STREQ(statusText, BEFORE) << "a failed check shows nothing";
      EXPECT_FALSE(dialogSeen_);
      outcome = updateResultSeen ? "failed, nothing shown" : "no result, button back";
    }
    EXPECT_EQ(programProblems(), "");
    // The next check finds the version and opens the dialog.
    EXPECT_TRUE(runCheck(shell));
    EXPECT_EQ(windowText(pageControls[SLOT_VERSION_LINE]), NEWER_LABEL);
    return outcome;
  }

 private:
  // Clicks 检测更新 and waits for the check to end and its button to come back; whether
  // the dialog showed with the address.
  bool runCheck(ShellSession& shell) {
    HWND button = shell.control(ID_UPDATE_BUTTON);
    UpdateDialogWatch watch;
    pressButton(ID_UPDATE_BUTTON);
    EXPECT_TRUE(pumpUntil([&] { return !updateCheckRunning && IsWindowEnabled(button); }, 30000));
    watch.stop();
    EXPECT_EQ(windowText(button), L"检测更新");
    EXPECT_EQ(FindWindowW(UPDATE_DIALOG_CLASS, nullptr), nullptr);
    if (watch.seen) {
      EXPECT_EQ(watch.address, ADDRESS);
    }
    return watch.seen;
  }

  LocalHttpServer& server_;
  int requestsBefore_ = 0;
  bool dialogSeen_ = false;
};

TEST(AllocationSweep, VersionCheck) {
  LocalHttpServer server;
  ASSERT_TRUE(server.started());
  VersionCheck scenario(server);
  runAllocationSweep("version check", scenario,
                     {"failed, nothing shown", "no result, button back", "announced without the dialog"});
}

}  // namespace
