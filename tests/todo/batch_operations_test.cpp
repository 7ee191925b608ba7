// Copy, move, recycle and delete of to-do rows through the real shell operation, on the
// fixture files of D: (batch_operations_setup.sh), with the real folder dialog and
// message boxes answered from a second thread.
#include <windows.h>

#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/controls.h"
#include "app/ids.h"
#include "app/memory.h"
#include "app/shared_state.h"
#include "app/status_line.h"
#include "app/test_hooks.h"
#include "tests/support/dialog_answerer.h"
#include "tests/support/shell_session.h"
#include "tests/support/todo_fixture.h"
#include "tests/support/wide_text.h"
#include "todo/batch_operations.h"
#include "todo/chosen_files.h"
#include "todo/todo_list.h"

// Failures name the problem, not its bytes.
void PrintTo(ChosenProblem problem, std::ostream* out) {
  static const char* const names[] = {"None", "Unusable", "TooLong", "TargetTooLong", "NotAFolder",
                                      "DestinationInaccessible", "OwnFolder", "SameName", "Missing",
                                      "Inaccessible", "Changed", "NoMemory"};
  const size_t at = (size_t)problem;
  *out << (at < sizeof names / sizeof names[0] ? names[at] : "?");
}

namespace {

using Files = std::map<std::wstring, std::string>;  // path -> contents

std::string contentsOf(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<unreadable>";
  std::string contents;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got) contents.append(buffer, got);
  CloseHandle(file);
  return contents;
}

void readTree(const std::wstring& folder, Files* files) {
  WIN32_FIND_DATAW data;
  HANDLE listing = FindFirstFileW((folder + L"\\*").c_str(), &data);
  if (listing == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring path = folder + L"\\" + name;
    // A link to a folder would show that folder's files twice.
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      readTree(path, files);
    else
      (*files)[path] = contentsOf(path);
  } while (FindNextFileW(listing, &data));
  FindClose(listing);
}

// Every file of the fixture drive and of the recycle bin, with its bytes.
Files snapshot() {
  Files files;
  readTree(L"D:", &files);
  readTree(L"E:", &files);
  return files;
}

// The differences between what is on disk and what should be, one a line; empty when
// they agree byte for byte.
std::string differences(const Files& expected, const Files& actual) {
  std::string out;
  for (const auto& [path, contents] : expected) {
    auto found = actual.find(path);
    if (found == actual.end())
      out += "missing " + narrow(path) + "\n";
    else if (found->second != contents)
      out += narrow(path) + " holds \"" + found->second + "\", not \"" + contents + "\"\n";
  }
  for (const auto& [path, contents] : actual)
    if (!expected.count(path)) out += "unexpected " + narrow(path) + " \"" + contents + "\"\n";
  return out;
}

Files without(Files files, const std::function<bool(const std::wstring&)>& ignored) {
  for (auto it = files.begin(); it != files.end();) it = ignored(it->first) ? files.erase(it) : std::next(it);
  return files;
}

// before, with the files named in gone removed and those in written added or replaced.
Files changed(Files before, const std::set<std::wstring>& gone, const Files& written) {
  for (const std::wstring& path : gone) before.erase(path);
  for (const auto& [path, contents] : written) before[path] = contents;
  return before;
}

// The row with its path (of fewer than ROW_PATH_UNITS units) replaced by path, the facts
// of the file kept: the row of a file that stood at path when it was listed.
FileRow atPath(FileRow row, const std::wstring& path) {
  wmemcpy(row.path, path.c_str(), path.size() + 1);
  row.pathLength = (uint32_t)path.size();
  row.nameLength = (uint32_t)(path.size() - path.find_last_of(L'\\') - 1);
  return row;
}

std::vector<std::wstring> sources(const std::wstring& folder, const std::vector<const wchar_t*>& names) {
  std::vector<std::wstring> paths;
  for (const wchar_t* name : names) paths.push_back(L"D:\\" + folder + L"\\src\\" + name);
  return paths;
}

const wchar_t* const WAY_QUESTION =
    L"请选择删除方式：\n\n[是]   放入回收站（可恢复）\n[否]   永久删除（不可恢复）\n[取消] 放弃删除";
const wchar_t* const LAST_QUESTION = L"永久删除后文件将无法恢复！\n\n确定要继续吗？";
const std::vector<int> YES_NO = {IDYES, IDNO};

void expectMessageBox(const SeenDialog& seen, const wchar_t* caption, const wchar_t* text,
                      const std::vector<int>& buttons) {
  EXPECT_FALSE(seen.folderDialog);
  EXPECT_TRUE(seen.scripted) << "a box beyond those expected: " << narrow(seen.text);
  EXPECT_EQ(seen.caption, caption);
  EXPECT_EQ(seen.text, text);
  EXPECT_EQ(seen.buttons, buttons);
}

void expectFolderDialog(const SeenDialog& seen, const wchar_t* title) {
  EXPECT_TRUE(seen.folderDialog);
  EXPECT_NE(seen.text.find(title), std::wstring::npos) << narrow(seen.text);
}

// The answers that bring a copy or a move into folder to its shell operation: the folder,
// and for a move Yes to its question.
std::vector<Answer> intoFolder(int command, const std::wstring& folder, std::function<void()> beforeOk = nullptr) {
  std::vector<Answer> answers = {chooseFolder(folder, std::move(beforeOk))};
  if (command == ID_TODO_MOVE) answers.push_back(press(IDYES));
  return answers;
}

std::vector<Answer> then(std::vector<Answer> answers, Answer next) {
  answers.push_back(std::move(next));
  return answers;
}

const char* commandName(int command) {
  return command == ID_TODO_COPY ? "copy" : command == ID_TODO_MOVE ? "move" : "delete";
}

// What the last operation handed to the shell.
struct ShellCall {
  UINT function = 0;
  FILEOP_FLAGS flags = 0;
  std::wstring sources;  // the NUL-separated list, its final NUL left out
};
ShellCall lastShellCall;

void noteShellCall(const SHFILEOPSTRUCTW& operation) {
  lastShellCall.function = operation.wFunc;
  lastShellCall.flags = operation.fFlags;
  const wchar_t* end = operation.pFrom;
  while (end[0] || end[1]) end++;
  lastShellCall.sources.assign(operation.pFrom, end + 1);
}

// Every operation leaves connected files ("page_files" beside "page.htm") alone and shows
// no question or error of its own; the recycle-bin delete warns before destroying a file
// the bin cannot take.
constexpr FILEOP_FLAGS QUIET = FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI | FOF_NO_CONNECTED_ELEMENTS;

void expectShellCall(UINT function, FILEOP_FLAGS flags, const std::vector<std::wstring>& paths) {
  std::wstring list;
  for (const std::wstring& path : paths) list += path + L'\0';
  EXPECT_EQ(lastShellCall.function, function);
  EXPECT_EQ(lastShellCall.flags, flags) << std::hex << "flags 0x" << lastShellCall.flags << ", not 0x" << flags;
  EXPECT_EQ(lastShellCall.sources, list);
}

// The file changed in place: another size, or another last-write time.
void rewrite(const std::wstring& path, const char* contents) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, contents, (DWORD)strlen(contents), &written, nullptr));
  CloseHandle(file);
}

void touchOneHourLater(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA facts{};
  ASSERT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &facts));
  ULARGE_INTEGER time{};
  time.LowPart = facts.ftLastWriteTime.dwLowDateTime;
  time.HighPart = facts.ftLastWriteTime.dwHighDateTime;
  time.QuadPart += 36000000000ull;
  FILETIME later{time.LowPart, time.HighPart};
  HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &later));
  CloseHandle(file);
}

