// The allocation-failure sweep of the to-do list in the real window: marking search rows
// of the index of D: (sweep_setup.sh) into the list, removing rows, and copying the files
// of D:\todo\src through the real shell operation, with the folder dialog answered from a
// second thread.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/controls.h"
#include "app/ids.h"
#include "app/shared_state.h"
#include "app/status_line.h"
#include "search/search_query.h"
#include "tests/faults/allocation_sweep.h"
#include "tests/faults/program_state.h"
#include "tests/search/search_summary.h"
#include "tests/support/dialog_answerer.h"
#include "tests/support/todo_fixture.h"
#include "tests/support/wide_text.h"
#include "todo/todo_rows.h"

namespace {

const wchar_t* const BEFORE = L"—";
constexpr uint64_t MARKED = 300;

std::set<std::wstring> asSet(const std::vector<std::wstring>& paths) { return {paths.begin(), paths.end()}; }

std::wstring markedText(uint64_t added) {
  return L"已标记 300 个文件到待办（新增 " + std::to_wstring(added) + L" 个）";
}

// The first 300 of the 10000 results of "a0" are marked; 标记到待办 copies them into the
// list, which grows from 0 to 256 and to 512 rows, each time with its duplicate lookup.
// A failed growth leaves that one row out; a failed lookup costs nothing.
class Marking : public SweepScenario {
 public:
  void prepare(ShellSession& shell) override {
    tickOnly({L'D'});
    ASSERT_TRUE(buildIndex(shell.window()));
    SetWindowTextW(pageControls[SLOT_SEARCH_BOX], L"a0");
    KillTimer(shell.window(), TIMER_SEARCH_DEBOUNCE);
    pressButton(ID_SEARCH_BUTTON);
    ASSERT_TRUE(pumpUntil([] { return isSummary(statusText, 10000, L"索引共 20006 条"); }, 30000));
    ASSERT_GE(searchMarksSize, 10000u);
    for (uint64_t r = 0; r < MARKED; r++) searchMarks[r] = 1;
    marks_.assign(searchMarks, searchMarks + searchMarksSize);
  }
  void act(ShellSession&, const SweepStep&) override { pressButton(ID_SEARCH_MARK); }
  void noteClean(ShellSession&) override {
    clean_ = todoRowPaths();
    EXPECT_EQ(clean_.size(), MARKED);
    EXPECT_EQ(std::wstring(statusText), markedText(MARKED));
  }
  std::string check(ShellSession&, const SweepStep&) override {
    const std::vector<std::wstring> got = todoRowPaths();
    EXPECT_EQ(std::wstring(statusText), markedText(got.size())) << "every marked row counts, the new ones apart";
    const std::string lost = lostPart(clean_, got);
    EXPECT_TRUE(lost == "nothing lost" || lost == "one file skipped") << got.size() << " rows";
    EXPECT_EQ(std::vector<uint8_t>(searchMarks, searchMarks + searchMarksSize), marks_) << "the marks stay";
    EXPECT_EQ(programProblems(), "");
    // Marking again adds exactly what was left out.
    pressButton(ID_SEARCH_MARK);
    EXPECT_EQ(std::wstring(statusText), markedText(MARKED - got.size()));
    EXPECT_EQ(todoCount, MARKED);
    EXPECT_EQ(asSet(todoRowPaths()), asSet(clean_));
    return lost == "nothing lost" ? "all added" : lost == "one file skipped" ? "one row left out" : "";
  }

