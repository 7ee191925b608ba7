#pragma once
// The small topmost dialog that announces a newer version and copies its address.
#include <windows.h>

#include "app/messages.h"

constexpr wchar_t UPDATE_DIALOG_CLASS[] = L"TamloUpdateDlgClass";
constexpr UINT_PTR TIMER_COPIED_CAPTION = 1;  // dialog timer: "已复制!" goes back after 2 s

// Shows the dialog centred on owner and runs its own message loop; returns when the
// dialog has closed. The result must live until then. UI thread only.
void showUpdateDialog(HWND owner, const UpdateResult* result);
// Makes and shows the dialog centred on owner, at the owner's DPI, without a loop of its
// own; null when it cannot be made. The result must live as long as the dialog.
HWND openUpdateDialog(HWND owner, const UpdateResult* result);
// The size of the block each dialog allocates, for the tests that make it fail.
extern const size_t UPDATE_DIALOG_BLOCK_BYTES;
LRESULT CALLBACK UpdateDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