// A folder with a file in it where the file was.
void replaceByFolder(const std::wstring& path) {
  ASSERT_TRUE(DeleteFileW(path.c_str()));
  ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
  HANDLE inside = CreateFileW((path + L"\\inside.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(inside, INVALID_HANDLE_VALUE);
  CloseHandle(inside);
}

class BatchOperations : public TodoPageTest {
 protected:
  void SetUp() override {
    TodoPageTest::SetUp();
    lastShellCall = ShellCall{};
    testHooks.shellOperationStarting = noteShellCall;
  }

  // Clicks a to-do button with the given answers; the command frees what it allocated.
  std::vector<SeenDialog> run(int id, std::vector<Answer> script) {
    waitForDriveInfoPass();
    const long live = memLiveBlocks();
    std::vector<SeenDialog> seen = click(id, std::move(script));
    waitForDriveInfoPass();
    EXPECT_EQ(memLiveBlocks(), live) << "the command keeps no block";
    return seen;
  }

  // Lists the sources in the to-do list, ticks those at ticked and selects those at
  // selected.
  void prepare(const std::vector<std::wstring>& paths, const std::vector<int>& ticked,
               const std::vector<int>& selected) {
    markIntoTodo(paths);
    ASSERT_EQ(todoPaths(), paths);
    for (int item : ticked) setTick(item, true);
    for (int item : selected) setSelected(item, true);
    setStatus(L"before");
  }
};

TEST_F(BatchOperations, CopyReplacesAFileOfTheSameNameAndKeepsTheRowsTheirTicksAndSelection) {
  const auto paths = sources(L"copy", {L"a.txt", L"b.txt", L"c.txt"});
  prepare(paths, /*ticked=*/{0, 1}, /*selected=*/{2});
  const Files before = snapshot();

  const auto seen = run(ID_TODO_COPY, {chooseFolder(L"D:\\copy\\dest")});

  ASSERT_EQ(seen.size(), 1u);
  expectFolderDialog(seen[0], L"请选择复制到的目标文件夹");
  EXPECT_EQ(differences(changed(before, {}, {{L"D:\\copy\\dest\\a.txt", "alpha"}, {L"D:\\copy\\dest\\b.txt", "bravo"}}),
                        snapshot()),
            "")
      << "ticks win over the selection: c.txt stays where it is";
  EXPECT_STREQ(statusText, L"已复制 2 个文件到目标位置");
  expectShellCall(FO_COPY, QUIET, {paths[0], paths[1]});
  EXPECT_EQ(todoPaths(), paths);
  EXPECT_EQ(stateImages(), (std::vector<UINT>{2, 2, 1}));
  EXPECT_EQ(selectedItems(), std::vector<int>{2});
}

// Wine 8 refuses to move more than one file into a folder in one operation (it returns
// ERROR_CANCELLED before touching any), so the move here takes one row; the removal of
// several rows is shown by the deletes. The destination holds a b.txt of its own, which the
// moved one replaces.
TEST_F(BatchOperations, MoveOfTheSelectedRowRemovesExactlyItAndTheRestKeepTheirOrder) {
  const auto paths = sources(L"move", {L"a.txt", L"b.txt", L"c.txt", L"d.txt"});
  prepare(paths, /*ticked=*/{}, /*selected=*/{1});
  const Files before = snapshot();

  const auto seen = run(ID_TODO_MOVE, {chooseFolder(L"D:\\move\\dest"), press(IDYES)});

  ASSERT_EQ(seen.size(), 2u);
  expectFolderDialog(seen[0], L"请选择移动到的目标文件夹");
  expectMessageBox(seen[1], L"确认移动", L"确定要将以下 1 个文件移动到 D:\\move\\dest 吗？\n\nD:\\move\\src\\b.txt", YES_NO);
  EXPECT_EQ(differences(changed(before, {paths[1]}, {{L"D:\\move\\dest\\b.txt", "bravo"}}), snapshot()), "");
  EXPECT_STREQ(statusText, L"已移动 1 个文件到目标位置");
  expectShellCall(FO_MOVE, QUIET, {paths[1]});
  EXPECT_EQ(todoPaths(), (std::vector<std::wstring>{paths[0], paths[2], paths[3]}));
  EXPECT_EQ(viewNames(), (std::vector<std::wstring>{L"a.txt", L"c.txt", L"d.txt"}));
  EXPECT_EQ(windowText(shell->control(ID_TODO_COUNT)), L"待办文件：共 3 项");
  EXPECT_EQ(stateImages(), (std::vector<UINT>{1, 1, 1}));
  EXPECT_TRUE(selectedItems().empty());
}

// Wine's shell reports the move of a lone vanished file as done, which took its row out of
// the list; the deletes it reports as failed. Then a status text named no file.
TEST_F(BatchOperations, AnOperationOverAVanishedFileIsRefusedNamingItAndKeepsEveryRow) {
  struct Row {
    const char* name;
    const wchar_t* folder;
    int command;
    std::vector<int> ticked;
    std::vector<Answer> answers;
  } const rows[] = {
      {"copy", L"vanish-copy", ID_TODO_COPY, {0, 1}, {chooseFolder(L"D:\\vanish-copy\\dest"), press(IDOK)}},
      {"move", L"vanish-move", ID_TODO_MOVE, {1}, {chooseFolder(L"D:\\vanish-move\\dest"), press(IDYES), press(IDOK)}},
      {"recycle", L"vanish-recycle", ID_TODO_DELETE, {0, 1, 2}, {press(IDYES), press(IDYES), press(IDOK)}},
      {"permanent delete", L"vanish-permanent", ID_TODO_DELETE, {0, 1, 2},
       {press(IDYES), press(IDNO), press(IDYES), press(IDOK)}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    clearTodoRows();
    const auto paths = sources(row.folder, {L"a.txt", L"b.txt", L"c.txt"});
    prepare(paths, row.ticked, /*selected=*/{});
    const std::vector<UINT> ticks = stateImages();
    ASSERT_TRUE(DeleteFileW(paths[1].c_str()));
    const Files before = snapshot();

    const auto seen = run(row.command, row.answers);

    ASSERT_EQ(seen.size(), row.answers.size());
    expectMessageBox(seen.back(), L"提示", (L"“" + paths[1] + L"”\n\n此文件已不存在，未执行任何操作。").c_str(), {IDOK});
    EXPECT_STREQ(statusText, L"before");
    EXPECT_EQ(todoPaths(), paths);
    EXPECT_EQ(stateImages(), ticks) << "the list is untouched";
    EXPECT_EQ(differences(before, snapshot()), "") << "nothing is done once a file is missing";
  }
}

TEST_F(BatchOperations, ADeleteDeclinedAtAnyQuestionChangesNothing) {
  struct Row {
    const char* name;
    std::vector<Answer> answers;
  } const rows[] = {
      {"No to the question", {press(IDNO)}},
      {"Cancel as the way", {press(IDYES), press(IDCANCEL)}},
      {"No to the permanent delete", {press(IDYES), press(IDNO), press(IDNO)}},
      {"Enter at the permanent delete", {press(IDYES), press(IDNO), pressDefault()}},
  };
  const auto paths = sources(L"declined", {L"a.txt", L"b.txt", L"c.txt"});
  prepare(paths, /*ticked=*/{0, 2}, /*selected=*/{1});
  const Files before = snapshot();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto seen = run(ID_TODO_DELETE, row.answers);

    ASSERT_EQ(seen.size(), row.answers.size());
    expectMessageBox(seen[0], L"确认删除",
                     L"确定要删除选中的 2 个文件吗？\n\nD:\\declined\\src\\a.txt\nD:\\declined\\src\\c.txt", YES_NO);
    if (seen.size() > 1) expectMessageBox(seen[1], L"删除方式", WAY_QUESTION, {IDCANCEL, IDYES, IDNO});
    if (seen.size() > 2) {
      expectMessageBox(seen[2], L"二次确认", LAST_QUESTION, YES_NO);
      EXPECT_EQ(seen[2].defaultButton, IDNO);
    }
    EXPECT_EQ(differences(before, snapshot()), "");
    EXPECT_EQ(todoPaths(), paths);
    EXPECT_EQ(stateImages(), (std::vector<UINT>{2, 1, 2}));
    EXPECT_EQ(selectedItems(), std::vector<int>{1});
    EXPECT_STREQ(statusText, L"before");
  }
}

TEST_F(BatchOperations, RecycleMovesExactlyTheChosenFilesIntoTheTrash) {
  const auto paths = sources(L"recycle", {L"a.txt", L"b.txt", L"c.txt", L"d.txt"});
  prepare(paths, /*ticked=*/{0, 2}, /*selected=*/{1});
  const Files before = snapshot();

  const auto seen = run(ID_TODO_DELETE, {press(IDYES), press(IDYES)});

  ASSERT_EQ(seen.size(), 2u);
  expectMessageBox(seen[0], L"确认删除",
                   L"确定要删除选中的 2 个文件吗？\n\nD:\\recycle\\src\\a.txt\nD:\\recycle\\src\\c.txt", YES_NO);
  expectMessageBox(seen[1], L"删除方式", WAY_QUESTION, {IDCANCEL, IDYES, IDNO});
  // What the bin holds from earlier cases, and its records of where files came from,
  // are its own business: only what it gained is looked at.
  auto inBin = [](const std::wstring& path) { return path.rfind(L"E:", 0) == 0; };
  const Files after = snapshot();
  EXPECT_EQ(differences(changed(without(before, inBin), {paths[0], paths[2]}, {}), without(after, inBin)), "");
  std::map<std::string, std::wstring> binned;  // contents -> name in the bin
  for (const auto& [path, contents] : after)
    if (path.rfind(L"E:\\Trash\\files\\", 0) == 0 && !before.count(path)) binned[contents] = path.substr(15);
  ASSERT_EQ(binned.size(), 2u);
  // The bin adds a suffix to a name it holds already.
  EXPECT_EQ(binned["alpha"].substr(0, 5), L"a.txt");
  EXPECT_EQ(binned["charlie"].substr(0, 5), L"c.txt");
  EXPECT_STREQ(statusText, L"已删除 2 个文件（回收站收下的可从中恢复）");
  expectShellCall(FO_DELETE, QUIET | FOF_ALLOWUNDO | FOF_WANTNUKEWARNING, {paths[0], paths[2]});
  EXPECT_EQ(todoPaths(), (std::vector<std::wstring>{paths[1], paths[3]}));
  EXPECT_EQ(stateImages(), (std::vector<UINT>{1, 1}));
  EXPECT_TRUE(selectedItems().empty());
}

TEST_F(BatchOperations, PermanentDeleteRemovesExactlyTheChosenFilesAfterTheSecondQuestion) {
  const auto paths = sources(L"permanent", {L"a.txt", L"b.txt", L"c.txt", L"d.txt"});
  prepare(paths, /*ticked=*/{}, /*selected=*/{3});
  const Files before = snapshot();

  const auto seen = run(ID_TODO_DELETE, {press(IDYES), press(IDNO), press(IDYES)});

  ASSERT_EQ(seen.size(), 3u);
  expectMessageBox(seen[0], L"确认删除", L"确定要删除选中的 1 个文件吗？\n\nD:\\permanent\\src\\d.txt", YES_NO);
  expectMessageBox(seen[2], L"二次确认", LAST_QUESTION, YES_NO);
  EXPECT_EQ(differences(changed(before, {paths[3]}, {}), snapshot()), "") << "nothing went to the trash either";
  EXPECT_STREQ(statusText, L"已永久删除 1 个文件");
  expectShellCall(FO_DELETE, QUIET, {paths[3]});
  EXPECT_EQ(todoPaths(), (std::vector<std::wstring>{paths[0], paths[1], paths[2]}));
}

TEST_F(BatchOperations, ACancelledFolderDialogChangesNothing) {
  struct Row {
    const char* name;
    const wchar_t* folder;
    int command;
    const wchar_t* title;
  } const rows[] = {
      {"copy", L"cancel-copy", ID_TODO_COPY, L"请选择复制到的目标文件夹"},
      {"move", L"cancel-move", ID_TODO_MOVE, L"请选择移动到的目标文件夹"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    clearTodoRows();
    const auto paths = sources(row.folder, {L"a.txt", L"b.txt"});
    prepare(paths, /*ticked=*/{1}, /*selected=*/{0});
    const Files before = snapshot();

    const auto seen = run(row.command, {cancelFolder()});

    ASSERT_EQ(seen.size(), 1u);
    expectFolderDialog(seen[0], row.title);
    EXPECT_EQ(differences(before, snapshot()), "");
    EXPECT_STREQ(statusText, L"before");
    EXPECT_EQ(todoPaths(), paths);
    EXPECT_EQ(stateImages(), (std::vector<UINT>{1, 2}));
    EXPECT_EQ(selectedItems(), std::vector<int>{0});
  }
}

TEST_F(BatchOperations, NothingTickedOrSelectedIsSaidInABoxAndNothingElseHappens) {
  struct Row {
    const char* name;
    int command;
    const wchar_t* text;
  } const rows[] = {
      {"copy", ID_TODO_COPY, L"请先勾选或选中要操作的文件。"},
      {"move", ID_TODO_MOVE, L"请先勾选或选中要操作的文件。"},
      {"delete", ID_TODO_DELETE, L"请先勾选或选中要删除的文件。"},
  };
  const Files before = snapshot();
  for (bool listed : {false, true}) {
    if (listed) prepare(sources(L"declined", {L"a.txt"}), /*ticked=*/{}, /*selected=*/{});
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.name) + (listed ? ", one row neither ticked nor selected" : ", empty list"));
      setStatus(L"before");
      const auto seen = run(row.command, {press(IDOK)});
      ASSERT_EQ(seen.size(), 1u);
      expectMessageBox(seen[0], L"提示", row.text, {IDOK});
      EXPECT_STREQ(statusText, L"before");
      EXPECT_EQ(todoCount, listed ? 1u : 0u);
    }
  }
  EXPECT_EQ(differences(before, snapshot()), "");
}


