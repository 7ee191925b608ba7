#include "about/update_dialog.h"

#include <string.h>
#include <wchar.h>

#include "about/about_page.h"
#include "app/dpi.h"
#include "app/fonts.h"
#include "app/ids.h"
#include "app/memory.h"
#include "app/test_hooks.h"
#include "lists/clipboard.h"
#include "lists/format.h"

namespace {

// The dialog's lengths, here and in its controls, are 96-DPI pixels.
constexpr int DIALOG_WIDTH = 460;
constexpr int DIALOG_HEIGHT = 230;
constexpr UINT COPIED_CAPTION_MS = 2000;
constexpr int MESSAGE_UNITS = 512;

// Travels as the creation parameter; freed by WM_DESTROY.
struct UpdateDialogParams {
  const UpdateResult* result;
};

bool dialogClassRegistered;  // UI thread only

BOOL nextDialogMessage(MSG* message) {
#ifdef TAMLO_TEST_HOOKS
  if (InterlockedExchange(&testHooks.failNextDialogMessage, 0)) return -1;
#endif
  return GetMessageW(message, nullptr, 0, 0);
}

bool registerDialogClass(HINSTANCE instance) {
  if (dialogClassRegistered) return true;
  WNDCLASSEXW dialogClass{};
  dialogClass.cbSize = sizeof dialogClass;
  dialogClass.lpfnWndProc = UpdateDialogProc;
  dialogClass.hInstance = instance;
  dialogClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  dialogClass.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
  dialogClass.lpszClassName = UPDATE_DIALOG_CLASS;
  dialogClassRegistered = RegisterClassExW(&dialogClass) != 0;
  return dialogClassRegistered;
}

HWND addChild(HWND dialog, const wchar_t* className, DWORD style, DWORD exStyle,
              const wchar_t* text, int x, int y, int width, int height, int id, HFONT font) {
  HWND child = CreateWindowExW(exStyle, className, text, WS_CHILD | WS_VISIBLE | style, scaled(x),
                               scaled(y), scaled(width), scaled(height), dialog, (HMENU)(INT_PTR)id,
                               (HINSTANCE)GetWindowLongPtrW(dialog, GWLP_HINSTANCE), nullptr);
  if (child && font) SendMessageW(child, WM_SETFONT, (WPARAM)font, /*redraw=*/TRUE);
  return child;
}

LRESULT onCreate(HWND dialog, const CREATESTRUCTW* create) {
  auto* params = (UpdateDialogParams*)create->lpCreateParams;
  if (!params || !params->result) return -1;
  const UpdateResult* result = params->result;

  HWND icon = addChild(dialog, L"STATIC", SS_ICON, 0, L"", 16, 16, 32, 32, /*id=*/0, nullptr);
  if (icon) SendMessageW(icon, STM_SETICON, (WPARAM)LoadIconW(nullptr, IDI_INFORMATION), 0);
  wchar_t message[MESSAGE_UNITS];
  formatWide(message, MESSAGE_UNITS, L"检测到新版本 %s！\n\n当前版本：Ver%s\n最新版本：%s",
             result->version, APP_VERSION, result->version);
  addChild(dialog, L"STATIC", 0, 0, message, 64, 16, 360, 80, ID_UPDATE_DLG_MESSAGE, uiFont);
  addChild(dialog, L"STATIC", 0, 0, L"下载地址：", 16, 110, 70, 24, /*id=*/0, uiFont);
  // Tab stops let IsDialogMessageW move the focus between the address and the buttons.
  addChild(dialog, L"EDIT", ES_READONLY | ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE,
           result->downloadUrl, 86, 108, 340, 28, ID_UPDATE_DLG_ADDRESS, uiFont);
  addChild(dialog, L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0, L"复制地址", 86, 150, 100, 32,
           ID_UPDATE_DLG_COPY, strongFont);
  addChild(dialog, L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0, L"关闭", 326, 150, 100, 32,
           ID_UPDATE_DLG_CLOSE, strongFont);
  SetWindowPos(dialog, nullptr, 0, 0, scaled(DIALOG_WIDTH), scaled(DIALOG_HEIGHT),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Stored last: from here on WM_DESTROY owns the block.
  SetWindowLongPtrW(dialog, GWLP_USERDATA, (LONG_PTR)params);
  return 0;
}

}  // namespace

LRESULT CALLBACK UpdateDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* params = (UpdateDialogParams*)GetWindowLongPtrW(dialog, GWLP_USERDATA);
  switch (message) {
    case WM_CREATE: return onCreate(dialog, (const CREATESTRUCTW*)lParam);
    case WM_COMMAND:
      if (LOWORD(wParam) == ID_UPDATE_DLG_COPY) {
        if (params && params->result && copyTextToClipboard(dialog, params->result->downloadUrl,
                                                          wcslen(params->result->downloadUrl) + 1)) {
          SetDlgItemTextW(dialog, ID_UPDATE_DLG_COPY, L"已复制!");
          SetTimer(dialog, TIMER_COPIED_CAPTION, COPIED_CAPTION_MS, nullptr);
        }
        return 0;
      }
      if (LOWORD(wParam) == ID_UPDATE_DLG_CLOSE) {
        DestroyWindow(dialog);
        return 0;
      }
      break;
    case WM_TIMER:
      if (wParam == TIMER_COPIED_CAPTION) {
        KillTimer(dialog, TIMER_COPIED_CAPTION);
        SetDlgItemTextW(dialog, ID_UPDATE_DLG_COPY, L"复制地址");
      }
      return 0;
    case WM_CLOSE: DestroyWindow(dialog); return 0;
    case WM_DESTROY:
      memFree(params);
      SetWindowLongPtrW(dialog, GWLP_USERDATA, 0);
      return 0;
    default: break;
  }
  return DefWindowProcW(dialog, message, wParam, lParam);
}

