#include "todo/batch_operations.h"

#include <shlobj.h>
#include <wchar.h>

#include "app/ids.h"
#include "app/memory.h"
#include "app/shared_state.h"
#include "app/status_line.h"
#include "app/test_hooks.h"
#include "lists/format.h"
#include "todo/chosen_files.h"
#include "todo/todo_list.h"

namespace {

constexpr int RESULT_TEXT_UNITS = 200;
constexpr int REFUSAL_TEXT_UNITS = 2048;
// The question's first line and up to NAMED_FILES paths of at most 519 units, one a line.
constexpr int NAMED_FILES = 5;
constexpr int QUESTION_TEXT_UNITS = 3072;
// The chosen folder keeps at most 519 units in a zeroed 524-unit buffer, so it always ends
// in the two NULs the shell requires of a destination list.
constexpr int KEPT_FOLDER_UNITS = 519;
constexpr int DESTINATION_UNITS = 524;
constexpr int FOLDER_PATH_UNITS = 520;  // SHGetPathFromIDListW writes at most MAX_PATH

// The shell asks nothing, makes missing folders and shows no error dialog, but shows its
// progress window. It takes the chosen files only: without FOF_NO_CONNECTED_ELEMENTS,
// Windows moves or deletes the folder "page_files" together with "page.htm".
constexpr FILEOP_FLAGS QUIET_FLAGS = FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI | FOF_NO_CONNECTED_ELEMENTS;
// A file the recycle bin cannot take (too large, on a network or removable drive) would
// otherwise be deleted for good without a word; with the warning the shell asks first.
constexpr FILEOP_FLAGS RECYCLE_FLAGS = QUIET_FLAGS | FOF_ALLOWUNDO | FOF_WANTNUKEWARNING;

void showHint(const wchar_t* text) { MessageBoxW(mainWindow, text, L"提示", MB_ICONINFORMATION); }

// True when the shell finished: it returned 0 and nothing was aborted.
bool runShellOperation(UINT function, FILEOP_FLAGS flags, const wchar_t* sources, const wchar_t* destination) {
  SHFILEOPSTRUCTW operation{};
  operation.hwnd = mainWindow;
  operation.wFunc = function;
  operation.pFrom = sources;
  operation.pTo = destination;
  operation.fFlags = flags;
  operation.fAnyOperationsAborted = FALSE;
#ifdef TAMLO_TEST_HOOKS
  if (testHooks.shellOperationStarting) testHooks.shellOperationStarting(operation);
#endif
  const int result = SHFileOperationW(&operation);
  return result == 0 && !operation.fAnyOperationsAborted;
}

// Says in a box why the chosen rows cannot go to the shell, naming the file or the
// destination; false when they can. Everything the shell would stop at half way is looked
// for before anything is done: a vanished file (which Wine's move of a lone file even
// reports as moved, dropping its row), a path longer than it takes, a destination that is
// no folder, or the files' own folder (which Wine reports as a success).
bool refuseChosen(const uint64_t* numbers, uint64_t count, ChosenUse use, const wchar_t* destination) {
  const ChosenCheck check = checkChosenRows(numbers, count, use, destination);
  if (check.problem == ChosenProblem::None) return false;
  const FileRow& row = todoRows[check.row];
  const wchar_t* name = row.path + (row.pathLength - row.nameLength);
  wchar_t text[REFUSAL_TEXT_UNITS];
  switch (check.problem) {
    case ChosenProblem::NoMemory: return true;
    case ChosenProblem::Missing:
      formatWide(text, ARRAYSIZE(text), L"“%s”\n\n此文件已不存在，未执行任何操作。", row.path);
      break;
    case ChosenProblem::Unusable:
      formatWide(text, ARRAYSIZE(text),
                 L"“%s”\n\n无法按所列路径操作此文件（路径不完整，或含通配符 * ? 或冒号，或名称以点或空格结尾，"
                 L"或是 CON、NUL、COM1 等设备名），未执行任何操作。",
                 row.path);
      break;
    case ChosenProblem::TooLong:
      formatWide(text, ARRAYSIZE(text),
                 L"“%s”\n\n此文件的路径太长，系统的文件操作无法处理超过 %u 个字符的路径，未执行任何操作。", row.path,
                 (unsigned)SHELL_PATH_UNITS);
      break;
    case ChosenProblem::TargetTooLong: {
      const wchar_t* separator = destination[wcslen(destination) - 1] == L'\\' ? L"" : L"\\";
      formatWide(text, ARRAYSIZE(text),
                 L"“%s%s%s”\n\n放入目标文件夹后此文件的路径太长，系统的文件操作无法处理超过 %u 个字符的路径，未执行任何操作。",
                 destination, separator, name, (unsigned)SHELL_PATH_UNITS);
      break;
    }
    case ChosenProblem::NotAFolder:
      formatWide(text, ARRAYSIZE(text), L"“%s”\n\n目标不是一个现有的文件夹，未执行任何操作。", destination);
      break;
    case ChosenProblem::OwnFolder:
      formatWide(text, ARRAYSIZE(text), L"“%s”\n\n目标文件夹就是“%s”所在的文件夹，未执行任何操作。", destination,
                 name);
      break;
    case ChosenProblem::SameName:
      formatWide(text, ARRAYSIZE(text),
                 L"选中的文件中有多个名为“%s”的文件，放入同一文件夹会相互覆盖，未执行任何操作。", name);
      break;
    default:
      formatWide(text, ARRAYSIZE(text),
                 L"“%s”\n\n此文件自列出后已改变（已不是列表中的那个文件），未执行任何操作。\n请重新扫描或重建索引后再操作。",
                 row.path);
      break;
  }
  MessageBoxW(mainWindow, text, L"提示", MB_ICONWARNING);
  return true;
}

// Runs the operation over the chosen rows and reports its outcome; a finished move or
// delete takes the rows out of the list.
void operateOnRows(UINT function, FILEOP_FLAGS flags, const uint64_t* numbers, uint64_t count,
                   const wchar_t* destination, const wchar_t* unfinishedText, const wchar_t* doneFormat) {
  const ChosenUse use = function == FO_COPY ? ChosenUse::Copy : function == FO_MOVE ? ChosenUse::Move : ChosenUse::Delete;
  if (refuseChosen(numbers, count, use, destination)) return;
  wchar_t* sources = buildPathList(numbers, count);
  if (!sources) return;
  const bool finished = runShellOperation(function, flags, sources, destination);
  memFree(sources);
  if (!finished) {
    setStatus(unfinishedText);
    return;
  }
  wchar_t done[RESULT_TEXT_UNITS];
  formatWide(done, ARRAYSIZE(done), doneFormat, (unsigned long long)count);
  if (function == FO_COPY || removeTodoRows(numbers, count)) {
    setStatus(done);
    return;
  }
  // The files are gone from where the rows say; the rows must not look removed.
  wchar_t text[RESULT_TEXT_UNITS];
  formatWide(text, ARRAYSIZE(text), L"%s，但内存不足，它们仍留在待办列表中", done);
  setStatus(text);
}

// Appends to text (of units, holding a text already) the chosen files, each on a line of
// its own, up to NAMED_FILES of them, and "等 N 个文件" when there are more: ticks outlive
// a copy, so the chosen rows need not be those the user clicked last.
void appendChosenFiles(wchar_t* text, size_t units, const uint64_t* numbers, uint64_t count) {
  size_t at = wcslen(text);
  for (uint64_t i = 0; i < count && i < NAMED_FILES && at < units; i++)
    at += (size_t)formatWide(text + at, units - at, L"\n%s", todoRows[numbers[i]].path);
  if (count > NAMED_FILES && at < units)
    formatWide(text + at, units - at, L"\n等 %llu 个文件", (unsigned long long)count);
}

// Fills destination (DESTINATION_UNITS) with the folder the user picks; false when the
// dialog was cancelled or the choice is no file-system path.
bool chooseDestination(const wchar_t* title, wchar_t* destination) {
  // The folder dialog of the new style needs an apartment-threaded COM on this thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  BROWSEINFOW browse{};
  browse.hwndOwner = mainWindow;
  browse.lpszTitle = title;
  browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&browse);
  wchar_t folder[FOLDER_PATH_UNITS] = L"";
  bool converted = false;
  if (chosen) {
    converted = SHGetPathFromIDListW(chosen, folder) && folder[0];
    CoTaskMemFree(chosen);
  }
  if (SUCCEEDED(com)) CoUninitialize();
  if (!converted) return false;
  wmemset(destination, 0, DESTINATION_UNITS);
  wmemcpy(destination, folder, wcsnlen(folder, KEPT_FOLDER_UNITS));
  return true;
}

