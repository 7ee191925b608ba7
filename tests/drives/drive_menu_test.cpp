// Seven drives, C: to I:: the drive area collapses into the "选择磁盘 ▼" button, whose menu
// is tracked for real here, and a count label.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ids.h"
#include "app/shared_state.h"
#include "drives/drive_area.h"
#include "tests/support/menu_watch.h"
#include "tests/support/shell_session.h"

namespace {

constexpr int DRIVES = 7;
const wchar_t* const UNTOUCHED = L"未更新";

// What the test does with the menu once it shows, and what it saw there.
struct MenuVisit {
  std::vector<WPARAM> keys;  // posted to the menu; none: EndMenu dismisses it
  bool seen = false;
  RECT rect{};
  std::vector<std::wstring> texts;
  std::vector<UINT> ids;
  std::vector<bool> checked;
  std::vector<bool> separator;
  int waits = 0;
};

MenuVisit* visit;

// Runs inside the menu's own modal loop, which dispatches timer messages.
void CALLBACK onMenuTimer(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND popup = shownPopupMenu(timer, &visit->waits);
  if (!popup) return;
  KillTimer(nullptr, timer);
  visit->seen = true;
  GetWindowRect(popup, &visit->rect);
  const MenuContents items = readMenu((HMENU)SendMessageW(popup, MN_GETHMENU, 0, 0));
  visit->texts = items.texts;
  visit->ids = items.ids;
  for (UINT state : items.states) {
    visit->checked.push_back((state & MF_CHECKED) != 0);
    visit->separator.push_back((state & MF_SEPARATOR) != 0);
  }
  if (visit->keys.empty()) {
    EndMenu();
    return;
  }
  for (WPARAM key : visit->keys) PostMessageW(popup, WM_KEYDOWN, key, 0);
}

// Keys that select the item at `position` from a fresh menu and choose it; the
// separator after the drives is skipped.
std::vector<WPARAM> choose(int position) {
  std::vector<WPARAM> keys((size_t)(position < DRIVES ? position + 1 : position), VK_DOWN);
  keys.push_back(VK_RETURN);
  return keys;
}

class SevenDrives : public ::testing::Test {
 protected:
  ShellSession shell;

  void SetUp() override {
    ASSERT_TRUE(shell.started());
    ASSERT_EQ(driveTable.driveCount, DRIVES);
    // Labels with fixed texts, so the menu items are known in full.
    ASSERT_TRUE(waitForDriveInfoPass());
    for (int n = 0; n < DRIVES; n++) {
      const std::wstring text = std::wstring(L"信息 ") + driveTable.drives[n].letter;
      SetWindowTextW(driveTable.drives[n].infoLabel, text.c_str());
    }
  }

  HWND box(int n) const { return driveTable.drives[n].checkBox; }
  std::wstring countLabel() const { return windowText(shell.control(ID_DRIVE_COUNT_LABEL)); }

  void setStates(const char* states) {
    for (int n = 0; n < DRIVES; n++)
      SendMessageW(box(n), BM_SETCHECK, states[n] == 'x' ? BST_CHECKED : BST_UNCHECKED, 0);
    SetWindowTextW(shell.control(ID_DRIVE_COUNT_LABEL), UNTOUCHED);
  }
  std::string states() const {
    std::string result;
    for (int n = 0; n < DRIVES; n++)
      result += SendMessageW(box(n), BM_GETCHECK, 0, 0) == BST_CHECKED ? 'x' : '-';
    return result;
  }