std::wstring changedText(const std::wstring& path) {
  return L"“" + path + L"”\n\n此文件自列出后已改变（已不是列表中的那个文件），未执行任何操作。\n请重新扫描或重建索引后再操作。";
}

// The answers that bring each command to its shell operation.
struct Way {
  const char* name;
  const wchar_t* folder;  // the case's fixture folder
  int command;
  std::vector<Answer> answers;
  bool copy;
};
std::vector<Way> everyWay() {
  return {
      {"copy", L"changed-copy", ID_TODO_COPY, {chooseFolder(L"D:\\changed-copy\\dest")}, true},
      {"move", L"changed-move", ID_TODO_MOVE, intoFolder(ID_TODO_MOVE, L"D:\\changed-move\\dest"), false},
      {"recycle", L"changed-recycle", ID_TODO_DELETE, {press(IDYES), press(IDYES)}, false},
      {"permanent delete", L"changed-permanent", ID_TODO_DELETE, {press(IDYES), press(IDNO), press(IDYES)}, false},
  };
}

// A to-do row named a file that had become a folder meanwhile, and the delete took the
// folder whole into the recycle bin and reported one file recycled.
TEST_F(BatchOperations, AFileThatIsNoLongerTheListedOneIsRefusedAndNothingIsDone) {
  struct Change {
    const char* name;
    const wchar_t* file;
    std::function<void(const std::wstring&)> make;
    bool copyGoesAhead;  // a copy takes what the file holds now
  } const changes[] = {
      {"a folder at the path", L"b.txt", replaceByFolder, false},
      {"a link to a folder at the path", L"linked.txt", [](const std::wstring&) {}, false},
      {"another size", L"c.txt", [](const std::wstring& path) { rewrite(path, "charlie, longer now"); }, true},
      {"another last-write time", L"d.txt", touchOneHourLater, true},
  };
  for (const Way& way : everyWay()) {
    for (const Change& change : changes) {
      SCOPED_TRACE(std::string(way.name) + ", " + change.name);
      clearTodoRows();
      const std::wstring folder = L"D:\\" + std::wstring(way.folder) + L"\\src\\";
      const std::wstring path = folder + change.file;
      // The link's row describes the file that stood there when it was listed.
      const FileRow listed = atPath(rowOf(folder + L"a.txt"), path);
      setScanRows({rowOf(folder + L"a.txt"), GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT ? listed : rowOf(path)},
                  {0, 1});
      click(ID_SCAN_MARK);
      setTick(0, true);
      setTick(1, true);
      setStatus(L"before");
      change.make(path);
      const Files before = snapshot();
      lastShellCall = ShellCall{};

      std::vector<Answer> answers = way.answers;
      if (way.copy && change.copyGoesAhead) {
        const auto seen = run(way.command, answers);
        EXPECT_EQ(seen.size(), answers.size());
        EXPECT_EQ(differences(changed(before, {}, {{L"D:\\" + std::wstring(way.folder) + L"\\dest\\a.txt", "alpha"},
                                                   {L"D:\\" + std::wstring(way.folder) + L"\\dest\\" + change.file,
                                                    contentsOf(path)}}),
                              snapshot()),
                  "");
        EXPECT_STREQ(statusText, L"已复制 2 个文件到目标位置");
        continue;
      }
      answers.push_back(press(IDOK));
      const auto seen = run(way.command, answers);
      ASSERT_EQ(seen.size(), answers.size());
      expectMessageBox(seen.back(), L"提示", changedText(path).c_str(), {IDOK});
      EXPECT_EQ(differences(before, snapshot()), "") << "nothing is done";
      EXPECT_EQ(todoCount, 2u) << "the rows stay";
      EXPECT_EQ(stateImages(), (std::vector<UINT>{2, 2}));
      EXPECT_STREQ(statusText, L"before");
      EXPECT_EQ(lastShellCall.function, 0u) << "the shell was not called";
    }
  }
}

// Two chosen files of one name moved into one folder: the second replaced the first, which
// was then lost for good.
TEST_F(BatchOperations, TwoChosenFilesOfOneNameAreNeitherCopiedNorMovedIntoOneFolder) {
  const std::vector<std::wstring> paths = {L"D:\\same\\one\\x.txt", L"D:\\same\\two\\y.txt", L"D:\\same\\two\\X.TXT"};
  for (int command : {ID_TODO_COPY, ID_TODO_MOVE}) {
    SCOPED_TRACE(commandName(command));
    clearTodoRows();
    prepare(paths, /*ticked=*/{0, 1, 2}, /*selected=*/{});
    const Files before = snapshot();
    const auto answers = then(intoFolder(command, L"D:\\same\\dest"), press(IDOK));
    const auto seen = run(command, answers);
    ASSERT_EQ(seen.size(), answers.size());
    expectMessageBox(seen.back(), L"提示", L"选中的文件中有多个名为“x.txt”的文件，放入同一文件夹会相互覆盖，未执行任何操作。",
                     {IDOK});
    EXPECT_EQ(differences(before, snapshot()), "");
    EXPECT_EQ(todoPaths(), paths);
    EXPECT_EQ(stateImages(), (std::vector<UINT>{2, 2, 2}));
  }
}

