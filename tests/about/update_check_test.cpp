// The version check against a real HTTP server on a loopback port, through the real main
// window: the button, the version label, the dialog with its clipboard copy, the automatic
// check, time-outs and allocation failures.
#include "about/update_check.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "about/update_dialog.h"
#include "app/controls.h"
#include "app/fonts.h"
#include "app/ids.h"
#include "app/memory.h"
#include "app/shared_state.h"
#include "app/status_line.h"
#include "app/test_hooks.h"
#include "app/threads.h"
#include "lists/clipboard.h"
#include "tests/support/local_http_server.h"
#include "tests/support/shell_session.h"
#include "tests/support/tamlo_driver.h"

namespace {

// The label before a check succeeds. A failed check leaves it as it is, so the tests tell a
// failure (this text) from an answer that holds no newer version (CURRENT_LABEL).
const wchar_t* const FIRST_LABEL = L"当前版本号：Ver1.3";
const wchar_t* const CURRENT_LABEL = L"当前版本号：Ver1.3 已是最新版本";
// Served between < and > on the line after the version. The tests compare it as text in the dialog
// and on the clipboard; nothing here downloads from it.
const std::string ADDRESS = "https://download.example.test/tamlo-1.4.zip";

// _TRUNCATE cuts a URL that is too long for the buffer instead of raising the runtime's
// invalid-parameter error.
void setUrl(const std::wstring& url) { wcsncpy_s(updateUrl, UPDATE_URL_UNITS, url.c_str(), _TRUNCATE); }

// A result as the worker would deliver it, for posting to the main window by hand. The block is
// zeroed, so its download address is empty. Whoever posts it gives it away: the window's handler
// must free it, or the count of live blocks in closeWithNothingLeft() is off.
UpdateResult* resultBlock(bool newer, const wchar_t* version) {
  auto* block = (UpdateResult*)memAllocZeroed(sizeof(UpdateResult));
  block->newer = newer ? 1 : 0;
  wcsncpy_s(block->version, UPDATE_VERSION_UNITS, version, _TRUNCATE);
  return block;
}

// Retried for up to two seconds, because opening the clipboard fails while another program has it
// open. The length passed counts the terminating NUL.
bool putOnClipboard(const std::wstring& text) {
  return pollUntil([&] { return copyTextToClipboard(nullptr, text.c_str(), text.size() + 1); }, 2000);
}

// GetFocus() reports the focus of the calling thread's own queue, so the driver thread has to ask
// for the window thread's focus this way. Null when the thread cannot be queried or has no focus.
HWND focusOf(DWORD thread) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
}

// The ways a dialog's loop can end: its two own closing controls, its owner going away, a quit
// message, and a message wait that fails.
enum class Ending { CloseButton, TitleBarClose, CloseMainWindow, QuitMessage, FailedMessageWait };

struct DialogScript {
  // Also the length of the watch in a test that expects no dialog: the driver gives up after this
  // time, so such tests set it to 3000.
  DWORD appearWithinMs = 20000;
  bool copy = false;                      // click 复制地址, read the clipboard, watch the caption
  bool tab = false;                       // move the focus with the Tab key
  // The driver takes this block over: it posts it once the dialog is open, or frees it if no
  // dialog appears.
  UpdateResult* postWhileOpen = nullptr;  // a further result for the main window
  Ending ending = Ending::CloseButton;
};

// Filled in by the driver thread and read through seen(), which joins that thread first; that is
// why the fields need no lock.
struct DialogSeen {
  bool appeared = false;
  std::wstring title, message, address, labelWhenOpened, labelAfterPost;
  LONG_PTR exStyle = 0;
  // Both in screen coordinates, so the difference of their left and top edges is the dialog's
  // offset within its owner.
  RECT box{}, ownerBox{};
  HWND owner = nullptr;
  bool ownerEnabled = false;
  // What the message and the copy button are drawn in; the dialog's fonts are gone once it
  // has closed.
  LOGFONTW messageFont{}, copyFont{};
  std::wstring captionAfterCopy, captionLater, clipboard;
  DWORD captionBackAfterMs = 0;
  int focusAfterTab = 0, focusAfterSecondTab = 0;
  bool closed = false;
};

