#pragma once
// The to-do page in the real window: rows of real files put into the scan results and
// marked into the list with the real mark button, and the list view's ticks and selection.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "index/index_store.h"
#include "tests/support/dialog_answerer.h"
#include "tests/support/shell_session.h"

// A session on the to-do page; at the end every block of the session is freed.
class TodoPageTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Clicks a button with the given answers to the dialogs it opens; what was seen.
  std::vector<SeenDialog> click(int id, std::vector<Answer> script = {});

  long liveBefore = 0;
  std::unique_ptr<ShellSession> shell;
};

// The row a walk would make for an existing file, with its facts from the file system.
FileRow rowOf(const std::wstring& path);
// Makes *marks one byte per row of rows (at least one), set at the positions in marked.
void setMarks(uint8_t** marks, uint64_t* size, uint64_t rows, const std::vector<uint64_t>& marked);
// Replaces the scan results with rows (under indexLock) and marks the listed ones.
void setScanRows(const std::vector<FileRow>& rows, const std::vector<uint64_t>& marked);
// Marks every row of the paths with the scan list's mark button.
void markIntoTodo(const std::vector<std::wstring>& paths);

HWND todoView();
std::vector<std::wstring> todoPaths();
// The file names shown in the view's first column, item by item.
std::vector<std::wstring> viewNames();
// The state image of every item: 1 the empty box, 2 the ticked one.
std::vector<UINT> stateImages();
std::vector<int> selectedItems();
void setTick(int item, bool ticked);
void setSelected(int item, bool selected);