// A path Windows reads as another file or as a pattern: "a.txt." and "a.txt " name a.txt,
// "*.txt" every text file, a relative path whatever lies below the current folder.
TEST_F(BatchOperations, APathThatDoesNotNameExactlyItsFileIsRefused) {
  const std::wstring actual = L"D:\\unusable\\src\\a.txt";
  const std::vector<std::wstring> unusable = {
      L"D:\\unusable\\src\\a.txt.", L"D:\\unusable\\src\\a.txt ", L"D:\\unusable\\src\\*.txt",
      L"D:\\unusable\\src\\a.tx?",  L"D:\\unusable\\.\\src\\a.txt", L"D:\\unusable\\dest\\..\\src\\a.txt",
      L"unusable\\src\\a.txt",      L"\\unusable\\src\\a.txt",  L"D:unusable\\src\\a.txt",
      L"\\\\\\unusable\\a.txt",
      // Names of devices, in any folder, alone or before an extension; and a file's stream.
      L"D:\\unusable\\src\\CON", L"D:\\unusable\\src\\nul", L"D:\\unusable\\src\\AUX.txt",
      L"D:\\unusable\\src\\COM1", L"D:\\unusable\\src\\prn .txt", L"D:\\unusable\\LPT9\\a.txt",
      L"D:\\unusable\\src\\com\u00B2.log", L"D:\\unusable\\src\\CONOUT$", L"D:\\unusable\\src\\a.txt:secret",
  };
  for (const std::wstring& path : unusable) {
    SCOPED_TRACE(narrow(path));
    clearTodoRows();
    setScanRows({atPath(rowOf(actual), path)}, {0});
    click(ID_SCAN_MARK);
    ASSERT_EQ(todoCount, 1u);
    setTick(0, true);
    setStatus(L"before");
    const Files before = snapshot();
    const auto seen = run(ID_TODO_DELETE, {press(IDYES), press(IDNO), press(IDYES), press(IDOK)});
    ASSERT_EQ(seen.size(), 4u);
    expectMessageBox(seen[3], L"提示",
                     (L"“" + path +
                      L"”\n\n无法按所列路径操作此文件（路径不完整，或含通配符 * ? 或冒号，或名称以点或空格结尾，"
                      L"或是 CON、NUL、COM1 等设备名），未执行任何操作。")
                         .c_str(),
                     {IDOK});
    EXPECT_EQ(differences(before, snapshot()), "");
    EXPECT_EQ(todoCount, 1u);
    EXPECT_STREQ(statusText, L"before");
  }
}

// After a delete the shell finished, a removal of the rows that could not allocate its
// bookkeeping left them in the list while the status line said they were deleted.
TEST_F(BatchOperations, RowsThatCannotLeaveTheListAfterADeleteAreSaidToStay) {
  const auto paths = sources(L"no-memory", {L"a.txt", L"b.txt"});
  prepare(paths, /*ticked=*/{0}, /*selected=*/{});
  const Files before = snapshot();
  // The removal's one byte per row is the only block of that size the command takes.
  memFailSize(todoCount);
  const auto seen = run(ID_TODO_DELETE, {press(IDYES), press(IDNO), press(IDYES)});
  memClearFailures();
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_EQ(differences(changed(before, {paths[0]}, {}), snapshot()), "") << "the shell deleted the file";
  EXPECT_STREQ(statusText, L"已永久删除 1 个文件，但内存不足，它们仍留在待办列表中");
  EXPECT_EQ(todoPaths(), paths);
}

// Names that only look like devices name files of their own.
TEST(UsablePaths, NamesNearADevicesNameAreFiles) {
  for (const wchar_t* path : {L"D:\\CONSOLE.txt", L"D:\\COM10", L"D:\\LPT0.txt", L"D:\\a\\NULL", L"D:\\con-x.txt",
                              L"D:\\AUXI\\a.txt", L"D:\\x.con", L"\\\\server\\share\\com.txt"}) {
    SCOPED_TRACE(narrow(path));
    EXPECT_TRUE(isUsablePath(path, (uint32_t)wcslen(path)));
  }
}

// Windows reads these as devices in any folder, alone or before an extension.
TEST(UsablePaths, DeviceNamesAreNoFiles) {
  for (const wchar_t* path :
       {L"D:\\CON", L"D:\\prn.txt", L"D:\\Aux", L"D:\\NUL.tar.gz", L"D:\\CONIN$", L"D:\\conin$.txt", L"D:\\CONOUT$",
        L"D:\\COM1", L"D:\\COM9", L"D:\\com9.log", L"D:\\COM\u00B9", L"D:\\com\u00B2.txt", L"D:\\COM\u00B3",
        L"D:\\LPT1", L"D:\\lpt9", L"D:\\LPT\u00B9.txt", L"D:\\LPT\u00B3", L"D:\\a\\COM9\\b.txt", L"D:\\nul .txt",
        L"\\\\server\\share\\CONIN$"}) {
    SCOPED_TRACE(narrow(path));
    EXPECT_FALSE(isUsablePath(path, (uint32_t)wcslen(path)));
  }
}

// While the shell's progress window was up the main window stayed enabled: 移除, 清空列表,
// 标记到待办 or another batch ran meanwhile, and the batch then removed whatever rows held
// its numbers by then.
// The status line as each shell operation began, once the other commands had been pressed.
std::vector<std::wstring> statusDuringBatch;
void pressEveryOtherCommand(const SHFILEOPSTRUCTW& operation) {
  noteShellCall(operation);
  for (int id : {ID_SEARCH_MARK, ID_SCAN_MARK, ID_TODO_REMOVE, ID_TODO_EMPTY, ID_TODO_TOGGLE_ALL, ID_TODO_COPY,
                 ID_TODO_MOVE, ID_TODO_DELETE})
    pressButton(id);
  statusDuringBatch.push_back(statusText);
}

TEST_F(BatchOperations, WhileABatchRunsNoOtherToDoCommandOrMarkButtonDoesAnything) {
  const auto paths = sources(L"reenter", {L"a.txt", L"b.txt", L"c.txt"});
  prepare(paths, /*ticked=*/{0, 1}, /*selected=*/{2});
  // A marked scan row that a mark would add, and an unticked item that 全选 would tick.
  setScanRows({rowOf(L"D:\\reenter\\src\\d.txt")}, {0});
  const Files before = snapshot();
  statusDuringBatch.clear();
  testHooks.shellOperationStarting = pressEveryOtherCommand;

  const auto seen = run(ID_TODO_COPY, {chooseFolder(L"D:\\reenter\\dest")});

  EXPECT_EQ(seen.size(), 1u) << "no command opened a dialog of its own";
  EXPECT_EQ(statusDuringBatch, std::vector<std::wstring>{L"before"}) << "nor said anything";
  EXPECT_EQ(differences(changed(before, {}, {{L"D:\\reenter\\dest\\a.txt", "alpha"}, {L"D:\\reenter\\dest\\b.txt", "bravo"}}),
                        snapshot()),
            "");
  EXPECT_STREQ(statusText, L"已复制 2 个文件到目标位置");
  EXPECT_EQ(todoPaths(), paths);
  EXPECT_EQ(stateImages(), (std::vector<UINT>{2, 2, 1}));
  EXPECT_EQ(selectedItems(), std::vector<int>{2});

  // Afterwards the commands work again.
  click(ID_SCAN_MARK);
  EXPECT_EQ(todoCount, 4u);
}