void copyOrMove(bool move) {
  uint64_t* numbers;
  uint64_t count;
  if (!collectTodoTargets(&numbers, &count)) {
    showHint(L"请先勾选或选中要操作的文件。");
    return;
  }
  // A move takes the files from where they are, so its dialog says which ones.
  wchar_t title[QUESTION_TEXT_UNITS];
  formatWide(title, ARRAYSIZE(title), L"%s", move ? L"请选择移动到的目标文件夹" : L"请选择复制到的目标文件夹");
  if (move) appendChosenFiles(title, ARRAYSIZE(title), numbers, count);
  wchar_t destination[DESTINATION_UNITS];
  if (chooseDestination(title, destination)) {
    if (move)
      operateOnRows(FO_MOVE, QUIET_FLAGS, numbers, count, destination, L"移动操作未完成", L"已移动 %llu 个文件到目标位置");
    else
      operateOnRows(FO_COPY, QUIET_FLAGS, numbers, count, destination, L"复制操作未完成", L"已复制 %llu 个文件到目标位置");
  }
  memFree(numbers);
}

// Asks the three questions; false when the user declined. recycle tells the way chosen.
bool confirmDelete(const uint64_t* numbers, uint64_t count, bool* recycle) {
  wchar_t question[QUESTION_TEXT_UNITS];
  formatWide(question, ARRAYSIZE(question), L"确定要删除选中的 %llu 个文件吗？\n", (unsigned long long)count);
  appendChosenFiles(question, ARRAYSIZE(question), numbers, count);
  if (MessageBoxW(mainWindow, question, L"确认删除", MB_ICONQUESTION | MB_YESNO) != IDYES) return false;
  const int way = MessageBoxW(mainWindow,
                              L"请选择删除方式：\n\n[是]   放入回收站（可恢复）\n[否]   永久删除（不可恢复）\n[取消] 放弃删除",
                              L"删除方式", MB_ICONWARNING | MB_YESNOCANCEL);
  if (way == IDCANCEL) return false;
  *recycle = way == IDYES;
  if (*recycle) return true;
  return MessageBoxW(mainWindow, L"永久删除后文件将无法恢复！\n\n确定要继续吗？", L"二次确认",
                     MB_ICONWARNING | MB_YESNO | MB_DEFBUTTON2) == IDYES;
}

