// The shipped Tamlo.exe (the release build of the e2e preset, on T:) driven only from
// outside, as a user would: real keyboard and mouse input, its dialogs answered, its texts and
// list cells read across the process boundary, files checked on disk. Drives: C: is Wine's,
// D:, E: and G: hold the fixture files that are indexed, F: a folder scanned from disk, the
// copy target and the update server's files (its port among them), S: receives the
// screenshots of every page.
#include <windows.h>
#include <commctrl.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "app/ids.h"
#include "tests/support/shell_session.h"
#include "tests/support/tamlo_driver.h"
#include "tests/support/wide_text.h"

namespace {

const wchar_t* const TAMLO_EXE = L"T:\\Tamlo.exe";
// Position of each drive in the drive menu: the drives in letter order.
enum MenuItem { MENU_C, MENU_D, MENU_E, MENU_F, MENU_G, MENU_S, MENU_T };
// The waits of a shutdown: index builder, scan thread, search worker.
constexpr DWORD SHUTDOWN_BOUND_MS = 3000 + 3000 + 1500;


// Written aside and renamed, so a reader on the Linux side never sees half of it.
bool writeFile(const std::wstring& path, const std::string& content) {
  const std::wstring partial = path + L".partial";
  HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file, content.data(), (DWORD)content.size(), &written, nullptr) &&
                  written == content.size();
  CloseHandle(file);
  return ok && MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

// A picture of the virtual display inside box, taken by the SETUP script's shooter.
std::string takePicture(const RECT& box, const std::wstring& path) {
  DeleteFileW(path.c_str());
  const std::string request = std::to_string(box.left) + " " + std::to_string(box.top) + " " +
                              std::to_string(box.right - box.left) + " " +
                              std::to_string(box.bottom - box.top) + "\n";
  if (!writeFile(path + L".request", request)) return "";
  std::string picture;
  waitUntil([&] {
    return GetFileAttributesW((path + L".request").c_str()) == INVALID_FILE_ATTRIBUTES &&
           !(picture = readWholeFile(path)).empty();
  }, 15000);
  return picture;
}

std::wstring widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// A picture's file name; a run at another display scale adds its scale to every name
// (TAMLO_PICTURE_SUFFIX, "-150" at 150 %).
std::wstring pictureName(const wchar_t* stem) {
  const char* suffix = getenv("TAMLO_PICTURE_SUFFIX");
  return stem + widen(suffix ? suffix : "") + L".png";
}

// The update server's certificate becomes a trusted root of the prefix, as an installed
// certificate would be on a user's machine; Tamlo.exe, started afterwards, trusts it.
bool trustUpdateServer() {
  const std::string der = readWholeFile(L"F:\\tls\\cert.der");
  return !der.empty() &&
         CertAddEncodedCertificateToSystemStoreW(L"ROOT", (const BYTE*)der.data(), (DWORD)der.size());
}

// The port the update server took when it started (F:\tls\port) goes to every Tamlo.exe
// this process starts, through the environment variable that the e2e build reads for it
// (TAMLO_E2E_PORT_VARIABLE names it).
bool handPortToTamlo() {
  const char* variable = getenv("TAMLO_E2E_PORT_VARIABLE");
  const std::string port = readWholeFile(L"F:\\tls\\port");
  return variable && variable[0] && !port.empty() && SetEnvironmentVariableA(variable, port.c_str());
}

class TamloEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(trustUpdateServer());
    ASSERT_TRUE(handPortToTamlo()) << "TAMLO_E2E_PORT_VARIABLE and F:\\tls\\port";
    ASSERT_TRUE(launchTamlo(TAMLO_EXE, /*suspended=*/false, &tamlo));
    ASSERT_TRUE(waitForTamloWindow(&tamlo));
    bringToFront(tamlo.window);
  }
  void TearDown() override { endTamlo(&tamlo); }

  HWND control(int id) const { return tamloControl(tamlo, id); }
  std::wstring status() const { return ownerDrawnStatusText(control(ID_STATUS_BAR)); }
  bool waitForStatus(const std::wstring& expected, DWORD timeoutMs = 30000) {
    std::wstring seen;
    const bool shown = waitUntil([&] { return (seen = status()) == expected; }, timeoutMs);
    EXPECT_TRUE(shown) << "status: " << testing::PrintToString(seen);
    return shown;
  }
  bool waitForLabel(int id, const std::wstring& expected, DWORD timeoutMs = 60000) {
    std::wstring seen;
    const bool shown = waitForText(control(id), [&](const std::wstring& text) { return text == expected; },
                                   timeoutMs, &seen);
    EXPECT_TRUE(shown) << "label " << id << ": " << testing::PrintToString(seen);
    return shown;
  }

  void showPage(int page) {
    POINT centre{};
    ASSERT_TRUE(tabCentre(control(ID_TABS), page, &centre));
    clickAt(centre);
    ASSERT_TRUE(waitUntil([&] { return SendMessageW(control(ID_TABS), TCM_GETCURSEL, 0, 0) == page; }, 5000));
  }

  // One opening of the drive menu, choosing the item at that position with the keyboard.
  void chooseInDriveMenu(int item) {
    clickControl(control(ID_DRIVE_MENU_BUTTON));
    ASSERT_NE(waitForPopupMenu(tamlo.id), nullptr);
    for (int i = 0; i <= item; i++) pressKey(VK_DOWN);
    pressKey(VK_RETURN);
    ASSERT_TRUE(waitUntil([&] { return waitForPopupMenu(tamlo.id, 0) == nullptr; }, 5000));
  }

  // The screen inside the main window, once two pictures taken in a row agree.
  void saveWindowPicture(const std::wstring& name, const RECT* extra = nullptr) {
    RECT box{};
    GetWindowRect(tamlo.window, &box);
    if (extra) UnionRect(&box, &box, extra);
    const std::wstring path = L"S:\\" + name;
    std::string previous, current;
    const bool still = waitUntil(
        [&] {
          previous = current;
          current = takePicture(box, path);
          return !current.empty() && current == previous;
        },
        30000);
    EXPECT_TRUE(still) << "the window kept changing: " << testing::PrintToString(name);
  }

  // Types into an edit box as a user would, replacing what it held.
  void typeInto(int id, const std::wstring& text) {
    HWND box = control(id);
    clickControl(box);
    ASSERT_TRUE(waitUntil([&] { return focusOf(tamlo) == box; }, 5000)) << "edit " << id << " has no focus";
    SendMessageW(box, EM_SETSEL, 0, -1);
    // A key at a time, each waited for, as a person types.
    for (size_t typed = 1; typed <= text.size(); typed++) {
      typeText(text.substr(typed - 1, 1));
      ASSERT_TRUE(waitUntil([&] { return textOf(box) == text.substr(0, typed); }, 5000))
          << testing::PrintToString(textOf(box)) << " after " << typed << " of " << testing::PrintToString(text);
    }
  }

  bool waitForListCount(int id, int count, DWORD timeoutMs = 30000) {
    const bool reached = waitUntil([&] { return listItemCount(control(id)) == count; }, timeoutMs);
    EXPECT_TRUE(reached) << "list " << id << " holds " << listItemCount(control(id)) << " rows, not " << count;
    return reached;
  }

  // The folder and name cells of every row, as "folder\name", sorted.
  std::vector<std::wstring> listedPaths(int id, int folderColumn, int nameColumn) {
    std::vector<std::wstring> paths;
    HWND list = control(id);
    for (int row = 0; row < listItemCount(list); row++)
      paths.push_back(listCellText(list, row, folderColumn) + L"\\" + listCellText(list, row, nameColumn));
    return sorted(std::move(paths));
  }
  std::vector<std::wstring> resultPaths(int id) { return listedPaths(id, /*folder=*/2, /*name=*/1); }

  // Clears the search with 清除, types the query and waits for its result summary.
  std::vector<std::wstring> search(const std::wstring& text, int expectedRows) {
    clickControl(control(ID_SEARCH_CLEAR));
    if (!waitForStatus(L"文件搜索: 0 个结果") || !waitForListCount(ID_SEARCH_LIST, 0)) return {};
    typeInto(ID_SEARCH_BOX, text);
    const std::wstring summary = L"文件搜索: " + std::to_wstring(expectedRows) + L" 个结果（耗时";
    std::wstring seen;
    if (!waitUntil([&] { return (seen = status()).compare(0, summary.size(), summary) == 0; }, 30000)) {
      ADD_FAILURE() << "status " << testing::PrintToString(seen) << " for " << testing::PrintToString(text);
      return {};
    }
    if (!waitForListCount(ID_SEARCH_LIST, expectedRows)) return {};
    return resultPaths(ID_SEARCH_LIST);
  }

  // Picks a drop-down list's item with the keyboard: opens it, moves by steps, confirms.
  void chooseInCombo(int id, int steps) {
    clickControl(control(id));
    const WORD key = steps < 0 ? VK_UP : VK_DOWN;
    for (int i = 0; i < (steps < 0 ? -steps : steps); i++) pressKey(key);
    pressKey(VK_RETURN);
  }

  TamloRun tamlo;
};