// A destination that had become a file was replaced by the copied file; the files' own
// folder was taken as a success, and the move then dropped the row as moved. Reached by a
// link, or as a drive of its own, it passed a comparison of names, and a copy reported the
// file copied onto itself.
TEST_F(BatchOperations, ADestinationThatIsNoFolderOrTheFilesOwnFolderIsRefused) {
  struct Row {
    const char* name;
    int command;
    std::wstring file;
    std::wstring destination;
    bool becomesFile;  // else the destination is the file's own folder
  } const rows[] = {
      {"copy into a folder become a file", ID_TODO_COPY, L"D:\\became-file-copy\\src\\b.txt",
       L"D:\\became-file-copy\\dest", true},
      {"move into a folder become a file", ID_TODO_MOVE, L"D:\\became-file-move\\src\\b.txt",
       L"D:\\became-file-move\\dest", true},
      {"copy into the file's own folder", ID_TODO_COPY, L"D:\\own-copy\\src\\b.txt", L"D:\\own-copy\\src", false},
      {"move into the file's own folder", ID_TODO_MOVE, L"D:\\own-move\\src\\b.txt", L"D:\\own-move\\src", false},
      {"copy of a file at the root into that root", ID_TODO_COPY, L"D:\\root.txt", L"D:\\", false},
      {"copy into a link to the file's own folder", ID_TODO_COPY, L"D:\\own-id\\sourcefolder\\b.txt",
       L"D:\\own-id\\link", false},
      {"move into a link to the file's own folder", ID_TODO_MOVE, L"D:\\own-id\\sourcefolder\\b.txt",
       L"D:\\own-id\\link", false},
      {"copy into the drive that is the file's own folder", ID_TODO_COPY, L"D:\\own-id\\sourcefolder\\b.txt", L"F:\\",
       false},
      {"move into the drive that is the file's own folder", ID_TODO_MOVE, L"D:\\own-id\\sourcefolder\\b.txt", L"F:\\",
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    clearTodoRows();
    prepare({row.file}, /*ticked=*/{0}, /*selected=*/{});
    const std::string contents = contentsOf(row.file);
    auto becomeFile = [&] {
      Files inside;
      readTree(row.destination, &inside);
      for (const auto& [path, bytes] : inside) DeleteFileW(path.c_str());
      RemoveDirectoryW(row.destination.c_str());
      HANDLE file = CreateFileW(row.destination.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
      DWORD written = 0;
      WriteFile(file, "a file now", 10, &written, nullptr);
      CloseHandle(file);
    };
    const Files before = row.becomesFile ? Files{} : snapshot();
    lastShellCall = ShellCall{};

    const auto answers =
        then(intoFolder(row.command, row.destination, row.becomesFile ? std::function<void()>(becomeFile) : nullptr),
             press(IDOK));
    const auto seen = run(row.command, answers);

    ASSERT_EQ(seen.size(), answers.size());
    const std::wstring name = row.file.substr(row.file.find_last_of(L'\\') + 1);
    const std::wstring text = row.becomesFile
                                  ? L"“" + row.destination + L"”\n\n目标不是一个现有的文件夹，未执行任何操作。"
                                  : L"“" + row.destination + L"”\n\n目标文件夹就是“" + name + L"”所在的文件夹，未执行任何操作。";
    expectMessageBox(seen.back(), L"提示", text.c_str(), {IDOK});
    if (row.becomesFile)
      EXPECT_EQ(contentsOf(row.destination), "a file now") << "the file that took the folder's place stays";
    else
      EXPECT_EQ(differences(before, snapshot()), "");
    EXPECT_EQ(contentsOf(row.file), contents);
    EXPECT_EQ(lastShellCall.function, 0u) << "the shell was not called";
    EXPECT_EQ(todoPaths(), std::vector<std::wstring>{row.file});
    EXPECT_STREQ(statusText, L"before");
  }
}

// A folder reached by another spelling than its name passed for another folder.
TEST_F(BatchOperations, EveryWayToTheFilesOwnFolderIsKnownForItAndOtherFoldersPass) {
  const std::wstring file = L"D:\\own-id\\sourcefolder\\b.txt";
  wchar_t shortName[MAX_PATH] = L"";
  ASSERT_NE(GetShortPathNameW(L"D:\\own-id\\sourcefolder", shortName, MAX_PATH), 0u);
  ASSERT_STRNE(shortName, L"D:\\own-id\\sourcefolder") << "the folder has a short name of its own";
  struct Row {
    const char* name;
    std::wstring destination;
    ChosenProblem problem;
  } const rows[] = {
      {"its name", L"D:\\own-id\\sourcefolder", ChosenProblem::OwnFolder},
      {"its name in other letter case", L"d:\\OWN-ID\\SourceFolder", ChosenProblem::OwnFolder},
      {"its name with a trailing separator", L"D:\\own-id\\sourcefolder\\", ChosenProblem::OwnFolder},
      {"a link to it", L"D:\\own-id\\link", ChosenProblem::OwnFolder},
      {"the drive that it is", L"F:\\", ChosenProblem::OwnFolder},
      {"its name with the \\\\?\\ prefix", L"\\\\?\\D:\\own-id\\sourcefolder", ChosenProblem::OwnFolder},
      {"a path through its parent", L"D:\\own-id\\dest\\..\\sourcefolder", ChosenProblem::OwnFolder},
      {"its short name", shortName, ChosenProblem::OwnFolder},
      {"another folder beside it", L"D:\\own-id\\dest", ChosenProblem::None},
      {"its parent", L"D:\\own-id", ChosenProblem::None},
  };
  prepare({file}, /*ticked=*/{0}, /*selected=*/{});
  const uint64_t numbers[] = {0};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + ": " + narrow(row.destination));
    for (ChosenUse use : {ChosenUse::Copy, ChosenUse::Move}) {
      const ChosenCheck check = checkChosenRows(numbers, 1, use, row.destination.c_str());
      EXPECT_EQ(check.problem, row.problem) << (use == ChosenUse::Copy ? "copy" : "move");
    }
  }
}

// The cheap comparison of names, which comes before the folders' identities are read: a
// root destination keeps its separator and a row's folder has none, and Windows folds
// letter case in names.
TEST(OwnFolderNames, TheDestinationNamesTheFilesFolderWhateverItsCaseAndTrailingSeparator) {
  struct Row {
    const char* name;
    const wchar_t* destination;
    const wchar_t* file;
    bool own;
  } const rows[] = {
      {"the root, for a file at the root", L"D:\\", L"D:\\root.txt", true},
      {"the root with a forward slash", L"D:/", L"D:\\root.txt", true},
      {"a folder with a trailing separator", L"D:\\own\\", L"D:\\own\\b.txt", true},
      {"a folder in other ASCII case", L"d:\\OWN", L"D:\\own\\b.txt", true},
      {"a folder in other case beyond ASCII", L"D:\\\u00C4", L"D:\\\u00E4\\b.txt", true},
      {"the root, for a file in a folder", L"D:\\", L"D:\\own\\b.txt", false},
      {"a folder of the file's folder", L"D:\\own\\sub", L"D:\\own\\b.txt", false},
      {"a shorter name", L"D:\\ow", L"D:\\own\\b.txt", false},
      {"a longer name", L"D:\\own2", L"D:\\own\\b.txt", false},
      {"the parent", L"D:\\own", L"D:\\own\\sub\\b.txt", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(namesOwnFolder(row.destination, atPath(FileRow{}, row.file)), row.own);
  }
}

// A path of exactly the shell's 259 units was refused as too long, or one of 260 passed
// and the shell failed half way; for the file's own path and for its path in the
// destination, whose trailing separator does not count.
TEST_F(BatchOperations, PathsOfTheShellsLimitPassAndOneUnitLongerAreRefused) {
  const std::wstring deep = L"D:\\limits\\" + std::wstring(150, L'p') + L"\\";
  const std::wstring source = L"D:\\limits\\src\\";
  const std::wstring into = L"D:\\limits\\" + std::wstring(150, L't');
  const std::wstring name98 = std::wstring(94, L'q') + L".txt", name99 = std::wstring(95, L'q') + L".txt";
  ASSERT_EQ((deep + name98).size(), 259u);
  ASSERT_EQ((into + L"\\" + name98).size(), 259u);
  struct Row {
    const char* name;
    std::wstring path;
    ChosenUse use;
    std::wstring destination;
    ChosenProblem problem;
  } const rows[] = {
      {"a delete of a path of 259 units", deep + name98, ChosenUse::Delete, L"", ChosenProblem::None},
      {"a delete of a path of 260 units", deep + name99, ChosenUse::Delete, L"", ChosenProblem::TooLong},
      {"a copy of a path of 259 units", deep + name98, ChosenUse::Copy, L"D:\\limits\\src", ChosenProblem::None},
      {"a copy of a path of 260 units", deep + name99, ChosenUse::Copy, L"D:\\limits\\src", ChosenProblem::TooLong},
      {"a copy to a path of 259 units", source + name98, ChosenUse::Copy, into, ChosenProblem::None},
      {"a copy to a path of 260 units", source + name99, ChosenUse::Copy, into, ChosenProblem::TargetTooLong},
      {"a move to a path of 259 units", source + name98, ChosenUse::Move, into, ChosenProblem::None},
      {"a move to a path of 260 units", source + name99, ChosenUse::Move, into, ChosenProblem::TargetTooLong},
      {"a copy to a path of 259 units, the folder given with a separator", source + name98, ChosenUse::Copy,
       into + L"\\", ChosenProblem::None},
      {"a copy to a path of 260 units, the folder given with a separator", source + name99, ChosenUse::Copy,
       into + L"\\", ChosenProblem::TargetTooLong},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    clearTodoRows();
    prepare({row.path}, /*ticked=*/{0}, /*selected=*/{});
    const uint64_t numbers[] = {0};
    const ChosenCheck check = checkChosenRows(numbers, 1, row.use, row.destination.c_str());
    EXPECT_EQ(check.problem, row.problem);
  }
}

// The shell takes a path of 259 units: the limit refuses nothing that it could do.
TEST_F(BatchOperations, TheShellCopiesAndDeletesAtPathsOfExactly259Units) {
  const std::wstring into = L"D:\\limits\\" + std::wstring(150, L't');
  const std::wstring name98 = std::wstring(94, L'q') + L".txt";
  const std::wstring deepFile = L"D:\\limits\\" + std::wstring(150, L'p') + L"\\" + name98;
  prepare({L"D:\\limits\\src\\" + name98}, /*ticked=*/{0}, /*selected=*/{});
  Files before = snapshot();
  run(ID_TODO_COPY, {chooseFolder(into)});
  EXPECT_STREQ(statusText, L"已复制 1 个文件到目标位置");
  EXPECT_EQ(differences(changed(before, {}, {{into + L"\\" + name98, "to the limit"}}), snapshot()), "");

  clearTodoRows();
  prepare({deepFile}, /*ticked=*/{0}, /*selected=*/{});
  before = snapshot();
  run(ID_TODO_DELETE, {press(IDYES), press(IDNO), press(IDYES)});
  EXPECT_STREQ(statusText, L"已永久删除 1 个文件");
  EXPECT_EQ(differences(changed(before, {deepFile}, {}), snapshot()), "");
}

// Ticks outlive a copy: the delete question gave only a count, and deleted the ticked
// files, not the row the user had clicked since.
TEST_F(BatchOperations, TheDeleteQuestionNamesUpToFiveFilesAndCountsTheRest) {
  struct Row {
    const char* name;
    std::vector<int> ticked;
    const wchar_t* question;
  } const rows[] = {
      {"one file", {2}, L"确定要删除选中的 1 个文件吗？\n\nD:\\names\\f3.txt"},
      {"five files", {0, 1, 2, 3, 5},
       L"确定要删除选中的 5 个文件吗？\n\nD:\\names\\f1.txt\nD:\\names\\f2.txt\nD:\\names\\f3.txt\nD:\\names\\f4.txt\n"
       L"D:\\names\\f6.txt"},
      {"six files", {0, 1, 2, 3, 4, 5},
       L"确定要删除选中的 6 个文件吗？\n\nD:\\names\\f1.txt\nD:\\names\\f2.txt\nD:\\names\\f3.txt\nD:\\names\\f4.txt\n"
       L"D:\\names\\f5.txt\n等 6 个文件"},
  };
  std::vector<std::wstring> paths;
  for (const wchar_t* name : {L"f1.txt", L"f2.txt", L"f3.txt", L"f4.txt", L"f5.txt", L"f6.txt"})
    paths.push_back(std::wstring(L"D:\\names\\") + name);
  const Files before = snapshot();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    clearTodoRows();
    prepare(paths, row.ticked, /*selected=*/{});
    const auto seen = run(ID_TODO_DELETE, {press(IDNO)});
    ASSERT_EQ(seen.size(), 1u);
    expectMessageBox(seen[0], L"确认删除", row.question, YES_NO);
  }
  EXPECT_EQ(differences(before, snapshot()), "");
}