// Drives the dialog from a second thread while the window's thread sits in the dialog's
// own loop, nested in the result handler.
class DialogDriver {
 public:
  // Has to run on the thread that owns the main window: the id taken here is the one whose focus
  // is read and to which the quit message is posted. The thread starts in the body, when every
  // member is initialised.
  DialogDriver(HWND window, const DialogScript& script)
      : main_(window), script_(script), uiThread_(GetCurrentThreadId()) {
    thread_ = std::thread([this] {
      drive();
      // Set last, so a test can keep pumping messages until the driver has finished. Joining
      // earlier on the window's thread could block both, as the driver's SendMessage calls wait
      // for that thread to handle them.
      done_ = true;
    });
  }
  // Joins even when a failed ASSERT leaves the test early; destroying a std::thread that is still
  // joinable ends the process.
  ~DialogDriver() { join(); }
  bool done() const { return done_; }
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  const DialogSeen& seen() {
    join();
    return seen_;
  }

 private:
  // Waits for the dialog, records how it opened, runs the steps the script asks for in a fixed
  // order (further result, copy, Tab) and then ends the dialog. Messages sent from here are
  // handled by the window thread while it runs the dialog's loop.
  void drive() {
    HWND dialog = nullptr;
    // Waits for the window to be visible and not merely to exist, so that its texts and position
    // are not read while it is still being made.
    if (!pollUntil([&] {
          dialog = FindWindowW(UPDATE_DIALOG_CLASS, nullptr);
          return dialog && IsWindowVisible(dialog);
        }, script_.appearWithinMs)) {
      // It was not posted, so no handler will free it.
      memFree(script_.postWhileOpen);
      return;
    }
    seen_.appeared = true;
    seen_.title = windowText(dialog);
    HWND message = GetDlgItem(dialog, ID_UPDATE_DLG_MESSAGE);
    HWND copy = GetDlgItem(dialog, ID_UPDATE_DLG_COPY);
    seen_.message = windowText(message);
    seen_.address = windowText(GetDlgItem(dialog, ID_UPDATE_DLG_ADDRESS));
    seen_.exStyle = GetWindowLongPtrW(dialog, GWL_EXSTYLE);
    GetWindowRect(dialog, &seen_.box);
    GetWindowRect(main_, &seen_.ownerBox);
    seen_.owner = GetWindow(dialog, GW_OWNER);
    seen_.ownerEnabled = IsWindowEnabled(main_) != FALSE;
    GetObjectW((HFONT)SendMessageW(message, WM_GETFONT, 0, 0), sizeof seen_.messageFont, &seen_.messageFont);
    GetObjectW((HFONT)SendMessageW(copy, WM_GETFONT, 0, 0), sizeof seen_.copyFont, &seen_.copyFont);
    HWND label = GetDlgItem(main_, ID_VERSION_LINE);
    seen_.labelWhenOpened = windowText(label);
    if (script_.postWhileOpen) {
      // Goes to the main window but is fetched by the dialog's nested loop. PostMessage does not
      // wait for the handler, so the change of the label is the sign that the result was handled.
      PostMessageW(main_, WM_APP_UPDATE_RESULT, 0, (LPARAM)script_.postWhileOpen);
      pollUntil([&] { return windowText(label) != seen_.labelWhenOpened; }, 10000);
      seen_.labelAfterPost = windowText(label);
    }
    if (script_.copy) {
      // A known text first, so that what is read after the click can only be there because the
      // button replaced it, even when the address is empty.
      putOnClipboard(L"before");
      SendMessageW(copy, BM_CLICK, 0, 0);
      // Taken once the click has been handled, so the time measured below begins slightly after
      // the caption changed. The unsigned difference of two tick counts stays right when the
      // counter wraps.
      const DWORD clicked = GetTickCount();
      seen_.captionAfterCopy = windowText(copy);
      seen_.clipboard = clipboardText();
      // Waits longer than the 5000 ms the test allows, so a caption that comes back late is
      // measured and reported with its real time.
      pollUntil([&] { return windowText(copy) != L"已复制!"; }, 8000);
      seen_.captionBackAfterMs = GetTickCount() - clicked;
      seen_.captionLater = windowText(copy);
    }
    if (script_.tab) {
      SetForegroundWindow(dialog);
      // A mouse press gives the copy button the focus, a known start for the Tab order. Together
      // with the release it is another click, harmless here because the copy step above has
      // already recorded its captions and clipboard text.
      SendMessageW(copy, WM_LBUTTONDOWN, MK_LBUTTON, 0);
      SendMessageW(copy, WM_LBUTTONUP, 0, 0);
      for (int* id : {&seen_.focusAfterTab, &seen_.focusAfterSecondTab}) {
        HWND before = focusOf(uiThread_);
        // Posted, not sent: Tab is turned into a move of the focus in the message loop, which a
        // sent message would bypass.
        PostMessageW(before, WM_KEYDOWN, VK_TAB, 0);
        PostMessageW(before, WM_KEYUP, VK_TAB, 0);
        // The key is handled later on the other thread, so the focus is read once it has moved.
        // The second round starts from the control the first one reached: from copy to close, then
        // round to the address.
        pollUntil([&] { return focusOf(uiThread_) != before; }, 3000);
        *id = GetDlgCtrlID(focusOf(uiThread_));
      }
    }
    switch (script_.ending) {
      case Ending::CloseButton:
        SendMessageW(GetDlgItem(dialog, ID_UPDATE_DLG_CLOSE), BM_CLICK, 0, 0);
        break;
      case Ending::TitleBarClose: SendMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); break;
      case Ending::CloseMainWindow: PostMessageW(main_, WM_CLOSE, 0, 0); break;
      case Ending::QuitMessage: PostThreadMessageW(uiThread_, WM_QUIT, /*exitCode=*/5, 0); break;
      case Ending::FailedMessageWait:
        // Set before the message that wakes the loop; the other way round, the loop could already
        // be waiting again and the hook would not take effect until some later message.
        InterlockedExchange(&testHooks.failNextDialogMessage, 1);
        // Wakes the loop, whose next wait then fails.
        PostMessageW(dialog, WM_NULL, 0, 0);
        break;
    }
    seen_.closed = pollUntil([&] { return !IsWindow(dialog); }, 10000);
  }

  HWND main_;
  DialogScript script_;
  DWORD uiThread_;
  DialogSeen seen_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// A font of the same face, height and weight as one of the window's.