 private:
  std::vector<uint8_t> marks_;
  std::vector<std::wstring> clean_;
};

TEST(AllocationSweep, MarkingIntoTheTodoList) {
  Marking scenario;
  runAllocationSweep("marking into the to-do list", scenario, {"all added", "one row left out"});
}

std::vector<std::wstring> filesIn(const std::wstring& folder, std::initializer_list<const wchar_t*> names) {
  std::vector<std::wstring> paths;
  for (const wchar_t* name : names) paths.push_back(folder + L"\\" + name);
  return paths;
}

std::vector<std::wstring> sources(std::initializer_list<const wchar_t*> names) {
  return filesIn(L"D:\\todo\\src", names);
}

// A to-do command over listed files, some ticked, run with the real dialogs answered from
// a second thread; `folder` holds the files it may touch. A failure before the command
// acts makes it a no-op: the list, its ticks, the status line and the disk stay as they
// were, and the user sees the box for an empty choice or only the dialogs that come
// before the command acts (`questions` of them: the folder dialog, or the questions of a
// delete).
class TodoCommand : public SweepScenario {
 public:
  TodoCommand(std::wstring folder, std::vector<std::wstring> paths, std::vector<int> ticked, int button,
              std::vector<Answer> answers, size_t questions, const wchar_t* emptyChoiceText)
      : folder_(std::move(folder)), paths_(std::move(paths)), ticked_(std::move(ticked)), button_(button),
        answers_(std::move(answers)), questions_(questions), emptyChoiceText_(emptyChoiceText) {}
  void prepare(ShellSession&) override {
    showTab(PAGE_TODO);
    markIntoTodo(paths_);
    ASSERT_EQ(todoRowPaths(), paths_);
    for (int item : ticked_) setTick(item, true);
    ticks_ = stateImages();
    disk_ = snapshotOf(folder_);
    setStatus(BEFORE);
  }
  void act(ShellSession&, const SweepStep&) override { seen_ = pressAnswering(button_, answers_); }
  std::string check(ShellSession&, const SweepStep&) override {
    EXPECT_EQ(todoRowPaths(), paths_);
    EXPECT_EQ(stateImages(), ticks_) << "the view is not rebuilt";
    EXPECT_EQ(snapshotDifferences(disk_, snapshotOf(folder_)), "");
    EXPECT_STREQ(statusText, BEFORE) << "nothing is claimed";
    const bool asked = !seen_.empty() && seen_[0].caption == L"提示";
    if (!asked) {
      EXPECT_EQ(seen_.size(), questions_);
      return "silent end";
    }
    EXPECT_EQ(seen_.size(), 1u);
    EXPECT_EQ(seen_[0].text, emptyChoiceText_);
    return "asked to choose";
  }

 protected:
  std::wstring folder_;
  std::vector<std::wstring> paths_;
  std::vector<int> ticked_;
  int button_;
  std::vector<Answer> answers_;
  size_t questions_;
  const wchar_t* emptyChoiceText_;
  std::vector<UINT> ticks_;
  DiskSnapshot disk_;
  std::vector<SeenDialog> seen_;
};

// 移除选中 with rows 1 and 3 ticked: without the chosen rows' numbers it asks to choose;
// without its bookkeeping it removes nothing and, rather than claim a removal, says nothing.
class Remove : public TodoCommand {
 public:
  Remove()
      : TodoCommand(L"D:\\todo", sources({L"a.txt", L"b.txt", L"c.txt", L"d.txt", L"e.txt"}), {1, 3},
                    ID_TODO_REMOVE, {press(IDOK)}, /*questions=*/0, L"请先勾选或选中要移除的文件。") {}
  void noteClean(ShellSession&) override {
    EXPECT_TRUE(seen_.empty());
    EXPECT_EQ(todoRowPaths(), sources({L"a.txt", L"c.txt", L"e.txt"}));
    EXPECT_STREQ(statusText, L"已从待办列表移除选中项");
  }
};

TEST(AllocationSweep, TodoRemove) {
  Remove scenario;
  runAllocationSweep("to-do remove", scenario, {"asked to choose", "silent end"});
}

// 复制到... with rows 0 and 2 ticked, into D:\todo\dest. The answerer picks the folder in
// the first dialog that comes; were that the box for an empty choice, its OK closes it.
class Copy : public TodoCommand {
 public:
  Copy()
      : TodoCommand(L"D:\\todo", sources({L"a.txt", L"b.txt", L"c.txt"}), {0, 2}, ID_TODO_COPY,
                    {chooseFolder(L"D:\\todo\\dest")}, /*questions=*/1, L"请先勾选或选中要操作的文件。") {}
  void noteClean(ShellSession&) override {
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_TRUE(seen_[0].folderDialog);
    EXPECT_STREQ(statusText, L"已复制 2 个文件到目标位置");
    DiskSnapshot copied = disk_;
    for (const wchar_t* name : {L"a.txt", L"c.txt"})
      copied[std::wstring(L"D:\\todo\\dest\\") + name] = disk_[std::wstring(L"D:\\todo\\src\\") + name];
    EXPECT_EQ(snapshotDifferences(copied, snapshotOf(L"D:\\todo")), "");
    // The fixture goes back to what every other run starts from.
    EXPECT_TRUE(DeleteFileW(L"D:\\todo\\dest\\a.txt"));
    EXPECT_TRUE(DeleteFileW(L"D:\\todo\\dest\\c.txt"));
    EXPECT_EQ(snapshotDifferences(disk_, snapshotOf(L"D:\\todo")), "");
  }
};

TEST(AllocationSweep, TodoCopyThroughTheShell) {
  Copy scenario;
  runAllocationSweep("to-do copy", scenario, {"asked to choose", "silent end"});
}

// Writes the three files of a move or delete afresh in folder\src, and takes them out of
// folder\dest: every run of such a sweep changes them. The folders come from
// sweep_setup.sh.
void refillFolder(const std::wstring& folder) {
  for (const wchar_t* name : {L"a.txt", L"b.txt", L"c.txt"}) {
    DeleteFileW((folder + L"\\dest\\" + name).c_str());
    const std::wstring path = folder + L"\\src\\" + name;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << narrow(path);
    const std::string contents = "contents of " + narrow(name);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, contents.data(), (DWORD)contents.size(), &written, nullptr));
    CloseHandle(file);
  }
}