// The move took files from where the user knows them with no more than the folder dialog,
// whose title, holding about two lines, cut the five paths it named.
TEST_F(BatchOperations, TheMoveAsksNamingItsFilesAndFolderAndOnlyYesMoves) {
  struct Row {
    const char* name;
    const wchar_t* folder;
    std::vector<int> ticked;
    Answer answer;
    bool moves;
  } const rows[] = {
      {"No", L"move-asked-no", {0, 2}, press(IDNO), false},
      {"Enter, which gives the default", L"move-asked-default", {0, 2}, pressDefault(), false},
      {"Yes", L"move-asked-yes", {2}, press(IDYES), true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    clearTodoRows();
    const auto paths = sources(row.folder, {L"a.txt", L"b.txt", L"c.txt"});
    prepare(paths, row.ticked, /*selected=*/{1});
    const std::vector<UINT> ticks = stateImages();
    const Files before = snapshot();
    const std::wstring destination = L"D:\\" + std::wstring(row.folder) + L"\\dest";

    const auto seen = run(ID_TODO_MOVE, {chooseFolder(destination), row.answer});

    ASSERT_EQ(seen.size(), 2u);
    expectFolderDialog(seen[0], L"请选择移动到的目标文件夹");
    EXPECT_EQ(seen[0].text.find(L"D:\\"), std::wstring::npos) << "the dialog's title names no file: " << narrow(seen[0].text);
    std::wstring question = L"确定要将以下 " + std::to_wstring(row.ticked.size()) + L" 个文件移动到 " + destination + L" 吗？\n";
    for (int item : row.ticked) question += L"\n" + paths[item];
    expectMessageBox(seen[1], L"确认移动", question.c_str(), YES_NO);
    EXPECT_EQ(seen[1].defaultButton, IDNO);
    if (row.moves) {
      EXPECT_EQ(differences(changed(before, {paths[2]}, {{destination + L"\\c.txt", "charlie"}}), snapshot()), "");
      EXPECT_EQ(todoPaths(), (std::vector<std::wstring>{paths[0], paths[1]}));
      EXPECT_STREQ(statusText, L"已移动 1 个文件到目标位置");
    } else {
      EXPECT_EQ(differences(before, snapshot()), "");
      EXPECT_EQ(todoPaths(), paths);
      EXPECT_EQ(stateImages(), ticks);
      EXPECT_EQ(selectedItems(), std::vector<int>{1});
      EXPECT_STREQ(statusText, L"before");
    }
  }
}

TEST_F(BatchOperations, TheMoveQuestionNamesUpToFiveFilesAndCountsTheRest) {
  std::vector<std::wstring> paths;
  for (const wchar_t* name : {L"f1.txt", L"f2.txt", L"f3.txt", L"f4.txt", L"f5.txt", L"f6.txt"})
    paths.push_back(std::wstring(L"D:\\names\\") + name);
  prepare(paths, /*ticked=*/{0, 1, 2, 3, 4, 5}, /*selected=*/{});
  const Files before = snapshot();
  const auto seen = run(ID_TODO_MOVE, {chooseFolder(L"D:\\move-asked-no\\dest"), press(IDNO)});
  ASSERT_EQ(seen.size(), 2u);
  expectMessageBox(seen[1], L"确认移动",
                   L"确定要将以下 6 个文件移动到 D:\\move-asked-no\\dest 吗？\n\nD:\\names\\f1.txt\nD:\\names\\f2.txt\n"
                   L"D:\\names\\f3.txt\nD:\\names\\f4.txt\nD:\\names\\f5.txt\n等 6 个文件",
                   YES_NO);
  EXPECT_EQ(differences(before, snapshot()), "");
}

// What a shell operation put in place of the shell does with the operation: nothing, or a
// part of it. Each returns 0, the shell's success.
enum class ShellStandIn { DoesNothing, DeletesTheFirst, MovesTheFirst, CopiesEveryOne };
ShellStandIn standIn;

std::vector<std::wstring> listedPaths(const wchar_t* list) {
  std::vector<std::wstring> paths;
  for (const wchar_t* at = list; *at; at += wcslen(at) + 1) paths.emplace_back(at);
  return paths;
}

int actAsTheShell(SHFILEOPSTRUCTW* operation) {
  const std::vector<std::wstring> paths = listedPaths(operation->pFrom);
  auto into = [&](const std::wstring& path) {
    return std::wstring(operation->pTo) + path.substr(path.find_last_of(L'\\'));
  };
  switch (standIn) {
    case ShellStandIn::DoesNothing: break;
    case ShellStandIn::DeletesTheFirst: DeleteFileW(paths[0].c_str()); break;
    case ShellStandIn::MovesTheFirst: MoveFileW(paths[0].c_str(), into(paths[0]).c_str()); break;
    case ShellStandIn::CopiesEveryOne:
      for (const std::wstring& path : paths) CopyFileW(path.c_str(), into(path).c_str(), /*bFailIfExists=*/FALSE);
      break;
  }
  return 0;
}

// The shell's success was taken as the outcome: a file it skipped, or one it did not
// take as asked, was reported done and a move or delete dropped its row.
TEST_F(BatchOperations, ASuccessIsReportedOnlyForWhatTheDiskShowsDone) {
  struct Row {
    const char* name;
    const wchar_t* folder;
    int command;
    std::vector<int> ticked;
    ShellStandIn standIn;
    std::vector<Answer> answers;
    std::set<std::wstring> gone;  // names in src
    std::vector<std::pair<const wchar_t*, const char*>> written;  // names in dest, contents
    std::vector<const wchar_t*> stay;  // the rows left
    const wchar_t* status;
  } const rows[] = {
      {"a copy that copied nothing", L"unverified-copy", ID_TODO_COPY, {0, 2}, ShellStandIn::DoesNothing,
       {chooseFolder(L"D:\\unverified-copy\\dest")}, {}, {}, {L"a.txt", L"b.txt", L"c.txt"},
       L"复制未全部完成：2 个文件未能复制到目标位置，首个为“D:\\unverified-copy\\src\\a.txt”"},
      {"a copy that left another file of the name in place", L"unverified-replace", ID_TODO_COPY, {1},
       ShellStandIn::DoesNothing, {chooseFolder(L"D:\\unverified-replace\\dest")}, {}, {}, {L"a.txt", L"b.txt", L"c.txt"},
       L"复制未全部完成：1 个文件未能复制到目标位置，首个为“D:\\unverified-replace\\src\\b.txt”"},
      {"a move that moved nothing", L"unverified-move", ID_TODO_MOVE, {1}, ShellStandIn::DoesNothing,
       {chooseFolder(L"D:\\unverified-move\\dest"), press(IDYES)}, {}, {}, {L"a.txt", L"b.txt", L"c.txt"},
       L"移动未全部完成：1 个文件未能移动，仍留在待办列表中，首个为“D:\\unverified-move\\src\\b.txt”"},
      {"a move that copied", L"unverified-copied-not-moved", ID_TODO_MOVE, {0}, ShellStandIn::CopiesEveryOne,
       {chooseFolder(L"D:\\unverified-copied-not-moved\\dest"), press(IDYES)}, {}, {{L"a.txt", "alpha"}},
       {L"a.txt", L"b.txt", L"c.txt"},
       L"移动未全部完成：1 个文件未能移动，仍留在待办列表中，首个为“D:\\unverified-copied-not-moved\\src\\a.txt”"},
      {"a move that moved the first of two", L"unverified-half", ID_TODO_MOVE, {0, 2}, ShellStandIn::MovesTheFirst,
       {chooseFolder(L"D:\\unverified-half\\dest"), press(IDYES)}, {L"a.txt"}, {{L"a.txt", "alpha"}},
       {L"b.txt", L"c.txt"},
       L"移动未全部完成：1 个文件未能移动，仍留在待办列表中，首个为“D:\\unverified-half\\src\\c.txt”"},
      {"a recycle that recycled nothing", L"unverified-recycle", ID_TODO_DELETE, {0, 2}, ShellStandIn::DoesNothing,
       {press(IDYES), press(IDYES)}, {}, {}, {L"a.txt", L"b.txt", L"c.txt"},
       L"删除未全部完成：2 个文件未能删除，仍留在待办列表中，首个为“D:\\unverified-recycle\\src\\a.txt”"},
      {"a delete that deleted the first of two", L"unverified-permanent", ID_TODO_DELETE, {0, 2},
       ShellStandIn::DeletesTheFirst, {press(IDYES), press(IDNO), press(IDYES)}, {L"a.txt"}, {}, {L"b.txt", L"c.txt"},
       L"删除未全部完成：1 个文件未能删除，仍留在待办列表中，首个为“D:\\unverified-permanent\\src\\c.txt”"},
  };
  testHooks.shellOperationReplaced = actAsTheShell;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    clearTodoRows();
    standIn = row.standIn;
    const std::wstring folder = L"D:\\" + std::wstring(row.folder);
    const auto paths = sources(row.folder, {L"a.txt", L"b.txt", L"c.txt"});
    prepare(paths, row.ticked, /*selected=*/{});
    const Files before = snapshot();

    const auto seen = run(row.command, row.answers);

    EXPECT_EQ(seen.size(), row.answers.size());
    std::set<std::wstring> gone;
    for (const std::wstring& name : row.gone) gone.insert(folder + L"\\src\\" + name);
    Files written;
    for (const auto& [name, contents] : row.written) written[folder + L"\\dest\\" + name] = contents;
    EXPECT_EQ(differences(changed(before, gone, written), snapshot()), "") << "the stand-in did what it does";
    std::vector<std::wstring> stay;
    for (const wchar_t* name : row.stay) stay.push_back(folder + L"\\src\\" + name);
    EXPECT_EQ(todoPaths(), stay);
    EXPECT_STREQ(statusText, row.status);
  }
}