void showUpdateDialog(HWND owner, const UpdateResult* result) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  if (!registerDialogClass(instance)) return;
  auto* params = (UpdateDialogParams*)memAlloc(sizeof(UpdateDialogParams));
  if (!params) return;
  params->result = result;
  RECT ownerBox{};
  GetWindowRect(owner, &ownerBox);
  const int width = scaled(DIALOG_WIDTH), height = scaled(DIALOG_HEIGHT);
  const int x = ownerBox.left + (ownerBox.right - ownerBox.left - width) / 2;
  const int y = ownerBox.top + (ownerBox.bottom - ownerBox.top - height) / 2;
  HWND dialog = CreateWindowExW(WS_EX_TOPMOST | WS_EX_DLGMODALFRAME, UPDATE_DIALOG_CLASS,
                                L"发现新版本", WS_POPUP | WS_CAPTION | WS_SYSMENU, x, y, width,
                                height, owner, nullptr, instance, params);
  if (!dialog) {
    memFree(params);
    return;
  }
  // Taken before the dialog is shown, which moves the focus to it.
  HWND focus = GetFocus();
  ShowWindow(dialog, SW_SHOW);
  UpdateWindow(dialog);

  // The owner stays enabled: this loop dispatches the main window's messages too.
  while (IsWindow(dialog)) {
    MSG message;
    const BOOL got = nextDialogMessage(&message);
    if (got == -1) {
      // The caller frees the result once this returns; an open dialog would still show it
      // and read it on its next copy.
      DestroyWindow(dialog);
      break;
    }
    if (got == 0) {
      // The quit message belongs to the main loop: end the dialog and hand it back.
      if (IsWindow(dialog)) DestroyWindow(dialog);
      PostQuitMessage((int)message.wParam);
      break;
    }
    if (!IsDialogMessageW(dialog, &message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  if (focus && IsWindow(focus)) SetFocus(focus);
}
