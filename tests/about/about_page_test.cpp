// The about page: its texts, the MD5 of the running executable against md5sum of the
// same file, and the page without a hash provider.
#include "about/about_page.h"

#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "about/build_settings.h"
#include "app/controls.h"
#include "app/ids.h"
#include "app/memory.h"
#include "tests/support/shell_session.h"
#include "tests/support/tamlo_driver.h"

namespace {

// Cuts at each CR LF and keeps what follows the last one, even when that is empty: "a\r\nb" gives
// two pieces, "a\r\n" gives "a" and "", and an empty text gives one empty piece. The line counts
// in the tests below rest on this.
std::vector<std::wstring> splitLines(const std::wstring& text) {
  std::vector<std::wstring> lines;
  size_t start = 0;
  for (size_t end; (end = text.find(L"\r\n", start)) != std::wstring::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  lines.push_back(text.substr(start));
  return lines;
}

// "Oct 11 2026 19:46:40": the compiler's date, whose day is padded with a blank, and time.
bool isBuildStamp(const std::wstring& stamp) {
  static const wchar_t* const months[] = {L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun",
                                          L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};
  // 9 stands for a digit, d for a digit or a blank.
  const std::wstring shape = L"mmm d9 9999 99:99:99";
  // Both hold 20 units when the stamp is well formed. Checking this first keeps stamp[i] in range
  // in the loop below.
  if (stamp.size() != shape.size()) return false;
  bool month = false;
  for (const wchar_t* name : months) month = month || stamp.compare(0, 3, name) == 0;
  // Starts after the month, which was compared by name. For "Oct  1 2026 ..." the blank at index 4
  // meets the d and the 1 at index 5 meets the 9.
  for (size_t i = 3; i < shape.size(); i++) {
    const bool digit = stamp[i] >= L'0' && stamp[i] <= L'9';
    const bool fits = shape[i] == L'9'   ? digit
                      : shape[i] == L'd' ? digit || stamp[i] == L' '
                                         : stamp[i] == shape[i];
    if (!fits) return false;
  }
  return month;
}

TEST(AboutTexts, UsageTextFollowsItsTemplate) {
  buildAboutTexts();
  const std::vector<std::wstring> lines = splitLines(usageText);
  // An ASSERT, since the checks below index up to lines[16] and must not run on a shorter list. A
  // line break at the end would make an 18th, empty piece.
  ASSERT_EQ(lines.size(), 17u) << "no line break after the last line";
  EXPECT_EQ(lines[0], L"Tamlo   Ver1.3");
  EXPECT_EQ(lines[1], L"");
  // The prefix is 12 units long. Once it has matched, substr(12) cannot throw and holds the stamp
  // alone.
  ASSERT_EQ(lines[2].compare(0, 12, L"Build Time: "), 0);
  EXPECT_TRUE(isBuildStamp(lines[2].substr(12))) << lines[2].substr(12).c_str();
  EXPECT_EQ(lines[3], L"");
  EXPECT_EQ(lines[4], L"【Tamlo使用说明】");
  EXPECT_EQ(lines[5], L"1. 程序启动后会自动在后台建立索引，边建立边可搜索。");
  EXPECT_EQ(lines[7], L"   当磁盘/网络驱动器较多时，会自动切换为下拉列表模式。");
  EXPECT_EQ(lines[11], L"   即可把文件加入「文件待办」页统一处理。");
  EXPECT_EQ(lines[15], L"9. 完全本地化程序，仅在检查版本号会进行一次联网。");
  EXPECT_EQ(lines[16], std::wstring(L"10. 使用有任何问题可Email：") + FEEDBACK_EMAIL +
                           L"【邮件标题:Tamlo使用反馈】。");
  EXPECT_STREQ(versionLine, L"当前版本号：Ver1.3");
}

TEST(AboutTexts, ChangeLogEndsWithALineBreak) {
  const std::wstring log = changeLogText;
  const std::vector<std::wstring> lines = splitLines(log);
  ASSERT_EQ(lines.size(), 15u) << "14 lines, each ending in CR LF";
  EXPECT_EQ(lines[0], L"═════════ 更新内容 ═════════");
  EXPECT_EQ(lines[2], L"【Ver 1.3】");
  EXPECT_EQ(lines[13], L"5. 其他细节优化与稳定性改进。");
  EXPECT_EQ(lines[14], L"");
}

// The digest md5sum printed for a file at build time (see tests/CMakeLists.txt).
std::wstring md5sumOf(const std::wstring& executable) {
  HANDLE file = CreateFileW((executable + L".md5").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return L"";
  char digest[32];
  DWORD got = 0;
  // A file shorter than 32 bytes counts as unreadable. Whatever follows the digest in md5sum's
  // output is left unread.
  const bool read = ReadFile(file, digest, sizeof digest, &got, nullptr) && got == sizeof digest;
  CloseHandle(file);
  // Each byte is widened to one unit, which is enough for hex digits. The empty string returned on
  // failure is turned down by isLowerHex, so a missing file stops a test before it compares
  // anything.
  return read ? std::wstring(digest, digest + sizeof digest) : L"";
}

bool isLowerHex(const std::wstring& digest) {
  if (digest.size() != 32) return false;
  for (wchar_t unit : digest)
    if (!((unit >= L'0' && unit <= L'9') || (unit >= L'a' && unit <= L'f'))) return false;
  return true;
}

std::wstring runningExecutable() {
  wchar_t path[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::wstring(path, length);
}

// The page's controls, their texts and styles, and the tab that shows them.
void expectPageWorks(const ShellSession& shell) {
  // ASSERT macros return from the function they stand in, so it has to be void, and a failure here
  // ends this helper but not the test that called it.
  ASSERT_TRUE(shell.started());
  HWND usage = shell.control(ID_USAGE_TEXT);
  HWND log = shell.control(ID_CHANGE_LOG);
  ASSERT_NE(usage, nullptr);
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(windowText(usage).substr(0, 14), L"Tamlo   Ver1.3");
  EXPECT_EQ(windowText(log).substr(0, 24), L"═════════ 更新内容 ═════════");
  for (HWND box : {usage, log}) {
    const LONG_PTR style = GetWindowLongPtrW(box, GWL_STYLE);
    EXPECT_TRUE(style & ES_READONLY);
    EXPECT_TRUE(style & ES_MULTILINE);
    EXPECT_TRUE(style & WS_VSCROLL);
    EXPECT_FALSE(style & ES_AUTOHSCROLL) << "long lines wrap";
  }
  EXPECT_EQ(windowText(shell.control(ID_VERSION_LINE)), L"当前版本号：Ver1.3");
  HWND button = shell.control(ID_UPDATE_BUTTON);
  EXPECT_EQ(windowText(button), L"检测更新");
  EXPECT_TRUE(IsWindowEnabled(button));
  // IsWindowVisible also wants every parent window visible, so the page is brought up before its
  // controls are asked.
  showTab(PAGE_ABOUT);
  for (int id : {ID_USAGE_TEXT, ID_CHANGE_LOG, ID_VERSION_LINE, ID_UPDATE_BUTTON, ID_MD5_LINE})
    EXPECT_TRUE(IsWindowVisible(shell.control(id))) << "control " << id;
  // Typing into a read-only box changes nothing.
  SendMessageW(usage, WM_CHAR, L'x', 0);
  // SendMessageW returns after the box has handled the character, so this reads the text as it
  // stands afterwards.
  EXPECT_EQ(windowText(usage).substr(0, 14), L"Tamlo   Ver1.3");
}

TEST(AboutPage, ShowsTheDigestMd5sumTakesOfTheRunningExecutable) {
  ShellSession shell;
  expectPageWorks(shell);
  const std::wstring expected = md5sumOf(runningExecutable());
  ASSERT_TRUE(isLowerHex(expected)) << "md5sum's output is missing";
  EXPECT_EQ(windowText(shell.control(ID_MD5_LINE)), L"本程序MD5值：" + expected);
  // The label and the md5Line buffer are compared separately, so both must hold the same text.
  EXPECT_STREQ(md5Line, (L"本程序MD5值：" + expected).c_str());
}

// Takes the default provider of PROV_RSA_FULL out of the registry, as on a system whose
// CryptoAPI is broken, and puts it back afterwards.
class ProviderRemoved {
 public:
  ProviderRemoved() {
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                      L"Software\\Microsoft\\Cryptography\\Defaults\\Provider Types\\Type 001", 0,
                      KEY_QUERY_VALUE | KEY_SET_VALUE, &key_) != ERROR_SUCCESS) {
      // Without the right to change this key the open fails: saved_ stays false, nothing is
      // deleted, and the destructor has nothing to undo.
      key_ = nullptr;
      return;
    }
    DWORD bytes = sizeof name_;
    DWORD type = 0;
    // bytes goes in as the buffer's size, 512, and comes back as the size of the value. A longer
    // value or one of another type leaves saved_ false.
    saved_ = RegQueryValueExW(key_, L"Name", nullptr, &type, (BYTE*)name_, &bytes) == ERROR_SUCCESS &&
             type == REG_SZ;
    if (saved_) savedBytes_ = bytes;
    // Deleted after a successful read, because the destructor restores the value from name_ and
    // savedBytes_.
    if (saved_) RegDeleteValueW(key_, L"Name");
  }
  ~ProviderRemoved() {
    if (saved_) RegSetValueExW(key_, L"Name", 0, REG_SZ, (const BYTE*)name_, savedBytes_);
    if (key_) RegCloseKey(key_);
  }
  // Tells that the name was saved and its deletion asked for; the test confirms with
  // CryptAcquireContextW that the provider is gone.
  bool removed() const { return saved_; }

 private:
  HKEY key_ = nullptr;
  wchar_t name_[256] = L"";
  DWORD savedBytes_ = 0;
  bool saved_ = false;
};

TEST(AboutPageWithoutProvider, ShowsTheFailureTextAndTheRestOfThePageWorks) {
  // Declared first, so it is destroyed last: the registry value comes back after the session has
  // ended, and also when an ASSERT leaves the test early.
  ProviderRemoved provider;
  ASSERT_TRUE(provider.removed());
  HCRYPTPROV context = 0;
  // With a null provider name CryptoAPI looks up the default for the type, which is the value just
  // deleted.
  ASSERT_FALSE(CryptAcquireContextW(&context, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT))
      << "the provider is still there";
  const long liveBefore = memLiveBlocks();
  {
    // The inner scope ends the session before the live blocks are counted again, so a block that
    // the failed digest path left behind would show as a difference.
    ShellSession shell;
    expectPageWorks(shell);
    EXPECT_EQ(windowText(shell.control(ID_MD5_LINE)), L"本程序MD5值：（无法计算）");
  }
  EXPECT_EQ(memLiveBlocks(), liveBefore);
}

TEST(ShippedExecutable, ShowsTheDigestMd5sumTakesOfTamloExe) {
  const std::wstring exe = executableFolder() + L"Tamlo.exe";
  // The program hashes its own file, so the digest expected here is that of Tamlo.exe and not of
  // the test executable.
  const std::wstring expected = md5sumOf(exe);
  ASSERT_TRUE(isLowerHex(expected)) << "md5sum's output for Tamlo.exe is missing";
  TamloRun tamlo;
  ASSERT_TRUE(launchTamlo(exe, /*suspended=*/false, &tamlo));
  ASSERT_TRUE(waitForTamloWindow(&tamlo));
  // The label's text as the other process keeps it.
  EXPECT_EQ(textOf(tamloControl(tamlo, ID_MD5_LINE)), L"本程序MD5值：" + expected);
  // The exit code is part of the test: the program has to close normally after showing the page.
  EXPECT_EQ(closeTamlo(&tamlo).exitCode, 0u);
  endTamlo(&tamlo);
}

}  // namespace