void expectSameFont(const LOGFONTW& font, HFONT like, const char* what) {
  LOGFONTW expected{};
  ASSERT_TRUE(GetObjectW(like, sizeof expected, &expected)) << what;
  EXPECT_EQ(font.lfHeight, expected.lfHeight) << what;
  EXPECT_EQ(font.lfWeight, expected.lfWeight) << what;
  EXPECT_STREQ(font.lfFaceName, expected.lfFaceName) << what;
}

// Each test gets a fresh server and a fresh program with the About page showing. Tests set the
// server's reply before they click, and end with closeWithNothingLeft(), after which the window is
// gone.
class UpdateCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.started());
    ASSERT_TRUE(shell.started());
    setUrl(server.url());
    showTab(PAGE_ABOUT);
  }

  HWND button() const { return shell.control(ID_UPDATE_BUTTON); }
  std::wstring label() const { return windowText(shell.control(ID_VERSION_LINE)); }
  void click() { pressButton(ID_UPDATE_BUTTON); }
  // The handler gives the button back, then the worker clears its flag.
  bool checkEnded(DWORD timeoutMs = 20000) {
    return pumpUntil([&] { return !updateCheckRunning && IsWindowEnabled(button()); }, timeoutMs);
  }
  void expectButtonIdle() {
    EXPECT_TRUE(IsWindowEnabled(button()));
    EXPECT_EQ(windowText(button()), L"检测更新");
  }
  // Publishes a newer version and clicks 检测更新, with the driver waiting for the dialog.
  std::unique_ptr<DialogDriver> clickForNewerVersion(const DialogScript& script) {
    // The reply and the driver must both be ready before the click: the handler of the result does
    // not return until the dialog is closed, and the driver is what closes it. The driver is held
    // by pointer because its thread keeps its address.
    server.setReply({200, "1.4\r\n<" + ADDRESS + ">", false});
    auto driver = std::make_unique<DialogDriver>(shell.window(), script);
    click();
    return driver;
  }
  bool driven(DialogDriver& driver) {
    // The driver finishes when the dialog is gone, but the handler that opened it still has to
    // return and the worker to clear its flag; checkEnded() waits for that.
    return pumpUntil([&] { return driver.done(); }, 60000) && checkEnded();
  }
  // The last step of a test. The shell must be closed before the blocks are counted, since a
  // running program holds blocks of its own.
  void closeWithNothingLeft() {
    shell.close();
    EXPECT_EQ(shell.exitCode(), 0);
    EXPECT_TRUE(shell.released());
    EXPECT_EQ(memLiveBlocks(), liveBefore) << "a result or dialog block was not freed";
  }

  // Taken before the server and the shell start: members are made in this order.
  const long liveBefore = memLiveBlocks();
  // Declared before the shell and so destroyed after it: the server outlives the program that
  // sends it requests.
  LocalHttpServer server;
  ShellSession shell;
};

