/*
 * Watches one thread for visible dialogs from a second thread, because the watched one is busy in
 * the dialog's modal loop. The second thread polls every 10 ms, reads what a dialog shows, then
 * gives it the next scripted answer, or declines it once the script has run out. What was seen
 * collects under a lock, so it can be read while the watch goes on; finishing stops the polling
 * and joins the thread.
 */
#include "tests/support/dialog_answerer.h"

#include <shlobj.h>

#include "tests/support/shell_session.h"

namespace {

// The static control that holds a message box's text.
constexpr int MESSAGE_BOX_TEXT_ID = 0xFFFF;
constexpr int BUTTONS[] = {IDOK, IDCANCEL, IDYES, IDNO};

std::wstring classOf(HWND window) {
  wchar_t name[64] = L"";
  GetClassNameW(window, name, 64);
  return name;
}

struct Search {
  HWND found;
};

// Returning FALSE ends the enumeration at the first match. A dialog not yet visible is passed over
// and left for a later poll.
BOOL CALLBACK findDialog(HWND window, LPARAM parameter) {
  if (classOf(window) != L"#32770" || !IsWindowVisible(window)) return TRUE;
  ((Search*)parameter)->found = window;
  return FALSE;
}

struct Children {
  bool tree = false;
  std::wstring texts;
};

BOOL CALLBACK readChild(HWND child, LPARAM parameter) {
  Children* children = (Children*)parameter;
  const std::wstring name = classOf(child);
  if (name == L"SysTreeView32") children->tree = true;
  if (name == L"Static" && IsWindowVisible(child)) {
    const std::wstring text = windowText(child);
    if (!text.empty()) children->texts += text + L"\n";
  }
  return TRUE;
}

// A tree view among the child windows marks the folder dialog, whose visible static texts are then
// joined; any other dialog is read as a message box with one text control.
SeenDialog describe(HWND dialog) {
  SeenDialog seen{};
  Children children;
  EnumChildWindows(dialog, readChild, (LPARAM)&children);
  seen.folderDialog = children.tree;
  seen.caption = windowText(dialog);
  seen.text = seen.folderDialog ? children.texts : windowText(GetDlgItem(dialog, MESSAGE_BOX_TEXT_ID));
  for (int id : BUTTONS) {
    HWND button = GetDlgItem(dialog, id);
    if (!button || !IsWindowVisible(button)) continue;
    seen.buttons.push_back(id);
    if ((GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) seen.defaultButton = id;
  }
  return seen;
}

// What a button does when clicked: the command goes to its dialog.
void postButtonCommand(HWND dialog, int id) {
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(dialog, id));
}

void answer(HWND dialog, const Answer& step) {
  switch (step.kind) {
    case Answer::Press: postButtonCommand(dialog, step.button); break;
    // The dialog's own message loop turns Enter into its default button's command.
    case Answer::PressDefault: PostMessageW(dialog, WM_KEYDOWN, VK_RETURN, 0); break;
    case Answer::ChooseFolder:
      // Sent rather than posted, so the dialog has handled the selection before beforeOk runs and
      // before OK is queued.
      SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, (LPARAM)step.folder.c_str());
      if (step.beforeOk) step.beforeOk();
      postButtonCommand(dialog, IDOK);
      break;
    case Answer::CancelFolder:
      if (!step.folder.empty()) SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, (LPARAM)step.folder.c_str());
      postButtonCommand(dialog, IDCANCEL);
      break;
  }
}

// A dialog nobody expected gets the most cautious answer it offers, so the command ends.
void decline(HWND dialog, const SeenDialog& seen) {
  // The first of these that the dialog shows wins: a Yes/No box gets No, a box with OK alone gets
  // OK.
  for (int id : {IDNO, IDCANCEL, IDOK}) {
    for (int shown : seen.buttons) {
      if (shown != id) continue;
      postButtonCommand(dialog, id);
      return;
    }
  }
  postButtonCommand(dialog, IDCANCEL);
}

}  // namespace

Answer press(int button) { return Answer{Answer::Press, button, L"", nullptr}; }
Answer pressDefault() { return Answer{Answer::PressDefault, 0, L"", nullptr}; }
Answer chooseFolder(const std::wstring& folder, std::function<void()> beforeOk) {
  return Answer{Answer::ChooseFolder, 0, folder, std::move(beforeOk)};
}
Answer cancelFolder(const std::wstring& selected) { return Answer{Answer::CancelFolder, 0, selected, nullptr}; }

DialogAnswerer::DialogAnswerer(std::vector<Answer> script)
    : script_(std::move(script)), uiThread_(GetCurrentThreadId()) {
  // Started in the body, once the other members are initialised, since run() reads them from the
  // new thread.
  thread_ = std::thread([this] { run(); });
}

DialogAnswerer::~DialogAnswerer() { finish(); }

std::vector<SeenDialog> DialogAnswerer::finish() {
  stop_ = true;
  // After the join nothing adds to seen_, so it is read without the lock. A second call, such as
  // the destructor's after an explicit finish, finds nothing to join.
  if (thread_.joinable()) thread_.join();
  return seen_;
}

std::vector<SeenDialog> DialogAnswerer::seenSoFar() {
  std::lock_guard<std::mutex> guard(seenLock_);
  return seen_;
}

HWND DialogAnswerer::nextDialog() const {
  Search search{nullptr};
  EnumThreadWindows(uiThread_, findDialog, (LPARAM)&search);
  return search.found;
}

void DialogAnswerer::run() {
  size_t next = 0;
  for (;;) {
    HWND dialog;
    while (!(dialog = nextDialog())) {
      // Stop comes only after the command returned, so no dialog of it is left open.
      if (stop_) return;
      Sleep(10);
    }
    // Read before the answer goes out, since that can close the dialog and take its texts and
    // buttons with it.
    SeenDialog seen = describe(dialog);
    seen.scripted = next < script_.size();
    if (seen.scripted)
      answer(dialog, script_[next++]);
    else
      decline(dialog, seen);
    {
      std::lock_guard<std::mutex> guard(seenLock_);
      seen_.push_back(seen);
    }
    // Gone before the next look, so it is not answered twice.
    while (IsWindow(dialog) && !stop_) Sleep(10);
  }
}

std::vector<SeenDialog> pressAnswering(int id, std::vector<Answer> script) {
  // Constructed on the thread that presses the button, because the constructor records the calling
  // thread as the one to watch.
  DialogAnswerer answerer(std::move(script));
  pressButton(id);
  return answerer.finish();
}