// Every failure to read a chosen file's attributes was taken for its absence: a file held
// open by the system (the page file) or barred to the user was said to exist no more.
// Wine run as root grants every access and lets no other program hold a file, so the
// error is put in place of the one Windows would give.
uint32_t fakedAttributesError;
uint32_t failTheAttributesRead(const wchar_t*) { return fakedAttributesError; }

TEST_F(BatchOperations, AFileThatCannotBeReadIsNamedAsSuchAndNotAsMissing) {
  struct Row {
    const char* name;
    uint32_t error;
    const wchar_t* says;
  } const rows[] = {
      {"access denied", ERROR_ACCESS_DENIED, L"无法访问此文件（拒绝访问）"},
      {"sharing violation", ERROR_SHARING_VIOLATION, L"无法访问此文件（文件正被其他程序使用）"},
      {"a drive that is not ready", ERROR_NOT_READY, L"无法访问此文件（错误代码 21）"},
      {"file not found", ERROR_FILE_NOT_FOUND, L"此文件已不存在"},
      {"path not found", ERROR_PATH_NOT_FOUND, L"此文件已不存在"},
  };
  testHooks.chosenAttributesError = failTheAttributesRead;
  const auto paths = sources(L"inaccessible", {L"a.txt", L"b.txt"});
  prepare(paths, /*ticked=*/{0, 1}, /*selected=*/{});
  const Files before = snapshot();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fakedAttributesError = row.error;
    lastShellCall = ShellCall{};
    const auto seen = run(ID_TODO_DELETE, {press(IDYES), press(IDNO), press(IDYES), press(IDOK)});
    ASSERT_EQ(seen.size(), 4u);
    expectMessageBox(seen[3], L"提示", (L"“" + paths[0] + L"”\n\n" + row.says + L"，未执行任何操作。").c_str(), {IDOK});
    EXPECT_EQ(lastShellCall.function, 0u) << "the shell was not called";
    EXPECT_EQ(todoPaths(), paths);
  }
  EXPECT_EQ(differences(before, snapshot()), "");
  fakedAttributesError = 0;
}

// A name with a line break forged a line of the question, and one with a right-to-left
// override showed "evil<U+202E>txt.exe" as "evilexe.txt". Wine lists a Linux name with a
// line break as it is, but opens no path that holds one (nor does Windows), so that file is
// only shown here; the one with the override is acted on.
TEST_F(BatchOperations, NamesAreShownWithTheirControlsEscapedAndActedOnAsTheyAre) {
  const std::wstring lines = L"D:\\odd\\src\\two\nlines.txt", evil = L"D:\\odd\\src\\evil\u202Etxt.exe";
  const std::wstring oddFolder = L"D:\\odd\\dest\u202Etxt.exe";
  ASSERT_NE(GetFileAttributesW(evil.c_str()), INVALID_FILE_ATTRIBUTES);
  ASSERT_NE(GetFileAttributesW(oddFolder.c_str()), INVALID_FILE_ATTRIBUTES);
  // The row a walk makes of the listed name, and one of a file that is gone.
  const std::wstring gonePath = L"D:\\odd\\src\\gone\u2028\u2066\x7F.txt";
  setScanRows({atPath(rowOf(evil), lines), rowOf(evil), atPath(rowOf(evil), gonePath)}, {0, 1, 2});
  click(ID_SCAN_MARK);
  ASSERT_EQ(todoPaths(), (std::vector<std::wstring>{lines, evil, gonePath}));
  const std::wstring shownLines = L"D:\\odd\\src\\two<U+000A>lines.txt", shownEvil = L"D:\\odd\\src\\evil<U+202E>txt.exe",
                     shownGone = L"D:\\odd\\src\\gone<U+2028><U+2066><U+007F>.txt";

  for (int item : {0, 1, 2}) setTick(item, true);
  auto seen = run(ID_TODO_MOVE, {chooseFolder(oddFolder), press(IDNO)});
  ASSERT_EQ(seen.size(), 2u);
  expectMessageBox(seen[1], L"确认移动",
                   (L"确定要将以下 3 个文件移动到 D:\\odd\\dest<U+202E>txt.exe 吗？\n\n" + shownLines + L"\n" + shownEvil +
                    L"\n" + shownGone)
                       .c_str(),
                   YES_NO);
  seen = run(ID_TODO_DELETE, {press(IDNO)});
  ASSERT_EQ(seen.size(), 1u);
  expectMessageBox(seen[0], L"确认删除",
                   (L"确定要删除选中的 3 个文件吗？\n\n" + shownLines + L"\n" + shownEvil + L"\n" + shownGone).c_str(), YES_NO);

  setTick(0, false);
  seen = run(ID_TODO_DELETE, {press(IDYES), press(IDNO), press(IDYES), press(IDOK)});
  ASSERT_EQ(seen.size(), 4u);
  expectMessageBox(seen[3], L"提示", (L"“" + shownGone + L"”\n\n此文件已不存在，未执行任何操作。").c_str(), {IDOK});

  // The delete itself takes the real path.
  setTick(2, false);
  const Files before = snapshot();
  seen = run(ID_TODO_DELETE, {press(IDYES), press(IDNO), press(IDYES)});
  ASSERT_EQ(seen.size(), 3u);
  expectShellCall(FO_DELETE, QUIET, {evil});
  EXPECT_EQ(differences(changed(before, {evil}, {}), snapshot()), "");
  EXPECT_STREQ(statusText, L"已永久删除 1 个文件");
  EXPECT_EQ(todoPaths(), (std::vector<std::wstring>{lines, gonePath}));
}

// The shell's progress window leaves the main window enabled, and closing it in the middle
// of a move ended the program under the shell's feet.
bool stayedOpen;
void closeTheWindow(const SHFILEOPSTRUCTW& operation) {
  noteShellCall(operation);
  SendMessageW(mainWindow, WM_CLOSE, 0, 0);
  stayedOpen = IsWindow(mainWindow) && indexStop == 0 && scanStop == 0;
}