TEST(UpdateCheckReplies, SetTheLabelOrOnlyGiveTheButtonBack) {
  LocalHttpServer server;
  ASSERT_TRUE(server.started());
  // The limits in numbers: "1.3" and 2043 spaces are 2046 bytes, which with the NUL take 2047
  // units and fit; one space more takes 2048 and fails. The body with a NUL inside is built with
  // an explicit length of 6, as the plain literal would stop at the NUL; its text is then the 5
  // units before it.
  struct Case {
    const char* name;
    int status;
    std::string body;
    const wchar_t* label;
  } const cases[] = {
      {"the same version", 200, "1.3", CURRENT_LABEL},
      {"1.3.0 equals 1.3", 200, "1.3.0\r\n<" + ADDRESS + ">", CURRENT_LABEL},
      {"an older version", 200, "1.2.9", CURRENT_LABEL},
      {"V1.4 reads as 0", 200, "V1.4", CURRENT_LABEL},
      {"V1.4 after a byte-order mark still reads as 0", 200, "\xEF\xBB\xBFV1.4", CURRENT_LABEL},
      {"a line break before the version", 200, "\n1.4", CURRENT_LABEL},
      {"404", 404, "1.4", FIRST_LABEL},
      {"500", 500, "1.4", FIRST_LABEL},
      {"an empty body", 200, "", FIRST_LABEL},
      {"no digit", 200, "latest", FIRST_LABEL},
      {"starts with <", 200, "<" + ADDRESS + ">", FIRST_LABEL},
      {"2046 bytes fit the text", 200, "1.3" + std::string(2043, ' '), CURRENT_LABEL},
      {"2047 bytes need 2048 units", 200, "1.3" + std::string(2044, ' '), FIRST_LABEL},
      {"over 8190 bytes: the kept part ends at its NUL", 200,
       std::string("1.3\r\n\0", 6) + std::string(12000, 'x'), CURRENT_LABEL},
      {"over 8190 bytes: the kept part does not fit the text", 200,
       "1.3" + std::string(12000, 'x'), FIRST_LABEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The server is shared by all cases, so requests are counted as a difference; the program is
    // started anew for each, so its label and updateResultSeen begin afresh.
    const int requestsBefore = server.requestCount();
    server.setReply({c.status, c.body, /*silent=*/false});
    const long liveBefore = memLiveBlocks();
    {
      ShellSession shell;
      ASSERT_TRUE(shell.started());
      setUrl(server.url());
      showTab(PAGE_ABOUT);
      HWND button = shell.control(ID_UPDATE_BUTTON);
      pressButton(ID_UPDATE_BUTTON);
      ASSERT_TRUE(pumpUntil([&] { return !updateCheckRunning && IsWindowEnabled(button); }, 20000));
      EXPECT_EQ(windowText(shell.control(ID_VERSION_LINE)), c.label);
      EXPECT_EQ(windowText(button), L"检测更新");
      // A failed check delivers a result too, so this is 1 in the cases that keep the first label
      // as well.
      EXPECT_EQ(updateResultSeen, 1);
      EXPECT_EQ(FindWindowW(UPDATE_DIALOG_CLASS, nullptr), nullptr);
      EXPECT_EQ(wcsstr(statusText, L"发现新版本"), nullptr);
      EXPECT_EQ(server.requestCount(), requestsBefore + 1);
      EXPECT_EQ(server.lastRequestLine(), "GET /update.txt HTTP/1.1");
      EXPECT_EQ(server.lastUserAgent(), "Tamlo-UpdateCheck/1.0");
    }
    EXPECT_EQ(memLiveBlocks(), liveBefore);
  }
}

TEST_F(UpdateCheckTest, NewerVersionOpensTheDialogThatCopiesTheAddress) {
  DialogScript script;
  script.copy = true;
  script.tab = true;
  // Says that no newer version exists, so the label must change back while the dialog is open;
  // this shows that the main window's messages are handled inside the dialog's loop.
  script.postWhileOpen = resultBlock(/*newer=*/false, L"1.3");
  auto driver = clickForNewerVersion(script);
  // Looked at before driven() pumps the result in, while the check still holds the button.
  EXPECT_FALSE(IsWindowEnabled(button()));
  EXPECT_EQ(windowText(button()), L"检测中...");
  ASSERT_TRUE(driven(*driver));

  const DialogSeen& seen = driver->seen();
  ASSERT_TRUE(seen.appeared);
  EXPECT_EQ(seen.title, L"发现新版本");
  EXPECT_EQ(seen.message, L"检测到新版本 1.4！\n\n当前版本：Ver1.3\n最新版本：1.4");
  EXPECT_EQ(seen.address, L"https://download.example.test/tamlo-1.4.zip");
  EXPECT_TRUE(seen.exStyle & WS_EX_TOPMOST);
  EXPECT_EQ(seen.owner, shell.window());
  EXPECT_TRUE(seen.ownerEnabled) << "the main window keeps working";
  EXPECT_EQ(seen.box.left - seen.ownerBox.left, 240) << "centred: (940 - 460) / 2";
  EXPECT_EQ(seen.box.top - seen.ownerBox.top, 255) << "centred: (740 - 230) / 2";
  EXPECT_EQ(seen.box.right - seen.box.left, 460);
  EXPECT_EQ(seen.box.bottom - seen.box.top, 230);
  expectSameFont(seen.messageFont, uiFont, "the message");
  expectSameFont(seen.copyFont, strongFont, "复制地址");
  EXPECT_EQ(seen.labelWhenOpened, L"当前版本号：Ver1.3  —  发现新版本 Ver1.4");
  EXPECT_EQ(seen.labelAfterPost, CURRENT_LABEL) << "a further result is handled while it is open";
  EXPECT_EQ(seen.captionAfterCopy, L"已复制!");
  EXPECT_EQ(seen.clipboard, L"https://download.example.test/tamlo-1.4.zip");
  EXPECT_EQ(seen.captionLater, L"复制地址");
  EXPECT_GE(seen.captionBackAfterMs, 1800u);
  EXPECT_LE(seen.captionBackAfterMs, 5000u);
  EXPECT_EQ(seen.focusAfterTab, ID_UPDATE_DLG_CLOSE);
  EXPECT_EQ(seen.focusAfterSecondTab, ID_UPDATE_DLG_ADDRESS);
  EXPECT_TRUE(seen.closed) << "关闭 closes it";
  EXPECT_STREQ(statusText, L"发现新版本！");
  expectButtonIdle();
  closeWithNothingLeft();
}

TEST_F(UpdateCheckTest, VersionOnlyCopiesAnEmptyAddressAndClosesFromTheTitleBar) {
  // A body without a <...> part: the version alone is enough to announce, and the address stays
  // empty.
  server.setReply({200, "2", false});
  DialogScript script;
  script.copy = true;
  script.ending = Ending::TitleBarClose;
  DialogDriver driver(shell.window(), script);
  click();
  ASSERT_TRUE(driven(driver));
  const DialogSeen& seen = driver.seen();
  ASSERT_TRUE(seen.appeared);
  EXPECT_EQ(seen.message, L"检测到新版本 2！\n\n当前版本：Ver1.3\n最新版本：2");
  EXPECT_EQ(seen.address, L"");
  EXPECT_EQ(seen.clipboard, L"") << "the empty address replaced the clipboard's text";
  EXPECT_EQ(seen.captionAfterCopy, L"已复制!");
  EXPECT_TRUE(seen.closed);
  EXPECT_EQ(label(), L"当前版本号：Ver1.3  —  发现新版本 Ver2");
  closeWithNothingLeft();
}

// A version file saved with a UTF-8 byte-order mark (as Windows editors write it) read the
// mark as part of the version, and a newer version was reported as current.
TEST_F(UpdateCheckTest, ByteOrderMarkBeforeANewerVersionStillAnnouncesIt) {
  // The literal is split after the mark because a hex escape takes in every hex digit that
  // follows: unsplit, the 1 of "1.4" would be read as part of \xBF.
  server.setReply({200, "\xEF\xBB\xBF" "1.4\r\n<" + ADDRESS + ">", false});
  DialogDriver driver(shell.window(), DialogScript{});
  click();
  ASSERT_TRUE(driven(driver));
  const DialogSeen& seen = driver.seen();
  ASSERT_TRUE(seen.appeared);
  EXPECT_EQ(seen.message, L"检测到新版本 1.4！\n\n当前版本：Ver1.3\n最新版本：1.4");
  EXPECT_EQ(seen.labelWhenOpened, L"当前版本号：Ver1.3  —  发现新版本 Ver1.4");
  closeWithNothingLeft();
}

TEST_F(UpdateCheckTest, DialogOpensOncePerClick) {
  {
    auto driver = clickForNewerVersion(DialogScript{});
    ASSERT_TRUE(driven(*driver));
    EXPECT_TRUE(driver->seen().appeared);
  }
  {
    // A second result without a click updates the label but opens nothing.
    DialogScript watch;
    // Here the wait runs to its end when the test succeeds, so it is kept short.
    watch.appearWithinMs = 3000;
    DialogDriver driver(shell.window(), watch);
    PostMessageW(shell.window(), WM_APP_UPDATE_RESULT, 0, (LPARAM)resultBlock(true, L"1.5"));
    // driven() is not used, as no check is running. The limit leaves room for the 3000 ms the
    // driver watches.
    ASSERT_TRUE(pumpUntil([&] { return driver.done(); }, 10000));
    EXPECT_FALSE(driver.seen().appeared);
    EXPECT_EQ(label(), L"当前版本号：Ver1.3  —  发现新版本 Ver1.5");
  }
  {
    auto driver = clickForNewerVersion(DialogScript{});
    ASSERT_TRUE(driven(*driver));
    EXPECT_TRUE(driver->seen().appeared) << "the next click may open it again";
  }
  closeWithNothingLeft();
}

TEST_F(UpdateCheckTest, TheDialogTakesTheWindowsDpi) {
  // The main window on a screen at 144 DPI, as Windows tells it after a move.
  RECT now{};
  GetWindowRect(shell.window(), &now);
  // 940 x 740 at 96 DPI times 144 / 96 gives 1410 x 1110. The DPI goes in both words of the
  // message's wParam, and the new rectangle in its lParam.
  RECT suggested{now.left, now.top, now.left + 1410, now.top + 1110};
  SendMessageW(shell.window(), WM_DPICHANGED, MAKEWPARAM(144, 144), (LPARAM)&suggested);
  auto driver = clickForNewerVersion(DialogScript{});
  ASSERT_TRUE(driven(*driver));
  const DialogSeen& seen = driver->seen();
  ASSERT_TRUE(seen.appeared);
  EXPECT_EQ(seen.box.right - seen.box.left, 690) << "460 at 96 DPI";
  EXPECT_EQ(seen.box.bottom - seen.box.top, 345) << "230 at 96 DPI";
  EXPECT_EQ(seen.box.left - seen.ownerBox.left, 360) << "centred: (1410 - 690) / 2";
  expectSameFont(seen.messageFont, uiFont, "the font made at 144 DPI");
  closeWithNothingLeft();
}

TEST_F(UpdateCheckTest, DialogWithoutAResultIsNotCreated) {
  // Counted while the program runs, so the comparison below covers just this one call and not the
  // program's own blocks.
  const long blocks = memLiveBlocks();
  showUpdateDialog(shell.window(), nullptr);
  EXPECT_EQ(FindWindowW(UPDATE_DIALOG_CLASS, nullptr), nullptr);
  EXPECT_EQ(memLiveBlocks(), blocks) << "the parameter block is freed";
  closeWithNothingLeft();
}

TEST_F(UpdateCheckTest, ClosingTheMainWindowWhileTheDialogIsOpenEndsTheProgram) {
  DialogScript script;
  script.ending = Ending::CloseMainWindow;
  auto driver = clickForNewerVersion(script);
  // Pumping ends at the quit message, which may come while the driver still polls for the
  // dialog to go: what the driver saw is asserted once it has ended.
  pumpUntil([&] { return driver->done(); }, 60000);
  EXPECT_TRUE(driver->seen().closed) << "the dialog goes with its owner";
  EXPECT_FALSE(IsWindow(shell.window()));
  closeWithNothingLeft();
}

TEST_F(UpdateCheckTest, QuitMessageInTheDialogLoopReachesTheMainLoop) {
  DialogScript script;
  script.ending = Ending::QuitMessage;
  auto driver = clickForNewerVersion(script);
  // The dialog's loop hands the quit message back, so pumping stops when it ends.
  pumpUntil([&] { return driver->done(); }, 60000);
  EXPECT_TRUE(driver->seen().closed);
  MSG quit;
  // Taken out of the queue as well as checked: left there, it would end the next pumping on this
  // thread, and closeWithNothingLeft() expects the exit code 0, not 5.
  ASSERT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(quit.wParam, 5u) << "posted again with the same exit code";
  EXPECT_TRUE(IsWindow(shell.window()));
  closeWithNothingLeft();
}

// When the dialog's wait for a message failed, its loop ended but the dialog stayed open
// over a result that was then freed: a click on 复制地址 read freed memory.
TEST_F(UpdateCheckTest, FailedWaitInTheDialogLoopClosesTheDialog) {
  DialogScript script;
  script.ending = Ending::FailedMessageWait;
  auto driver = clickForNewerVersion(script);
  ASSERT_TRUE(driven(*driver));
  EXPECT_TRUE(driver->seen().closed) << "the dialog closed with its loop";
  EXPECT_EQ(FindWindowW(UPDATE_DIALOG_CLASS, nullptr), nullptr);
  EXPECT_TRUE(IsWindow(shell.window())) << "the main window goes on";
  closeWithNothingLeft();
}

TEST_F(UpdateCheckTest, ServerThatNeverAnswersFailsAfterTheTimeout) {
  server.setReply({200, "", /*silent=*/true});
  const DWORD start = GetTickCount();
  click();
  EXPECT_TRUE(updateCheckRunning);
  // A second command while the check runs starts nothing.
  SendMessageW(shell.window(), WM_COMMAND, MAKEWPARAM(ID_UPDATE_BUTTON, BN_CLICKED), (LPARAM)button());
  ASSERT_TRUE(checkEnded(30000));
  const DWORD elapsed = GetTickCount() - start;
  // The lower bound leaves 500 ms for coarse ticks; the upper one shows that the wait ended by the
  // time-out and was not repeated many times over.
  EXPECT_GE(elapsed, 4500u) << "5,000 ms receive time-out";
  EXPECT_LE(elapsed, 15000u);
  // One request in all, so the second command sent during the check made none.
  EXPECT_EQ(server.requestCount(), 1);
  EXPECT_EQ(label(), FIRST_LABEL);
  EXPECT_EQ(updateResultSeen, 1);
  expectButtonIdle();
  closeWithNothingLeft();
}

TEST_F(UpdateCheckTest, EmptyUserAgentSendsTheShortOne) {
  server.setReply({200, "1.3", false});
  updateUserAgent[0] = L'\0';
  click();
  ASSERT_TRUE(checkEnded());
  EXPECT_EQ(server.lastUserAgent(), "Tamlo/1.0");
  EXPECT_EQ(label(), CURRENT_LABEL);
  closeWithNothingLeft();
}

TEST_F(UpdateCheckTest, UnusableAddressesFailWithoutARequest) {
  server.setReply({200, "1.3", false});
  // The counts include the slash: "/" and 1023 letters are 1024 units, "/" and 1022 are 1023. The
  // one address that fits reaches the server, which is what moves the label at the end.
  struct Case {
    const char* name;
    std::wstring url;
    int requests;
  } const cases[] = {
      {"not a URL", L"not a url", 0},
      {"no host", L"http:///update.txt", 0},
      {"a path of 1024 units does not fit", server.url(L"/" + std::wstring(1023, L'p')), 0},
      {"a path of 1023 units fits", server.url(L"/" + std::wstring(1022, L'p')), 1},
      {"a host of 256 units does not fit", L"http://" + std::wstring(256, L'h') + L"/update.txt", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = server.requestCount();
    // The cases share one program, so the count is put back to show that each check, failed or
    // not, delivers exactly one result.
    updateResultSeen = 0;
    setUrl(c.url);
    click();
    ASSERT_TRUE(checkEnded());
    EXPECT_EQ(server.requestCount() - before, c.requests);
    EXPECT_EQ(updateResultSeen, 1);
  }
  EXPECT_EQ(label(), CURRENT_LABEL) << "only the request that was made could succeed";
  closeWithNothingLeft();
}

TEST_F(UpdateCheckTest, AutomaticCheckRunsTenSecondsAfterArmingAndNeverAgain) {
  server.setReply({200, "1.4\r\n<" + ADDRESS + ">", false});
  DialogScript script;
  // The driver starts before the timer is armed, so its wait has to cover the ten seconds as well
  // as the check itself.
  script.appearWithinMs = 40000;
  DialogDriver driver(shell.window(), script);
  const DWORD start = GetTickCount();
  armAutoUpdateCheck(shell.window());
  EXPECT_EQ(autoCheckPending, 1);
  // The request's arrival stands for the timer's expiry, so the time measured includes a little of
  // the worker's start and connection.
  ASSERT_TRUE(pumpUntil([&] { return server.requestCount() == 1; }, 30000));
  const DWORD elapsed = GetTickCount() - start;
  EXPECT_GE(elapsed, 9500u);
  EXPECT_LE(elapsed, 20000u);
  ASSERT_TRUE(driven(driver));
  EXPECT_TRUE(driver.seen().appeared) << "once for the automatic check";
  EXPECT_EQ(autoCheckPending, 0);
  EXPECT_EQ(updateResultSeen, 1);

  armAutoUpdateCheck(shell.window());
  EXPECT_EQ(autoCheckPending, 0) << "a result was handled: never armed again";
  // A timer that fires late starts nothing either.
  SendMessageW(shell.window(), WM_TIMER, TIMER_UPDATE_CHECK, 0);
  EXPECT_FALSE(updateCheckRunning);
  EXPECT_EQ(server.requestCount(), 1);
  closeWithNothingLeft();
}

TEST_F(UpdateCheckTest, FailedAutomaticCheckKeepsTheLabelAndIsNotRepeated) {
  server.setReply({500, "", false});
  armAutoUpdateCheck(shell.window());
  ASSERT_EQ(autoCheckPending, 1);
  // The timer's expiry, without its ten seconds.
  SendMessageW(shell.window(), WM_TIMER, TIMER_UPDATE_CHECK, 0);
  EXPECT_EQ(autoCheckPending, 0);
  ASSERT_TRUE(checkEnded());
  EXPECT_EQ(server.requestCount(), 1);
  EXPECT_EQ(label(), FIRST_LABEL);
  // The failed check delivered its result too, so arming is refused just as after a success.
  armAutoUpdateCheck(shell.window());
  EXPECT_EQ(autoCheckPending, 0);
  closeWithNothingLeft();
}

TEST_F(UpdateCheckTest, ThreadThatCannotStartLeavesTheButtonUsable) {
  server.setReply({200, "1.3", false});
  testHooks.failingThreadStart = ThreadKind::UpdateCheck;
  click();
  // Cleared straight after the click, so that the second click below can start its thread.
  testHooks.failingThreadStart = ThreadKind::None;
  EXPECT_FALSE(updateCheckRunning);
  expectButtonIdle();
  // Gives a request or a result that should not exist the time to show up before the counts are
  // read.
  pumpFor(200);
  EXPECT_EQ(server.requestCount(), 0);
  EXPECT_EQ(updateResultSeen, 0);
  click();
  ASSERT_TRUE(checkEnded());
  EXPECT_EQ(label(), CURRENT_LABEL) << "the next click works";
  closeWithNothingLeft();
}

TEST_F(UpdateCheckTest, ResultThatCannotBeAllocatedStillGivesTheButtonBack) {
  server.setReply({200, "1.4", false});
  // Failures are chosen by size, so the block for the result cannot be had while other sizes still
  // can. The worker then has nothing to post, and the button must come back without a result.
  memFailSize(sizeof(UpdateResult));
  click();
  // Kept in a variable so that the failures are cleared before the ASSERT, which may leave the
  // test, and do not carry over into later ones.
  const bool ended = checkEnded();
  memClearFailures();
  ASSERT_TRUE(ended);
  expectButtonIdle();
  EXPECT_EQ(server.requestCount(), 1);
  EXPECT_EQ(updateResultSeen, 0) << "no result was delivered";
  EXPECT_EQ(label(), FIRST_LABEL);
  closeWithNothingLeft();
}

TEST_F(UpdateCheckTest, BodyBufferThatCannotBeAllocatedFailsTheCheck) {
  server.setReply({200, "1.4", false});
  memFailSize(8192);
  click();
  const bool ended = checkEnded();
  memClearFailures();
  ASSERT_TRUE(ended);
  expectButtonIdle();
  // Unlike a result block that cannot be had, this failure still has a block to travel in, so the
  // handler sees one result and keeps the label.
  EXPECT_EQ(updateResultSeen, 1);
  EXPECT_EQ(label(), FIRST_LABEL);
  closeWithNothingLeft();
}

TEST_F(UpdateCheckTest, DialogThatCannotBeMadeStillUpdatesTheLabel) {
  server.setReply({200, "1.4", false});
  DialogScript watch;
  watch.appearWithinMs = 3000;
  DialogDriver driver(shell.window(), watch);
  // Makes the dialog's own block fail, after the result has arrived normally: the label and the
  // status line must not depend on the dialog.
  memFailSize(UPDATE_DIALOG_BLOCK_BYTES);
  click();
  const bool ended = checkEnded();
  memClearFailures();
  ASSERT_TRUE(ended);
  // The driver is still watching for a dialog when the check ends; it has to run out its 3000 ms
  // before its answer counts.
  ASSERT_TRUE(pumpUntil([&] { return driver.done(); }, 10000));
  EXPECT_FALSE(driver.seen().appeared);
  EXPECT_EQ(label(), L"当前版本号：Ver1.3  —  发现新版本 Ver1.4");
  EXPECT_STREQ(statusText, L"发现新版本！");
  closeWithNothingLeft();
}

}  // namespace
