#pragma once
// Watches from a second thread for the update dialog, which runs its own loop nested in
// the window's result handler: reads it once it shows and closes it with 关闭.
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "about/update_dialog.h"
#include "app/ids.h"
#include "tests/support/shell_session.h"

class UpdateDialogWatch {
 public:
  UpdateDialogWatch() : thread_([this] { run(); }) {}
  ~UpdateDialogWatch() { stop(); }
  UpdateDialogWatch(const UpdateDialogWatch&) = delete;
  UpdateDialogWatch& operator=(const UpdateDialogWatch&) = delete;
  // Ends the watch; what it saw may be read afterwards.
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  bool seen = false;
  std::wstring message, address;

 private:
  void run() {
    while (!stop_) {
      HWND dialog = FindWindowW(UPDATE_DIALOG_CLASS, nullptr);
      if (dialog && IsWindowVisible(dialog)) {
        message = windowText(GetDlgItem(dialog, ID_UPDATE_DLG_MESSAGE));
        address = windowText(GetDlgItem(dialog, ID_UPDATE_DLG_ADDRESS));
        seen = true;
        SendMessageW(GetDlgItem(dialog, ID_UPDATE_DLG_CLOSE), BM_CLICK, 0, 0);
        return;
      }
      Sleep(5);
    }
  }
  std::atomic<bool> stop_{false};
  std::thread thread_;
};
