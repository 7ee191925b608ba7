// The update dialog at 96, 120, 144 and 192 DPI: its size, every child's place, its fonts and
// icon, and that every text fits, when it opens at the main window's DPI and after a change
// of its own while it is open. CTest runs it again in a prefix whose screen is at 144 DPI.
// Wine has one screen, so a change of DPI is sent as Windows sends it after a move.
#include "about/update_dialog.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <wchar.h>

#include <string>
#include <vector>

#include "app/dpi.h"
#include "app/ids.h"
#include "app/memory.h"
#include "app/shared_state.h"
#include "tests/support/screen_scale.h"
#include "tests/support/shell_session.h"
#include "tests/support/wide_text.h"

namespace {

const int DPIS[] = {96, 120, 144, 192};

// The children in the order the dialog makes them, with their places at 96 DPI, and the
// point size and weight of their font (0 for none).
const struct Child {
  const char* name;
  const wchar_t* className;
  int id;
  RECT box;  // x, y, width, height
  int points, weight;
} CHILDREN[] = {
    {"icon", L"Static", 0, {16, 16, 32, 32}, 0, 0},
    {"message", L"Static", ID_UPDATE_DLG_MESSAGE, {64, 16, 360, 80}, 9, FW_NORMAL},
    {"label", L"Static", 0, {16, 110, 70, 24}, 9, FW_NORMAL},
    {"address", L"Edit", ID_UPDATE_DLG_ADDRESS, {86, 108, 340, 28}, 9, FW_NORMAL},
    {"copy", L"Button", ID_UPDATE_DLG_COPY, {86, 150, 100, 32}, 10, FW_SEMIBOLD},
    {"close", L"Button", ID_UPDATE_DLG_CLOSE, {326, 150, 100, 32}, 10, FW_SEMIBOLD},
};
constexpr int CHILD_COUNT = (int)(sizeof CHILDREN / sizeof CHILDREN[0]);

std::vector<HWND> childrenOf(HWND dialog) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    children.push_back(child);
  return children;
}

HFONT fontOf(HWND window) { return (HFONT)SendMessageW(window, WM_GETFONT, 0, 0); }

// The extent of a text drawn in a window's font; lines break only at "\n".
SIZE textExtent(HWND window, const std::wstring& text) {
  HDC dc = GetDC(window);
  HGDIOBJ old = SelectObject(dc, fontOf(window) ? (HGDIOBJ)fontOf(window) : GetStockObject(SYSTEM_FONT));
  RECT box{0, 0, 0, 0};
  DrawTextW(dc, text.c_str(), (int)text.size(), &box, DT_CALCRECT | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  return SIZE{box.right, box.bottom};
}

// What a dialog shows that it made itself, to see it go with the dialog or a change.
struct Made {
  std::vector<HFONT> fonts;
  HICON icon = nullptr;
};

Made madeBy(HWND dialog) {
  Made made;
  std::vector<HWND> children = childrenOf(dialog);
  for (HWND child : children)
    if (fontOf(child)) made.fonts.push_back(fontOf(child));
  if (!children.empty()) made.icon = (HICON)SendMessageW(children[0], STM_GETICON, 0, 0);
  return made;
}

void expectReleased(const Made& made) {
  for (HFONT font : made.fonts) EXPECT_EQ(GetObjectType(font), 0u) << "a font of the dialog is deleted";
  ICONINFO info{};
  EXPECT_FALSE(GetIconInfo(made.icon, &info)) << "the icon is destroyed";
}

// Every child in its place at `dpi`, in the font of its size at `dpi`, and every text inside
// the room its control gives it.
void expectDialogAt(HWND dialog, int dpi) {
  const std::vector<HWND> children = childrenOf(dialog);
  ASSERT_EQ((int)children.size(), CHILD_COUNT);
  RECT client{};
  GetClientRect(dialog, &client);
  for (int i = 0; i < CHILD_COUNT; i++) {
    const Child& expected = CHILDREN[i];
    SCOPED_TRACE(expected.name);
    HWND child = children[i];
    wchar_t className[32] = L"";
    GetClassNameW(child, className, 32);
    EXPECT_EQ(_wcsicmp(className, expected.className), 0) << narrow(className);
    EXPECT_EQ(GetDlgCtrlID(child), expected.id);
    const RECT box = childRect(child);
    EXPECT_EQ(box.left, at(expected.box.left, dpi));
    EXPECT_EQ(box.top, at(expected.box.top, dpi));
    EXPECT_EQ(box.right - box.left, at(expected.box.right, dpi));
    EXPECT_EQ(box.bottom - box.top, at(expected.box.bottom, dpi));
    EXPECT_LE(box.right, client.right) << "inside the dialog";
    EXPECT_LE(box.bottom, client.bottom) << "inside the dialog";
    if (expected.points == 0) continue;
    LOGFONTW font{};
    ASSERT_TRUE(GetObjectW(fontOf(child), sizeof font, &font));
    EXPECT_EQ(font.lfHeight, -MulDiv(expected.points, dpi, 72));
    EXPECT_EQ(font.lfWeight, expected.weight);
    EXPECT_STREQ(font.lfFaceName, L"Microsoft YaHei UI");
  }
  const SIZE icon = iconSize((HICON)SendMessageW(children[0], STM_GETICON, 0, 0));
  EXPECT_EQ(icon.cx, at(32, dpi)) << "the icon";
  EXPECT_EQ(icon.cy, at(32, dpi)) << "the icon";

  // The message's four lines, the label and the captions, each in its control's room; a
  // button's frame takes 4 pixels at 96 DPI on either side.
  const struct {
    int child;
    int margin;
  } texts[] = {{1, 0}, {2, 0}, {4, 8}, {5, 8}};
  for (const auto& text : texts) {
    HWND child = children[text.child];
    const std::wstring shown = windowText(child);
    RECT room{};
    GetClientRect(child, &room);
    const SIZE needed = textExtent(child, shown);
    EXPECT_LE(needed.cx, room.right - at(text.margin, dpi))
        << CHILDREN[text.child].name << " " << testing::PrintToString(narrow(shown));
    EXPECT_LE(needed.cy, room.bottom) << CHILDREN[text.child].name << " " << testing::PrintToString(narrow(shown));
  }
}

class UpdateDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(shell.started());
    result.newer = 1;
    wcscpy_s(result.version, L"1.4");
    wcscpy_s(result.downloadUrl, L"https://download.example.test/tamlo-1.4.zip");
  }

  // The main window as Windows leaves it after a move to a screen at `dpi`.
  void changeMainWindowDpi(int dpi) { changeWindowDpi(shell.window(), dpi, 940, 740); }

  void closeDialog(HWND dialog) {
    const Made made = madeBy(dialog);
    DestroyWindow(dialog);
    pumpFor(20);
    expectReleased(made);
  }

  // Taken before the shell starts: members are made in this order.
  const long liveBefore = memLiveBlocks();
  ShellSession shell;
  UpdateResult result{};
};

