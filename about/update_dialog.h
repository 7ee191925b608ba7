#pragma once
// The small topmost dialog that announces a newer version and copies its address.
#include <windows.h>

#include "app/messages.h"

constexpr wchar_t UPDATE_DIALOG_CLASS[] = L"TamloUpdateDlgClass";
constexpr UINT_PTR TIMER_COPIED_CAPTION = 1;  // dialog timer: "已复制!" goes back after 2 s

// Shows the dialog centred on owner and runs its own message loop; returns when the
// dialog has closed. The result must live until then. UI thread only.
void showUpdateDialog(HWND owner, const UpdateResult* result);
LRESULT CALLBACK UpdateDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