TEST_F(TamloEndToEnd, IndexSearchScanMarkAndCopyAsAUserDoes) {
  const std::wstring expectedCount = widen(readWholeFile(L"F:\\expected-count.txt"));
  ASSERT_FALSE(expectedCount.empty());
  EXPECT_EQ(textOf(control(ID_DRIVE_GROUP)),
            L"磁盘区域（共 7 个磁盘/驱动器，点击「选择磁盘 ▼」按钮展开勾选）");
  // The first build indexes every drive; C: (Wine's own), F: (scanned from disk), S: (the
  // pictures) and T: (Tamlo.exe) are then left out and the index rebuilt.
  clickControl(control(ID_DRIVE_MENU_BUTTON));
  HWND menu = waitForPopupMenu(tamlo.id);
  ASSERT_NE(menu, nullptr);
  RECT menuBox{};
  GetWindowRect(menu, &menuBox);
  saveWindowPicture(pictureName(L"tamlo-drive-menu"), &menuBox);
  pressKey(VK_ESCAPE);
  ASSERT_TRUE(waitUntil([&] { return waitForPopupMenu(tamlo.id, 0) == nullptr; }, 5000));
  for (int item : {MENU_C, MENU_F, MENU_S, MENU_T}) chooseInDriveMenu(item);
  EXPECT_EQ(textOf(control(ID_DRIVE_COUNT_LABEL)), L"已选 3 / 7 个磁盘（点击左侧按钮可展开全部）");
  clickControl(control(ID_REBUILD_INDEX));
  ASSERT_TRUE(waitForLabel(ID_INDEX_STATUS, L"索引状态：已建立，共 " + expectedCount + L" 条记录"));
  waitForStatus(L"索引建立完成，共 " + expectedCount + L" 条记录");

  // Search by name, by path and in Chinese, typed as a user types.
  EXPECT_EQ(search(L"abc", 5),
            (std::vector<std::wstring>{L"D:\\Docs\\ABC.txt", L"D:\\abc.txt", L"D:\\readme_abc",
                                       L"D:\\xABCy.doc", L"E:\\abc-more.txt"}));
  EXPECT_EQ(search(L"docs\\abc", 2),
            (std::vector<std::wstring>{L"D:\\Docs\\ABC.txt", L"D:\\old docs\\abc\\x.bin"}));
  EXPECT_EQ(search(L"中文", 2),
            (std::vector<std::wstring>{L"D:\\中文文件.txt", L"D:\\资料\\中文报告.doc"}));
  EXPECT_EQ(search(L"new file", 1), (std::vector<std::wstring>{L"D:\\my new file.txt"}));
  search(L"abc", 5);
  saveWindowPicture(pictureName(L"tamlo-search"));
  // Unticking E: on the search page searches again without it.
  chooseInDriveMenu(MENU_E);
  ASSERT_TRUE(waitForListCount(ID_SEARCH_LIST, 4));
  EXPECT_EQ(resultPaths(ID_SEARCH_LIST),
            (std::vector<std::wstring>{L"D:\\Docs\\ABC.txt", L"D:\\abc.txt", L"D:\\readme_abc",
                                       L"D:\\xABCy.doc"}));

  // The right-click menu copies a result's full path.
  POINT cell{};
  ASSERT_TRUE(listCellCentre(control(ID_SEARCH_LIST), 0, 1, &cell));
  const std::wstring firstPath = listCellText(control(ID_SEARCH_LIST), 0, 2) + L"\\" +
                                 listCellText(control(ID_SEARCH_LIST), 0, 1);
  clickAt(cell, /*right=*/true);
  ASSERT_NE(waitForPopupMenu(tamlo.id), nullptr);
  pressKey(VK_DOWN);
  pressKey(VK_RETURN);
  // Read once Tamlo is done with it: a reader holding the clipboard open makes its copy fail.
  waitForStatus(L"✔ 已复制文件路径到剪贴板");
  EXPECT_EQ(clipboardText(), firstPath);

  // A scan of an indexed folder is answered from the index; one of F:, left out of the
  // index, walks the disk. Both from 1 KB up.
  showPage(1);
  typeInto(ID_SCAN_DIR, L"D:\\Data");
  typeInto(ID_SCAN_MIN_SIZE, L"1");
  chooseInCombo(ID_SCAN_UNIT, -1);  // MB to KB
  clickControl(control(ID_SCAN_START));
  waitForStatus(L"扫描完成（复用索引），共 2 个文件");
  ASSERT_TRUE(waitForListCount(ID_SCAN_LIST, 2));
  EXPECT_EQ(resultPaths(ID_SCAN_LIST), (std::vector<std::wstring>{L"D:\\Data\\a.txt", L"D:\\Data\\big.bin"}));
  typeInto(ID_SCAN_DIR, L"F:\\scan");
  clickControl(control(ID_SCAN_START));
  waitForStatus(L"扫描完成，共 2 个文件");
  ASSERT_TRUE(waitForListCount(ID_SCAN_LIST, 2));
  EXPECT_EQ(resultPaths(ID_SCAN_LIST),
            (std::vector<std::wstring>{L"F:\\scan\\deep\\three.txt", L"F:\\scan\\one.txt"}));

  // Both rows marked in the 标记 column go to the to-do list, and are copied from there.
  for (int row = 0; row < 2; row++) {
    ASSERT_TRUE(listCellCentre(control(ID_SCAN_LIST), row, 0, &cell));
    clickAt(cell);
    EXPECT_TRUE(waitUntil([&] { return listCellText(control(ID_SCAN_LIST), row, 0) == L"☑"; }, 5000)) << row;
  }
  saveWindowPicture(pictureName(L"tamlo-scan"));
  clickControl(control(ID_SCAN_MARK));
  waitForStatus(L"已标记 2 个文件到待办（新增 2 个）");
  showPage(2);
  ASSERT_TRUE(waitForListCount(ID_TODO_LIST, 2));
  EXPECT_EQ(textOf(control(ID_TODO_COUNT)), L"待办文件：共 2 项");
  clickControl(control(ID_TODO_TOGGLE_ALL));
  EXPECT_TRUE(waitUntil([&] {
    return (listItemState(control(ID_TODO_LIST), 0, LVIS_STATEIMAGEMASK) >> 12) == 2 &&
           (listItemState(control(ID_TODO_LIST), 1, LVIS_STATEIMAGEMASK) >> 12) == 2;
  }, 5000)) << "both rows ticked";
  saveWindowPicture(pictureName(L"tamlo-todo"));
  clickControl(control(ID_TODO_COPY));
  ASSERT_TRUE(chooseFolderInDialog(nullptr, tamlo.id, L"F:\\copies"));
  waitForStatus(L"已复制 2 个文件到目标位置");
  const struct {
    const wchar_t* copy;
    const wchar_t* source;
  } copies[] = {{L"F:\\copies\\one.txt", L"F:\\scan\\one.txt"},
                {L"F:\\copies\\three.txt", L"F:\\scan\\deep\\three.txt"}};
  for (const auto& file : copies) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(file.copy)));
    const std::string copied = readWholeFile(file.copy);
    EXPECT_FALSE(copied.empty());
    EXPECT_EQ(copied, readWholeFile(file.source));
  }
  EXPECT_EQ(listItemCount(control(ID_TODO_LIST)), 2) << "a copy keeps the rows";

  showPage(3);
  EXPECT_EQ(textOf(control(ID_MD5_LINE)), L"本程序MD5值：" + widen(readWholeFile(L"F:\\tamlo.md5")));
  saveWindowPicture(pictureName(L"tamlo-about"));

  const TamloExit exit = closeTamlo(&tamlo);
  EXPECT_TRUE(exit.ended);
  EXPECT_EQ(exit.exitCode, 0u);
  EXPECT_LT(exit.waitedMs, SHUTDOWN_BOUND_MS);
}

