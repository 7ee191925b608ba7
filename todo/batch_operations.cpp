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
#include "todo/shown_path.h"
#include "todo/todo_list.h"

namespace {

// A question names at most NAMED_FILES files, each on a line of its own, after a first line
// that may name the destination; a refusal names at most two paths. Each is shown with its
// escapes, up to SHOWN_PATH_UNITS.
constexpr int NAMED_FILES = 5;
constexpr size_t QUESTION_TEXT_UNITS = (NAMED_FILES + 1) * SHOWN_PATH_UNITS + 256;
constexpr size_t REFUSAL_TEXT_UNITS = 2 * SHOWN_PATH_UNITS + 256;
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

// One kind of batch: what the shell is asked to do, and the texts of its outcomes.
struct Batch {
  UINT function;
  FILEOP_FLAGS flags;
  ChosenUse use;
  const wchar_t* unfinishedText;
  const wchar_t* doneFormat;  // the count of files
  // When some files did not go as asked: their count, unremovedNote or nothing, and the
  // first of them.
  const wchar_t* partialFormat;
  // The files that went, whose rows could not be removed for want of memory.
  const wchar_t* unremovedNote;
};

const wchar_t* const DELETE_PARTIAL_FORMAT = L"删除未全部完成：%llu 个文件未能删除，仍留在待办列表中%s，首个为“%s”";
const wchar_t* const DELETE_UNREMOVED_NOTE = L"（已删除的因内存不足也仍在列表中）";

const Batch COPY_BATCH = {FO_COPY, QUIET_FLAGS, ChosenUse::Copy, L"复制操作未完成", L"已复制 %llu 个文件到目标位置",
                          L"复制未全部完成：%llu 个文件未能复制到目标位置%s，首个为“%s”", L""};
const Batch MOVE_BATCH = {FO_MOVE, QUIET_FLAGS, ChosenUse::Move, L"移动操作未完成", L"已移动 %llu 个文件到目标位置",
                          L"移动未全部完成：%llu 个文件未能移动，仍留在待办列表中%s，首个为“%s”",
                          L"（已移动的因内存不足也仍在列表中）"};
// The shell does not say which files the bin took: one it could not take is deleted for
// good once the user agrees to its warning. So the text claims no more than that the
// files were deleted.
const Batch RECYCLE_BATCH = {FO_DELETE, RECYCLE_FLAGS, ChosenUse::Delete, L"删除操作未完成",
                             L"已删除 %llu 个文件（回收站收下的可从中恢复）",
                             DELETE_PARTIAL_FORMAT, DELETE_UNREMOVED_NOTE};
const Batch PERMANENT_BATCH = {FO_DELETE, QUIET_FLAGS, ChosenUse::Delete, L"删除操作未完成", L"已永久删除 %llu 个文件",
                               DELETE_PARTIAL_FORMAT, DELETE_UNREMOVED_NOTE};

void showHint(const wchar_t* text) { MessageBoxW(mainWindow, text, L"提示", MB_ICONINFORMATION); }

// True when the shell finished: it returned 0 and nothing was aborted.
bool runShellOperation(const Batch& batch, const wchar_t* sources, const wchar_t* destination) {
  SHFILEOPSTRUCTW operation{};
  operation.hwnd = mainWindow;
  operation.wFunc = batch.function;
  operation.pFrom = sources;
  operation.pTo = destination;
  operation.fFlags = batch.flags;
  operation.fAnyOperationsAborted = FALSE;
#ifdef TAMLO_TEST_HOOKS
  if (testHooks.shellOperationStarting) testHooks.shellOperationStarting(operation);
  if (testHooks.shellOperationReplaced) {
    const int replaced = testHooks.shellOperationReplaced(&operation);
    return replaced == 0 && !operation.fAnyOperationsAborted;
  }
#endif
  const int result = SHFileOperationW(&operation);
  return result == 0 && !operation.fAnyOperationsAborted;
}

// The words for an error that keeps a file from being read.
void describeError(uint32_t error, wchar_t* text, size_t units) {
  if (error == ERROR_ACCESS_DENIED)
    formatWide(text, units, L"拒绝访问");
  else if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
    formatWide(text, units, L"文件正被其他程序使用");
  else
    formatWide(text, units, L"错误代码 %u", (unsigned)error);
}

// Says in a box why the chosen rows cannot go to the shell, naming the file or the
// destination; false when they can. Everything the shell would stop at half way is looked
// for before anything is done: a vanished or unreadable file (Wine's move of a lone
// vanished file even reports it as moved, dropping its row), a path longer than it takes,
// a destination that is no folder, or the files' own folder (which Wine reports as a
// success).
bool refuseChosen(const uint64_t* numbers, uint64_t count, ChosenUse use, const wchar_t* destination) {
  const ChosenCheck check = checkChosenRows(numbers, count, use, destination);
  if (check.problem == ChosenProblem::None) return false;
  if (check.problem == ChosenProblem::NoMemory) return true;
  const FileRow& row = todoRows[check.row];
  wchar_t path[SHOWN_PATH_UNITS], name[SHOWN_PATH_UNITS], folder[SHOWN_PATH_UNITS] = L"";
  formatShownPath(path, ARRAYSIZE(path), row.path, row.pathLength);
  formatShownPath(name, ARRAYSIZE(name), fileNameOf(row), row.nameLength);
  if (destination) formatShownPath(folder, ARRAYSIZE(folder), destination, wcslen(destination));
  wchar_t text[REFUSAL_TEXT_UNITS];
  switch (check.problem) {
    case ChosenProblem::Missing:
      formatWide(text, ARRAYSIZE(text), L"“%s”\n\n此文件已不存在，未执行任何操作。", path);
      break;
    case ChosenProblem::Inaccessible: {
      wchar_t reason[64];
      describeError(check.error, reason, ARRAYSIZE(reason));
      formatWide(text, ARRAYSIZE(text), L"“%s”\n\n无法访问此文件（%s），未执行任何操作。", path, reason);
      break;
    }
    case ChosenProblem::Unusable:
      formatWide(text, ARRAYSIZE(text),
                 L"“%s”\n\n无法按所列路径操作此文件（路径不完整，或含通配符 * ? 或冒号，或名称以点或空格结尾，"
                 L"或是 CON、NUL、COM1 等设备名），未执行任何操作。",
                 path);
      break;
    case ChosenProblem::TooLong:
      formatWide(text, ARRAYSIZE(text),
                 L"“%s”\n\n此文件的路径太长，系统的文件操作无法处理超过 %u 个字符的路径，未执行任何操作。", path,
                 (unsigned)SHELL_PATH_UNITS);
      break;
    case ChosenProblem::TargetTooLong: {
      // The destination and the name each fit a row, so their join fits twice that.
      wchar_t target[2 * ROW_PATH_UNITS];
      const uint32_t units = targetPath(destination, row, target, ARRAYSIZE(target));
      wchar_t shownTarget[SHOWN_PATH_UNITS];
      formatShownPath(shownTarget, ARRAYSIZE(shownTarget), target, units);
      formatWide(text, ARRAYSIZE(text),
                 L"“%s”\n\n放入目标文件夹后此文件的路径太长，系统的文件操作无法处理超过 %u 个字符的路径，未执行任何操作。",
                 shownTarget, (unsigned)SHELL_PATH_UNITS);
      break;
    }
    case ChosenProblem::NotAFolder:
      formatWide(text, ARRAYSIZE(text), L"“%s”\n\n目标不是一个现有的文件夹，未执行任何操作。", folder);
      break;
    case ChosenProblem::DestinationInaccessible:
      formatWide(text, ARRAYSIZE(text), L"“%s”\n\n无法访问目标文件夹，未执行任何操作。", folder);
      break;
    case ChosenProblem::OwnFolder:
      formatWide(text, ARRAYSIZE(text), L"“%s”\n\n目标文件夹就是“%s”所在的文件夹，未执行任何操作。", folder, name);
      break;
    case ChosenProblem::SameName:
      formatWide(text, ARRAYSIZE(text),
                 L"选中的文件中有多个名为“%s”的文件，放入同一文件夹会相互覆盖，未执行任何操作。", name);
      break;
    default:
      formatWide(text, ARRAYSIZE(text),
                 L"“%s”\n\n此文件自列出后已改变（已不是列表中的那个文件），未执行任何操作。\n请重新扫描或重建索引后再操作。",
                 path);
      break;
  }
  MessageBoxW(mainWindow, text, L"提示", MB_ICONWARNING);
  return true;
}

// After the shell reported success, says what the disk shows: the batch's success text
// when every file went as asked, else how many did not and the first of them. The rows
// of the files that left their place (move, delete) leave the list; the others stay.
void reportWhatWent(const Batch& batch, uint64_t* numbers, uint64_t count, const wchar_t* destination) {
  uint64_t firstStaying = 0;
  const uint64_t went = sortOutWhatWent(numbers, count, batch.use, destination, &firstStaying);
  // Named before the removal, which renumbers the rows.
  wchar_t staying[SHOWN_PATH_UNITS] = L"";
  if (went < count) {
    const FileRow& row = todoRows[firstStaying];
    formatShownPath(staying, ARRAYSIZE(staying), row.path, row.pathLength);
  }
  const bool removed = batch.use == ChosenUse::Copy || went == 0 || removeTodoRows(numbers, went);
  wchar_t text[STATUS_TEXT_UNITS];
  if (went < count) {
    formatWide(text, ARRAYSIZE(text), batch.partialFormat, (unsigned long long)(count - went),
               removed ? L"" : batch.unremovedNote, staying);
    setStatus(text);
    return;
  }
  wchar_t done[STATUS_TEXT_UNITS];
  formatWide(done, ARRAYSIZE(done), batch.doneFormat, (unsigned long long)count);
  if (removed) {
    setStatus(done);
    return;
  }
  // The files are gone from where the rows say; the rows must not look removed.
  formatWide(text, ARRAYSIZE(text), L"%s，但内存不足，它们仍留在待办列表中", done);
  setStatus(text);
}

// Runs the batch over the chosen rows and reports its outcome.
void operateOnRows(const Batch& batch, uint64_t* numbers, uint64_t count, const wchar_t* destination) {
  if (refuseChosen(numbers, count, batch.use, destination)) return;
  wchar_t* sources = buildPathList(numbers, count);
  if (!sources) return;
  const bool finished = runShellOperation(batch, sources, destination);
  memFree(sources);
  if (!finished) {
    setStatus(batch.unfinishedText);
    return;
  }
  reportWhatWent(batch, numbers, count, destination);
}

// Appends to text (of units, holding a text already) the chosen files, each on a line of
// its own, up to NAMED_FILES of them, and "等 N 个文件" when there are more: ticks outlive
// a copy, so the chosen rows need not be those the user clicked last.
void appendChosenFiles(wchar_t* text, size_t units, const uint64_t* numbers, uint64_t count) {
  size_t at = wcslen(text);
  for (uint64_t i = 0; i < count && i < NAMED_FILES && at + 1 < units; i++) {
    text[at++] = L'\n';
    at += formatShownPath(text + at, units - at, todoRows[numbers[i]].path, todoRows[numbers[i]].pathLength);
  }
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

// The move takes the files away from where the user knows them, so it asks, naming them
// and the folder, with No as the default.
bool confirmMove(const uint64_t* numbers, uint64_t count, const wchar_t* destination) {
  wchar_t folder[SHOWN_PATH_UNITS];
  formatShownPath(folder, ARRAYSIZE(folder), destination, wcslen(destination));
  wchar_t question[QUESTION_TEXT_UNITS];
  formatWide(question, ARRAYSIZE(question), L"确定要将以下 %llu 个文件移动到 %s 吗？\n", (unsigned long long)count,
             folder);
  appendChosenFiles(question, ARRAYSIZE(question), numbers, count);
  return MessageBoxW(mainWindow, question, L"确认移动", MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON2) == IDYES;
}

void copyOrMove(bool move) {
  uint64_t* numbers;
  uint64_t count;
  if (!collectTodoTargets(&numbers, &count)) {
    showHint(L"请先勾选或选中要操作的文件。");
    return;
  }
  wchar_t destination[DESTINATION_UNITS];
  if (chooseDestination(move ? L"请选择移动到的目标文件夹" : L"请选择复制到的目标文件夹", destination)) {
    if (!move)
      operateOnRows(COPY_BATCH, numbers, count, destination);
    else if (confirmMove(numbers, count, destination))
      operateOnRows(MOVE_BATCH, numbers, count, destination);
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
  if (confirmDelete(numbers, count, &recycle))
    operateOnRows(recycle ? RECYCLE_BATCH : PERMANENT_BATCH, numbers, count, /*destination=*/nullptr);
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

bool keepOpenForBatch() {
  if (!batchRunning) return false;
  MessageBoxW(mainWindow, L"文件操作仍在进行中，请等它结束后再关闭窗口。", L"提示", MB_ICONINFORMATION);
  return true;
}