// A move or a permanent delete of the ticked ones of three listed files of folder\src.
// A failure before the shell acts makes it a no-op, as for every command; once the shell
// has moved or deleted the files, a failure may only keep their rows in the list, and
// then the status line says that they stay rather than that they left.
class MoveOrDelete : public TodoCommand {
 public:
  MoveOrDelete(const std::wstring& folder, std::vector<int> ticked, int button, std::vector<Answer> answers,
               size_t questions, const wchar_t* emptyChoiceText, const wchar_t* doneText)
      : TodoCommand(folder, filesIn(folder + L"\\src", {L"a.txt", L"b.txt", L"c.txt"}), std::move(ticked), button,
                    std::move(answers), questions, emptyChoiceText),
        doneText_(doneText) {}
  void prepare(ShellSession& shell) override {
    refillFolder(folder_);
    TodoCommand::prepare(shell);
  }
  void noteClean(ShellSession&) override {
    EXPECT_EQ(seen_.size(), questions_);
    EXPECT_EQ(snapshotDifferences(done(), snapshotOf(folder_)), "");
    EXPECT_EQ(todoRowPaths(), unticked());
    EXPECT_STREQ(statusText, doneText_);
  }
  std::string check(ShellSession& shell, const SweepStep& step) override {
    const DiskSnapshot now = snapshotOf(folder_);
    if (snapshotDifferences(disk_, now).empty()) return TodoCommand::check(shell, step);
    EXPECT_EQ(snapshotDifferences(done(), now), "") << "the shell did more or less than in the clean run";
    EXPECT_EQ(seen_.size(), questions_);
    if (todoRowPaths() == unticked()) {
      EXPECT_STREQ(statusText, doneText_);
      return "done";
    }
    EXPECT_EQ(todoRowPaths(), paths_);
    EXPECT_EQ(viewNames(), (std::vector<std::wstring>{L"a.txt", L"b.txt", L"c.txt"}));
    EXPECT_EQ(std::wstring(statusText), std::wstring(doneText_) + L"，但内存不足，它们仍留在待办列表中")
        << "the rows of files that are gone must not look removed, nor the files look as if they stayed";
    return "done, the rows stay and the status says so";
  }

 protected:
  // The folder as the clean run leaves it.
  virtual DiskSnapshot done() const = 0;
  std::vector<std::wstring> ticked() const {
    std::vector<std::wstring> paths;
    for (int item : ticked_) paths.push_back(paths_[item]);
    return paths;
  }

 private:
  std::vector<std::wstring> unticked() const {
    std::vector<std::wstring> paths;
    for (size_t i = 0; i < paths_.size(); i++)
      if (std::find(ticked_.begin(), ticked_.end(), (int)i) == ticked_.end()) paths.push_back(paths_[i]);
    return paths;
  }
  const wchar_t* doneText_;
};

