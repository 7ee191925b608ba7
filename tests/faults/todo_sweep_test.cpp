// The allocation-failure sweep of the to-do list in the real window: marking search rows
// of the index of D: (sweep_setup.sh) into the list, removing rows, and copying the files
// of D:\todo\src through the real shell operation, with the folder dialog answered from a
// second thread.
#include <windows.h>

#include <gtest/gtest.h>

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
#include "tests/todo/dialog_answerer.h"
#include "tests/todo/todo_fixture.h"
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
    clickControl(shell.window(), ID_SEARCH_BUTTON);
    ASSERT_TRUE(pumpUntil([] { return isSummary(statusText, 10000, L"索引共 20006 条"); }, 30000));
    ASSERT_GE(searchMarksSize, 10000u);
    for (uint64_t r = 0; r < MARKED; r++) searchMarks[r] = 1;
    marks_.assign(searchMarks, searchMarks + searchMarksSize);
  }
  void act(ShellSession& shell, const SweepStep&) override { clickControl(shell.window(), ID_SEARCH_MARK); }
  void noteClean(ShellSession&) override {
    clean_ = todoRowPaths();
    EXPECT_EQ(clean_.size(), MARKED);
    EXPECT_EQ(std::wstring(statusText), markedText(MARKED));
  }
  std::string check(ShellSession& shell, const SweepStep&) override {
    const std::vector<std::wstring> got = todoRowPaths();
    EXPECT_EQ(std::wstring(statusText), markedText(got.size())) << "every marked row counts, the new ones apart";
    const std::string lost = lostPart(clean_, got);
    EXPECT_TRUE(lost == "nothing lost" || lost == "one file skipped") << got.size() << " rows";
    EXPECT_EQ(std::vector<uint8_t>(searchMarks, searchMarks + searchMarksSize), marks_) << "the marks stay";
    EXPECT_EQ(programProblems(), "");
    // Marking again adds exactly what was left out.
    clickControl(shell.window(), ID_SEARCH_MARK);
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

std::vector<std::wstring> sources(std::initializer_list<const wchar_t*> names) {
  std::vector<std::wstring> paths;
  for (const wchar_t* name : names) paths.push_back(std::wstring(L"D:\\todo\\src\\") + name);
  return paths;
}

// A to-do command over listed files of D:\todo\src, some ticked, run with the real dialogs
// answered from a second thread. A failure makes it a no-op: the list, its ticks, the
// status line and the disk stay as they were, and the user sees the box for an empty
// choice or nothing beyond the folder dialog.
class TodoCommand : public SweepScenario {
 public:
  TodoCommand(std::vector<std::wstring> paths, std::vector<int> ticked, int button, Answer answer,
              bool choosesFolder, const wchar_t* emptyChoiceText)
      : paths_(std::move(paths)), ticked_(std::move(ticked)), button_(button), answer_(std::move(answer)), choosesFolder_(choosesFolder),
        emptyChoiceText_(emptyChoiceText) {}
  void prepare(ShellSession& shell) override {
    showTab(PAGE_TODO);
    markIntoTodo(shell, paths_);
    ASSERT_EQ(todoRowPaths(), paths_);
    for (int item : ticked_) setTick(item, true);
    ticks_ = stateImages();
    disk_ = snapshotOf(L"D:\\todo");
    setStatus(BEFORE);
  }
  void act(ShellSession& shell, const SweepStep&) override {
    seen_ = clickAnswering(shell.control(button_), {answer_});
  }
  std::string check(ShellSession&, const SweepStep&) override {
    EXPECT_EQ(todoRowPaths(), paths_);
    EXPECT_EQ(stateImages(), ticks_) << "the view is not rebuilt";
    EXPECT_EQ(snapshotDifferences(disk_, snapshotOf(L"D:\\todo")), "");
    EXPECT_STREQ(statusText, BEFORE) << "nothing is claimed";
    const bool asked = !seen_.empty() && !seen_[0].folderDialog;
    if (!asked) {
      EXPECT_EQ(seen_.size(), choosesFolder_ ? 1u : 0u);
      return "silent end";
    }
    EXPECT_EQ(seen_.size(), 1u);
    EXPECT_EQ(seen_[0].caption, L"提示");
    EXPECT_EQ(seen_[0].text, emptyChoiceText_);
    return "asked to choose";
  }

 protected:
  std::vector<std::wstring> paths_;
  std::vector<int> ticked_;
  int button_;
  Answer answer_;
  bool choosesFolder_;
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
      : TodoCommand(sources({L"a.txt", L"b.txt", L"c.txt", L"d.txt", L"e.txt"}), {1, 3}, ID_TODO_REMOVE,
                    press(IDOK), /*choosesFolder=*/false, L"请先勾选或选中要移除的文件。") {}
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
      : TodoCommand(sources({L"a.txt", L"b.txt", L"c.txt"}), {0, 2}, ID_TODO_COPY, chooseFolder(L"D:\\todo\\dest"),
                    /*choosesFolder=*/true, L"请先勾选或选中要操作的文件。") {}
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

// 清空 over five listed rows, two of them ticked, answered 是. It allocates nothing now,
// and its pinned count of 0 says so; should it come to allocate, a failure may keep the
// list as it was, saying nothing, or empty it and say so, and leaves the disk alone.
class Clear : public SweepScenario {
 public:
  void prepare(ShellSession& shell) override {
    showTab(PAGE_TODO);
    markIntoTodo(shell, paths_);
    ASSERT_EQ(todoRowPaths(), paths_);
    setTick(1, true);
    setTick(3, true);
    disk_ = snapshotOf(L"D:\\todo");
    setStatus(BEFORE);
  }
  void act(ShellSession& shell, const SweepStep&) override {
    seen_ = clickAnswering(shell.control(ID_TODO_EMPTY), {press(IDYES)});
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