  // Clicks the button and handles the menu that it opens until it closes again.
  void openMenu(MenuVisit& plan) {
    visit = &plan;
    ASSERT_NE(SetTimer(nullptr, 0, 20, onMenuTimer), 0u);
    pressButton(ID_DRIVE_MENU_BUTTON);
    visit = nullptr;
    ASSERT_TRUE(plan.seen) << "the menu did not show";
  }
};

TEST_F(SevenDrives, CollapseIntoTheButtonAndTheCountLabel) {
  EXPECT_TRUE(dropDownMode);
  EXPECT_EQ(windowText(shell.control(ID_DRIVE_GROUP)),
            L"磁盘区域（共 7 个磁盘/驱动器，点击「选择磁盘 ▼」按钮展开勾选）");
  HWND button = shell.control(ID_DRIVE_MENU_BUTTON);
  EXPECT_TRUE(IsWindowVisible(button));
  EXPECT_EQ(windowText(button), L"选择磁盘 ▼");
  EXPECT_TRUE(IsWindowVisible(shell.control(ID_DRIVE_COUNT_LABEL)));
  EXPECT_EQ(countLabel(), L"已选 7 / 7 个磁盘（点击左侧按钮可展开全部）");
  for (int n = 0; n < DRIVES; n++) {
    SCOPED_TRACE(n);
    EXPECT_EQ(driveTable.drives[n].letter, (wchar_t)(L'C' + n));
    EXPECT_FALSE(IsWindowVisible(box(n)));
    EXPECT_FALSE(IsWindowVisible(driveTable.drives[n].infoLabel));
    EXPECT_EQ(SendMessageW(box(n), BM_GETCHECK, 0, 0), BST_CHECKED) << "hidden, still selected";
  }
}

TEST_F(SevenDrives, TheMenuListsEveryDriveWithItsStateAndLabel) {
  setStates("x-xx-xx");
  // The longest label text a pass may deliver; the menu grows wider than the screen, so
  // Windows moves it and its place is checked elsewhere.
  const std::wstring longest(219, L'长');
  SetWindowTextW(driveTable.drives[6].infoLabel, longest.c_str());
  MenuVisit plan;
  openMenu(plan);

  const std::vector<std::wstring> texts = {
      L"C:  本地磁盘   信息 C", L"D:  本地磁盘   信息 D", L"E:  本地磁盘   信息 E",
      L"F:  本地磁盘   信息 F", L"G:  本地磁盘   信息 G", L"H:  本地磁盘   信息 H",
      L"I:  本地磁盘   " + longest, L"", L"全选", L"全不选", L"反选"};
  const std::vector<UINT> ids = {2000, 2001, 2002, 2003, 2004, 2005, 2006, 0, 1900, 1901, 1902};
  EXPECT_EQ(plan.texts, texts);
  EXPECT_EQ(plan.ids, ids);
  EXPECT_EQ(plan.checked, (std::vector<bool>{true, false, true, true, false, true, true, false,
                                             false, false, false}));
  EXPECT_EQ(plan.separator, (std::vector<bool>{false, false, false, false, false, false, false,
                                               true, false, false, false}));
  EXPECT_EQ(states(), "x-xx-xx") << "dismissed: nothing changes";
  EXPECT_EQ(countLabel(), UNTOUCHED);
}

TEST_F(SevenDrives, EachMenuChoiceFromBelowTheButtonChangesExactlyWhatItSays) {
  RECT button;
  GetWindowRect(shell.control(ID_DRIVE_MENU_BUTTON), &button);
  struct Row {
    const char* name;
    const char* before;
    std::vector<WPARAM> keys;
    const char* after;
    const wchar_t* label;  // null: the count label stays untouched
  } const rows[] = {
      {"drive D off", "xxxxxxx", choose(1), "x-xxxxx", L"已选 6 / 7 个磁盘（点击左侧按钮可展开全部）"},
      {"drive I on", "x-x-x--", choose(6), "x-x-x-x", L"已选 4 / 7 个磁盘（点击左侧按钮可展开全部）"},
      {"全选", "x-x----", choose(8), "xxxxxxx", L"已选 7 / 7 个磁盘（点击左侧按钮可展开全部）"},
      {"全不选", "x-xx-x-", choose(9), "-------", L"已选 0 / 7 个磁盘（点击左侧按钮可展开全部）"},
      {"反选 of a mix", "x-xx-x-", choose(10), "-x--x-x", L"已选 3 / 7 个磁盘（点击左侧按钮可展开全部）"},
      {"反选 of all checked", "xxxxxxx", choose(10), "-------", L"已选 0 / 7 个磁盘（点击左侧按钮可展开全部）"},
      {"Escape", "x-xx-x-", {VK_ESCAPE}, "x-xx-x-", nullptr},
      {"EndMenu", "x-xx-x-", {}, "x-xx-x-", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    setStates(row.before);
    MenuVisit plan;
    plan.keys = row.keys;
    openMenu(plan);
    EXPECT_EQ(plan.rect.left, button.left);
    EXPECT_EQ(plan.rect.top, button.bottom);
    EXPECT_EQ(states(), row.after);
    EXPECT_EQ(countLabel(), row.label ? row.label : UNTOUCHED);
  }
}

TEST_F(SevenDrives, EveryCommandOfTheMenuTakenDirectly) {
  struct Row {
    const char* name;
    int command;
    const char* after;     // from x-xx-x-
    const wchar_t* label;  // null: nothing at all happens
  } const rows[] = {
      {"dismissed", 0, "x-xx-x-", nullptr},
      {"drive C", 2000, "--xx-x-", L"已选 3 / 7 个磁盘（点击左侧按钮可展开全部）"},
      {"drive D", 2001, "xxxx-x-", L"已选 5 / 7 个磁盘（点击左侧按钮可展开全部）"},
      {"drive E", 2002, "x--x-x-", L"已选 3 / 7 个磁盘（点击左侧按钮可展开全部）"},
      {"drive F", 2003, "x-x--x-", L"已选 3 / 7 个磁盘（点击左侧按钮可展开全部）"},
      {"drive G", 2004, "x-xxxx-", L"已选 5 / 7 个磁盘（点击左侧按钮可展开全部）"},
      {"drive H", 2005, "x-xx---", L"已选 3 / 7 个磁盘（点击左侧按钮可展开全部）"},
      {"drive I", 2006, "x-xx-xx", L"已选 5 / 7 个磁盘（点击左侧按钮可展开全部）"},
      {"2007: no eighth drive", 2007, "x-xx-x-", nullptr},
      {"2025: the last letter's id", 2025, "x-xx-x-", nullptr},
      {"1899", 1899, "x-xx-x-", nullptr},
      {"全选", 1900, "xxxxxxx", L"已选 7 / 7 个磁盘（点击左侧按钮可展开全部）"},
      {"全不选", 1901, "-------", L"已选 0 / 7 个磁盘（点击左侧按钮可展开全部）"},
      {"反选", 1902, "-x--x-x", L"已选 3 / 7 个磁盘（点击左侧按钮可展开全部）"},
      {"1903", 1903, "x-xx-x-", nullptr},
      {"a context-menu command", CMD_COPY_PATH, "x-xx-x-", nullptr},
      {"negative", -1, "x-xx-x-", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    setStates("x-xx-x-");
    onDriveMenuChoice(row.command);
    EXPECT_EQ(states(), row.after);
    EXPECT_EQ(countLabel(), row.label ? row.label : UNTOUCHED);
  }
}

}  // namespace