// 移动到... of b.txt into folder\dest, answered 是 at the question that names it. Wine
// refuses to move more than one file into a folder in one operation, so one row is ticked.
class Move : public MoveOrDelete {
 public:
  Move()
      : MoveOrDelete(L"D:\\todo\\move", {1}, ID_TODO_MOVE, {chooseFolder(L"D:\\todo\\move\\dest"), press(IDYES)},
                     /*questions=*/2, L"请先勾选或选中要操作的文件。", L"已移动 1 个文件到目标位置") {}

 private:
  DiskSnapshot done() const override {
    DiskSnapshot moved = disk_;
    for (const std::wstring& from : ticked()) {
      moved[folder_ + L"\\dest" + from.substr(from.find_last_of(L'\\'))] = moved[from];
      moved.erase(from);
    }
    return moved;
  }
};

TEST(AllocationSweep, TodoMoveThroughTheShell) {
  Move scenario;
  runAllocationSweep("to-do move", scenario,
                     {"asked to choose", "silent end", "done, the rows stay and the status says so"});
}

// 删除 of a.txt and c.txt, answered 是, then 否 for a permanent delete, then 是 again.
class Delete : public MoveOrDelete {
 public:
  Delete()
      : MoveOrDelete(L"D:\\todo\\delete", {0, 2}, ID_TODO_DELETE, {press(IDYES), press(IDNO), press(IDYES)},
                     /*questions=*/3, L"请先勾选或选中要删除的文件。", L"已永久删除 2 个文件") {}

 private:
  DiskSnapshot done() const override {
    DiskSnapshot deleted = disk_;
    for (const std::wstring& path : ticked()) deleted.erase(path);
    return deleted;
  }
};

TEST(AllocationSweep, TodoPermanentDeleteThroughTheShell) {
  Delete scenario;
  runAllocationSweep("to-do delete", scenario,
                     {"asked to choose", "silent end", "done, the rows stay and the status says so"});
}

// 清空 over five listed rows, two of them ticked, answered 是. It allocates nothing now,
// and its pinned count of 0 says so; should it come to allocate, a failure may keep the
// list as it was, saying nothing, or empty it and say so, and leaves the disk alone.
class Clear : public SweepScenario {
 public:
  void prepare(ShellSession&) override {
    showTab(PAGE_TODO);
    markIntoTodo(paths_);
    ASSERT_EQ(todoRowPaths(), paths_);
    setTick(1, true);
    setTick(3, true);
    disk_ = snapshotOf(L"D:\\todo");
    setStatus(BEFORE);
  }
  void act(ShellSession&, const SweepStep&) override {
    seen_ = pressAnswering(ID_TODO_EMPTY, {press(IDYES)});
  }
  void noteClean(ShellSession&) override {
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_EQ(seen_[0].caption, L"确认清空");
    EXPECT_EQ(seen_[0].text, L"确定要清空待办列表中的 5 个文件记录吗？\n（不会删除磁盘上的文件）");
    EXPECT_TRUE(todoRowPaths().empty());
    EXPECT_TRUE(viewNames().empty());
    EXPECT_STREQ(statusText, L"已清空待办列表");
    EXPECT_EQ(snapshotDifferences(disk_, snapshotOf(L"D:\\todo")), "");
  }
  std::string check(ShellSession&, const SweepStep&) override {
    EXPECT_EQ(snapshotDifferences(disk_, snapshotOf(L"D:\\todo")), "");
    if (todoCount == 0) {
      EXPECT_STREQ(statusText, L"已清空待办列表");
      return "cleared";
    }
    EXPECT_EQ(todoRowPaths(), paths_);
    EXPECT_STREQ(statusText, BEFORE) << "nothing is claimed";
    return "kept";
  }

 private:
  const std::vector<std::wstring> paths_ = sources({L"a.txt", L"b.txt", L"c.txt", L"d.txt", L"e.txt"});
  DiskSnapshot disk_;
  std::vector<SeenDialog> seen_;
};

TEST(AllocationSweep, TodoClear) {
  Clear scenario;
  runAllocationSweep("to-do clear", scenario, {});
}

}  // namespace