TEST_F(TamloEndToEnd, UpdateCheckAgainstTheBuildsUpdateHost) {
  // The automatic check, 10 s after the first completed build, finds the current version.
  ASSERT_TRUE(waitForLabel(ID_VERSION_LINE, L"当前版本号：Ver1.3 已是最新版本", 60000));
  ASSERT_TRUE(writeFile(L"F:\\tls\\reply", "1.4\r\n<https://download.example.test/tamlo-1.4.zip>"));
  showPage(3);
  clickControl(control(ID_UPDATE_BUTTON));
  HWND dialog = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    dialog = FindWindowW(L"TamloUpdateDlgClass", nullptr);
    return dialog && IsWindowVisible(dialog);
  }, 30000)) << "version line " << testing::PrintToString(textOf(control(ID_VERSION_LINE)))
             << ", server log:\n" << readWholeFile(L"F:\\tls\\server.log");
  EXPECT_EQ(textOf(dialog), L"发现新版本");
  EXPECT_EQ(textOf(GetDlgItem(dialog, ID_UPDATE_DLG_ADDRESS)), L"https://download.example.test/tamlo-1.4.zip");
  EXPECT_EQ(textOf(control(ID_VERSION_LINE)), L"当前版本号：Ver1.3  —  发现新版本 Ver1.4");
  clickControl(GetDlgItem(dialog, ID_UPDATE_DLG_COPY));
  EXPECT_TRUE(waitForText(GetDlgItem(dialog, ID_UPDATE_DLG_COPY),
                          [](const std::wstring& caption) { return caption == L"已复制!"; }, 5000, nullptr));
  EXPECT_EQ(clipboardText(), L"https://download.example.test/tamlo-1.4.zip");
  clickControl(GetDlgItem(dialog, ID_UPDATE_DLG_CLOSE));
  EXPECT_TRUE(waitUntil([&] { return !IsWindow(dialog); }, 5000));
  // Later starts find the current version again, as the first one did.
  ASSERT_TRUE(writeFile(L"F:\\tls\\reply", "1.3"));
  const std::string log = readWholeFile(L"F:\\tls\\server.log");
  EXPECT_NE(log.find("GET /update.txt agent=Tamlo-UpdateCheck/1.0"), std::string::npos) << log;
  EXPECT_EQ(closeTamlo(&tamlo).exitCode, 0u);
}

TEST_F(TamloEndToEnd, SecondStartRaisesTheFirstWindowAndExits) {
  ShowWindow(tamlo.window, SW_MINIMIZE);
  ASSERT_TRUE(waitUntil([&] { return IsIconic(tamlo.window) != 0; }, 5000));
  TamloRun second;
  ASSERT_TRUE(launchTamlo(TAMLO_EXE, /*suspended=*/false, &second));
  EXPECT_EQ(waitForExit(second.process, 15000), 0u);
  endTamlo(&second);
  EXPECT_EQ(countTamloWindows(0), 1);
  EXPECT_TRUE(waitUntil([&] { return !IsIconic(tamlo.window); }, 5000)) << "the first window is restored";
  EXPECT_TRUE(waitUntil([&] { return GetForegroundWindow() == tamlo.window; }, 5000));
  EXPECT_EQ(closeTamlo(&tamlo).exitCode, 0u);
}

}  // namespace
