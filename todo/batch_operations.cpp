#include "todo/batch_operations.h"

#include <shlobj.h>
#include <wchar.h>

#include "app/ids.h"
#include "app/memory.h"
#include "app/shared_state.h"
#include "app/status_line.h"
#include "lists/format.h"
#include "todo/chosen_files.h"
#include "todo/todo_list.h"

namespace {

constexpr int RESULT_TEXT_UNITS = 200;
constexpr int REFUSAL_TEXT_UNITS = 1024;
constexpr int QUESTION_TEXT_UNITS = 256;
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

#ifdef TAMLO_TEST_HOOKS
void (*shellOperationHook)(const SHFILEOPSTRUCTW&);  // UI thread only
#endif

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
  if (shellOperationHook) shellOperationHook(operation);
#endif
  const int result = SHFileOperationW(&operation);
  return result == 0 && !operation.fAnyOperationsAborted;
}

// Says why the chosen rows cannot go to the shell, naming the file; false when they can.
// A vanished file ends the command as not finished, as the shell would report it: it does
// not always (Wine's move of a lone missing file returns success, which would drop its
// row), so every file is looked for before anything is done.
bool refuseChosen(const uint64_t* numbers, uint64_t count, ChosenUse use, const wchar_t* unfinishedText) {
  const ChosenCheck check = checkChosenRows(numbers, count, use);
  if (check.problem == ChosenProblem::None) return false;
  const FileRow& row = todoRows[check.row];
  wchar_t text[REFUSAL_TEXT_UNITS];
  switch (check.problem) {
    case ChosenProblem::Missing: setStatus(unfinishedText); return true;
    case ChosenProblem::NoMemory: return true;
    case ChosenProblem::Unusable:
      formatWide(text, ARRAYSIZE(text),
                 L"“%s”\n\n无法按所列路径操作此文件（路径不完整，或含通配符 * ?，或名称以点或空格结尾），未执行任何操作。",
                 row.path);
      break;
    case ChosenProblem::SameName:
      formatWide(text, ARRAYSIZE(text),
                 L"选中的文件中有多个名为“%s”的文件，放入同一文件夹会相互覆盖，未执行任何操作。",
                 row.path + (row.pathLength - row.nameLength));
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
  if (refuseChosen(numbers, count, use, unfinishedText)) return;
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
  wchar_t destination[DESTINATION_UNITS];
  if (chooseDestination(move ? L"请选择移动到的目标文件夹" : L"请选择复制到的目标文件夹", destination)) {
    if (move)
      operateOnRows(FO_MOVE, QUIET_FLAGS, numbers, count, destination, L"移动操作未完成", L"已移动 %llu 个文件到目标位置");
    else
      operateOnRows(FO_COPY, QUIET_FLAGS, numbers, count, destination, L"复制操作未完成", L"已复制 %llu 个文件到目标位置");
  }
  memFree(numbers);
}

// Asks the three questions; false when the user declined. recycle tells the way chosen.
bool confirmDelete(uint64_t count, bool* recycle) {
  wchar_t question[QUESTION_TEXT_UNITS];
  formatWide(question, ARRAYSIZE(question), L"确定要删除选中的 %llu 个文件吗？", (unsigned long long)count);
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
  if (confirmDelete(count, &recycle)) {
    if (recycle)
      operateOnRows(FO_DELETE, RECYCLE_FLAGS, numbers, count, nullptr, L"删除操作未完成",
                    L"已将 %llu 个文件放入回收站");
    else
      operateOnRows(FO_DELETE, QUIET_FLAGS, numbers, count, nullptr, L"删除操作未完成", L"已永久删除 %llu 个文件");
  }
  memFree(numbers);
}

}  // namespace

void onBatchCommand(int id) {
  switch (id) {
    case ID_TODO_COPY: copyOrMove(/*move=*/false); break;
    case ID_TODO_MOVE: copyOrMove(/*move=*/true); break;
    case ID_TODO_DELETE: deleteChosen(); break;
    default: break;
  }
}

#ifdef TAMLO_TEST_HOOKS
void setShellOperationHook(void (*hook)(const SHFILEOPSTRUCTW& operation)) { shellOperationHook = hook; }
#endif