TEST_F(UpdateDialogTest, OpensAtTheMainWindowsDpiWithEveryControlInItsScaledPlace) {
  for (int dpi : DPIS) {
    SCOPED_TRACE(std::to_string(dpi) + " DPI");
    changeMainWindowDpi(dpi);
    HWND dialog = openUpdateDialog(shell.window(), &result);
    ASSERT_NE(dialog, nullptr);
    RECT box{}, owner{};
    GetWindowRect(dialog, &box);
    GetWindowRect(shell.window(), &owner);
    EXPECT_EQ(box.right - box.left, at(460, dpi));
    EXPECT_EQ(box.bottom - box.top, at(230, dpi));
    EXPECT_EQ(box.left - owner.left, (owner.right - owner.left - at(460, dpi)) / 2) << "centred on the owner";
    EXPECT_EQ(box.top - owner.top, (owner.bottom - owner.top - at(230, dpi)) / 2) << "centred on the owner";
    expectDialogAt(dialog, dpi);
    closeDialog(dialog);
  }
  shell.close();
  EXPECT_EQ(memLiveBlocks(), liveBefore) << "every dialog's block is freed";
}

// Moved from 96 to 192 DPI while open, the dialog stayed 460 x 230 with the new fonts:
// 复制地址 needed 112 pixels in 100, "下载地址：" was cut to "下载" and the 最新版本 line was gone.
TEST_F(UpdateDialogTest, FollowsAChangeOfItsOwnDpiWhileOpen) {
  HWND dialog = openUpdateDialog(shell.window(), &result);
  ASSERT_NE(dialog, nullptr);
  for (int dpi : {192, 120, 144, 96, 192, prefixDpi()}) {
    SCOPED_TRACE("to " + std::to_string(dpi) + " DPI");
    const Made before = madeBy(dialog);
    // The dialog moved on its own to a screen at that DPI.
    const RECT suggested = changeWindowDpi(dialog, dpi, 460, 230);
    RECT box{};
    GetWindowRect(dialog, &box);
    EXPECT_TRUE(EqualRect(&box, &suggested)) << "the dialog takes the suggested rectangle";
    expectDialogAt(dialog, dpi);
    expectReleased(before);
  }
  closeDialog(dialog);
}

// The dialog is a window of its own: the main window's move to a screen of another scale
// leaves it where it is, and so at its DPI, with its fonts.
TEST_F(UpdateDialogTest, StaysAsItIsWhenOnlyTheMainWindowChangesDpi) {
  HWND dialog = openUpdateDialog(shell.window(), &result);
  ASSERT_NE(dialog, nullptr);
  const int dpi = prefixDpi();
  const Made before = madeBy(dialog);
  changeMainWindowDpi(dpi == 192 ? 96 : 192);
  const Made after = madeBy(dialog);
  EXPECT_EQ(after.fonts, before.fonts);
  RECT box{};
  GetWindowRect(dialog, &box);
  EXPECT_EQ(box.right - box.left, at(460, dpi));
  expectDialogAt(dialog, dpi);
  closeDialog(dialog);
}

// Asked at WM_NCCREATE, as the main window does: on Windows 8.1 and 10 before 1703 the
// title bar and frame stayed at the DPI of sign-in on a screen of another scale.
TEST_F(UpdateDialogTest, AsksForItsFrameToFollowTheDpiBeforeItsCreation) {
  const std::vector<FrameScalingAsked>& asked = watchFrameScaling();
  HWND dialog = openUpdateDialog(shell.window(), &result);
  ASSERT_NE(dialog, nullptr);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].window, dialog);
  EXPECT_TRUE(asked[0].beforeChildren);
  closeDialog(dialog);
}

}  // namespace