void deleteChosen() {
  uint64_t* numbers;
  uint64_t count;
  if (!collectTodoTargets(&numbers, &count)) {
    showHint(L"请先勾选或选中要删除的文件。");
    return;
  }
  bool recycle = false;
  if (confirmDelete(numbers, count, &recycle)) {
    // The shell does not say which files the bin took: one it could not take is deleted
    // for good once the user agrees to its warning. So the text claims no more than that
    // the files were deleted.
    if (recycle)
      operateOnRows(FO_DELETE, RECYCLE_FLAGS, numbers, count, nullptr, L"删除操作未完成",
                    L"已删除 %llu 个文件（回收站收下的可从中恢复）");
    else
      operateOnRows(FO_DELETE, QUIET_FLAGS, numbers, count, nullptr, L"删除操作未完成", L"已永久删除 %llu 个文件");
  }
  memFree(numbers);
}

}  // namespace

void onBatchCommand(int id) {
  if (batchRunning) return;
  batchRunning = true;
  switch (id) {
    case ID_TODO_COPY: copyOrMove(/*move=*/false); break;
    case ID_TODO_MOVE: copyOrMove(/*move=*/true); break;
    case ID_TODO_DELETE: deleteChosen(); break;
    default: break;
  }
  batchRunning = false;
}