TEST_F(BatchOperations, ClosingTheWindowWhileABatchRunsSaysSoAndTheWindowStays) {
  const auto paths = sources(L"close-during", {L"a.txt", L"b.txt"});
  prepare(paths, /*ticked=*/{1}, /*selected=*/{});
  const Files before = snapshot();
  stayedOpen = false;
  testHooks.shellOperationStarting = closeTheWindow;

  const auto seen = run(ID_TODO_MOVE, {chooseFolder(L"D:\\close-during\\dest"), press(IDYES), press(IDOK)});

  ASSERT_EQ(seen.size(), 3u);
  expectMessageBox(seen[2], L"提示", L"文件操作仍在进行中，请等它结束后再关闭窗口。", {IDOK});
  EXPECT_TRUE(stayedOpen) << "the window and the workers go on";
  EXPECT_TRUE(IsWindow(shell->window()));
  EXPECT_EQ(differences(changed(before, {paths[1]}, {{L"D:\\close-during\\dest\\b.txt", "bravo"}}), snapshot()), "");
  EXPECT_STREQ(statusText, L"已移动 1 个文件到目标位置");
  EXPECT_EQ(todoPaths(), std::vector<std::wstring>{paths[0]});
}

// Under Wine no file shows as a reparse point (a link to a file shows as a plain file, and
// its delete takes the file it leads to), so the attribute is faked on plain files: in the
// row, as a walk on Windows lists such a file (every cloud placeholder is one), and in what
// the check reads from the disk.
const wchar_t* fakedReparsePoint;
uint32_t addFakedReparsePoint(const wchar_t* path, uint32_t attributes) {
  return fakedReparsePoint && wcscmp(path, fakedReparsePoint) == 0 ? attributes | FILE_ATTRIBUTE_REPARSE_POINT : attributes;
}

// Every reparse-point file was refused as changed, though nothing had changed.
TEST_F(BatchOperations, AReparsePointFileThatStillIsOnePassesAndAChangeOfKindIsRefused) {
  struct Row {
    const char* name;
    const wchar_t* path;
    bool listedAsReparsePoint;
    bool nowAReparsePoint;
    bool passes;
  } const rows[] = {
      {"listed as a reparse point and still one", L"D:\\reparse\\src\\b.txt", true, true, true},
      {"listed as a reparse point, now a plain file", L"D:\\reparse\\src\\c.txt", true, false, false},
      {"listed as a plain file, now a reparse point", L"D:\\reparse\\src\\d.txt", false, true, false},
  };
  testHooks.chosenAttributes = addFakedReparsePoint;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    clearTodoRows();
    FileRow listed = rowOf(row.path);
    if (row.listedAsReparsePoint) listed.attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    fakedReparsePoint = row.nowAReparsePoint ? row.path : nullptr;
    setScanRows({listed}, {0});
    click(ID_SCAN_MARK);
    setTick(0, true);
    setStatus(L"before");
    const Files before = snapshot();
    std::vector<Answer> answers = {press(IDYES), press(IDNO), press(IDYES)};
    if (!row.passes) answers.push_back(press(IDOK));
    const auto seen = run(ID_TODO_DELETE, answers);
    ASSERT_EQ(seen.size(), answers.size());
    if (row.passes) {
      EXPECT_STREQ(statusText, L"已永久删除 1 个文件");
      EXPECT_EQ(differences(changed(before, {row.path}, {}), snapshot()), "") << "exactly the file went";
    } else {
      expectMessageBox(seen.back(), L"提示", changedText(row.path).c_str(), {IDOK});
      EXPECT_EQ(differences(before, snapshot()), "");
      EXPECT_EQ(todoCount, 1u);
    }
  }
  fakedReparsePoint = nullptr;
}

// A path longer than the shell takes passed the check (the program is long-path aware)
// and the shell then failed half way.
TEST_F(BatchOperations, APathLongerThanTheShellTakesIsRefusedNamingTheFile) {
  const std::wstring deep = L"D:\\long\\" + std::wstring(150, L'd');
  const std::wstring farPath = deep + L"\\" + std::wstring(137, L'n') + L".txt";
  const std::wstring wide = L"D:\\long\\src\\" + std::wstring(106, L'w') + L".txt";
  ASSERT_EQ(farPath.size(), 300u);
  struct Row {
    const char* name;
    std::wstring path;
    int command;
    std::vector<Answer> answers;
    std::wstring named;
  } const rows[] = {
      {"a delete of a 300-unit path", farPath, ID_TODO_DELETE, {press(IDYES), press(IDNO), press(IDYES), press(IDOK)}, farPath},
      {"a copy of a 300-unit path", farPath, ID_TODO_COPY, {chooseFolder(L"D:\\long\\src"), press(IDOK)}, farPath},
      {"a copy that would make a 269-unit path", wide, ID_TODO_COPY, {chooseFolder(deep), press(IDOK)},
       deep + L"\\" + std::wstring(106, L'w') + L".txt"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    clearTodoRows();
    prepare({row.path}, /*ticked=*/{0}, /*selected=*/{});
    const Files before = snapshot();
    lastShellCall = ShellCall{};
    const auto seen = run(row.command, row.answers);
    ASSERT_EQ(seen.size(), row.answers.size());
    const std::wstring text =
        row.named == row.path
            ? L"“" + row.named + L"”\n\n此文件的路径太长，系统的文件操作无法处理超过 259 个字符的路径，未执行任何操作。"
            : L"“" + row.named + L"”\n\n放入目标文件夹后此文件的路径太长，系统的文件操作无法处理超过 259 个字符的路径，未执行任何操作。";
    expectMessageBox(seen.back(), L"提示", text.c_str(), {IDOK});
    EXPECT_EQ(differences(before, snapshot()), "");
    EXPECT_EQ(lastShellCall.function, 0u) << "the shell was not called";
    EXPECT_EQ(todoCount, 1u);
  }
}

// Windows folds letters beyond ASCII in file names too: under Wine the copied Ä.txt
// replaced ä.txt in the destination.
TEST_F(BatchOperations, TwoChosenFilesWhoseNamesDifferInTheCaseOfAnUmlautAreRefused) {
  const std::vector<std::wstring> paths = {L"D:\\same-folded\\one\\ä.txt", L"D:\\same-folded\\two\\Ä.txt"};
  for (int command : {ID_TODO_COPY, ID_TODO_MOVE}) {
    SCOPED_TRACE(commandName(command));
    clearTodoRows();
    prepare(paths, /*ticked=*/{0, 1}, /*selected=*/{});
    const Files before = snapshot();
    const auto answers = then(intoFolder(command, L"D:\\same-folded\\dest"), press(IDOK));
    const auto seen = run(command, answers);
    ASSERT_EQ(seen.size(), answers.size());
    expectMessageBox(seen.back(), L"提示", L"选中的文件中有多个名为“ä.txt”的文件，放入同一文件夹会相互覆盖，未执行任何操作。",
                     {IDOK});
    EXPECT_EQ(differences(before, snapshot()), "");
    EXPECT_EQ(todoPaths(), paths);
  }
}

// Run as recycle_refused_test, where XDG_DATA_HOME is a file: Wine's recycle bin takes no
// file, so the shell warns before deleting the chosen files for good. Answered Yes, the
// status said they went to the bin.
class RecycleBinRefusing : public BatchOperations {};

TEST_F(RecycleBinRefusing, TheShellsWarningAnsweredNoDeletesNothingAndYesIsNotReportedAsRecycled) {
  struct Row {
    const char* name;
    const wchar_t* folder;
    int answer;
    const wchar_t* status;
  } const rows[] = {
      {"No", L"recycle-refused-no", IDNO, L"删除操作未完成"},
      {"Yes", L"recycle-refused-yes", IDYES, L"已删除 2 个文件（回收站收下的可从中恢复）"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    clearTodoRows();
    const auto paths = sources(row.folder, {L"a.txt", L"b.txt", L"c.txt"});
    prepare(paths, /*ticked=*/{0, 2}, /*selected=*/{});
    const Files before = snapshot();

    const auto seen = run(ID_TODO_DELETE, {press(IDYES), press(IDYES), press(row.answer)});

    ASSERT_EQ(seen.size(), 3u) << "the shell warned";
    EXPECT_FALSE(seen[2].folderDialog);
    EXPECT_EQ(seen[2].buttons, YES_NO);
    EXPECT_STREQ(statusText, row.status);
    EXPECT_EQ(std::wstring(statusText).find(L"放入回收站"), std::wstring::npos);
    if (row.answer == IDNO) {
      EXPECT_EQ(differences(before, snapshot()), "");
      EXPECT_EQ(todoPaths(), paths);
    } else {
      EXPECT_EQ(differences(changed(before, {paths[0], paths[2]}, {}), snapshot()), "");
      EXPECT_EQ(todoPaths(), std::vector<std::wstring>{paths[1]});
    }
  }
}

}  // namespace
