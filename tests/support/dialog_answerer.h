#pragma once
// Answers the modal dialogs of the UI thread from a second thread while a command runs
// there: message boxes and the folder dialog, one answer per dialog in order.
#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct Answer {
  enum Kind { Press, PressDefault, ChooseFolder, CancelFolder } kind;
  int button;          // Press: IDOK, IDYES, IDNO or IDCANCEL
  std::wstring folder;  // ChooseFolder; CancelFolder: selected before the cancel, when given
  std::function<void()> beforeOk;  // ChooseFolder: runs once the folder is selected, before OK
};
Answer press(int button);
// Enter, which the dialog gives to its default button.
Answer pressDefault();
// beforeOk, when given, runs on the answering thread between the selection and OK, so that
// the folder can change after the user chose it.
Answer chooseFolder(const std::wstring& folder, std::function<void()> beforeOk = nullptr);
// Cancels the folder dialog; selects `selected` first, when given, so that the cancel is
// seen to drop a folder already chosen in the tree.
Answer cancelFolder(const std::wstring& selected = L"");

struct SeenDialog {
  bool folderDialog;
  std::wstring caption;
  std::wstring text;     // a message box's text; the folder dialog's texts, one a line
  std::vector<int> buttons;  // of IDOK, IDCANCEL, IDYES, IDNO: those shown, in that order
  int defaultButton;     // the button drawn as the default, 0 when none is
  bool scripted;         // false: more dialogs came than answers, and this one was declined
};

class DialogAnswerer {
 public:
  // Watches the top-level dialogs of the calling thread.
  explicit DialogAnswerer(std::vector<Answer> script);
  ~DialogAnswerer();
  DialogAnswerer(const DialogAnswerer&) = delete;
  DialogAnswerer& operator=(const DialogAnswerer&) = delete;
  // Stops watching, once the command has returned; what was seen, in order.
  std::vector<SeenDialog> finish();
  // What was seen so far, while it still watches.
  std::vector<SeenDialog> seenSoFar();

 private:
  void run();
  HWND nextDialog() const;
  std::vector<Answer> script_;
  std::mutex seenLock_;
  std::vector<SeenDialog> seen_;  // under seenLock_
  DWORD uiThread_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Presses the main window's button id (pressButton) with the given answers to the dialogs
// its command opens; what was seen.
std::vector<SeenDialog> pressAnswering(int id, std::vector<Answer> script);
