#include "about/update_dialog.h"

#include <string.h>
#include <wchar.h>

#include "about/about_page.h"
#include "app/dpi.h"
#include "app/fonts.h"
#include "app/ids.h"
#include "app/memory.h"
#include "app/test_hooks.h"
#include "app/window_icons.h"
#include "lists/clipboard.h"
#include "lists/format.h"

namespace {

// The dialog's lengths, here and in its controls, are 96-DPI pixels.
constexpr int DIALOG_WIDTH = 460;
constexpr int DIALOG_HEIGHT = 230;
constexpr int ICON_SIZE = 32;
constexpr UINT COPIED_CAPTION_MS = 2000;
constexpr int MESSAGE_UNITS = 512;

enum DialogFont { NO_FONT, TEXT_FONT, BUTTON_FONT };

// One child of the dialog, in the order they are made.
struct DialogChild {
  const wchar_t* className;
  DWORD style, exStyle;
  int x, y, width, height;
  int id;
  DialogFont font;
};

// Tab stops let IsDialogMessageW move the focus between the address and the buttons.
constexpr DialogChild CHILDREN[] = {
    {L"STATIC", SS_ICON, 0, 16, 16, ICON_SIZE, ICON_SIZE, /*id=*/0, NO_FONT},
    {L"STATIC", 0, 0, 64, 16, 360, 80, ID_UPDATE_DLG_MESSAGE, TEXT_FONT},
    {L"STATIC", 0, 0, 16, 110, 70, 24, /*id=*/0, TEXT_FONT},
    {L"EDIT", ES_READONLY | ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, 86, 108, 340, 28,
     ID_UPDATE_DLG_ADDRESS, TEXT_FONT},
    {L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0, 86, 150, 100, 32, ID_UPDATE_DLG_COPY, BUTTON_FONT},
    {L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0, 326, 150, 100, 32, ID_UPDATE_DLG_CLOSE, BUTTON_FONT},
};
constexpr int CHILD_COUNT = (int)(sizeof CHILDREN / sizeof CHILDREN[0]);
constexpr int ICON_CHILD = 0;

// Travels as the creation parameter; freed by WM_DESTROY with the fonts and the icon.
struct UpdateDialogParams {
  const UpdateResult* result;
  // The dialog's own DPI: the owner's when it opens centred on it, then what WM_DPICHANGED
  // says. The dialog is a window of its own, which stays where it is when the main window
  // moves to a screen of another scale, and may move to one without it.
  int dpi;
  // The fonts of uiFont's and strongFont's sizes and the information icon, made at dpi.
  HFONT textFont, buttonFont;
  HICON icon;
  bool iconOwned;
  HWND children[CHILD_COUNT];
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
  // A failed registration leaves the flag false, so the next call tries again.
  dialogClassRegistered = RegisterClassExW(&dialogClass) != 0;
  return dialogClassRegistered;
}

void releaseDpiResources(UpdateDialogParams* params) {
  if (params->textFont) DeleteObject(params->textFont);
  if (params->buttonFont) DeleteObject(params->buttonFont);
  if (params->iconOwned && params->icon) DestroyIcon(params->icon);
  params->textFont = params->buttonFont = nullptr;
  params->icon = nullptr;
  params->iconOwned = false;
}

// The fonts and the icon at params->dpi, given to the children that show them; what they
// showed before is released once they no longer do.
void applyDpi(UpdateDialogParams* params) {
  UpdateDialogParams old = *params;
  params->textFont = makeFont(9, /*semibold=*/false, params->dpi);
  params->buttonFont = makeFont(10, /*semibold=*/true, params->dpi);
  params->icon = scaledSystemIcon(IDI_INFORMATION, scaleToDpi(ICON_SIZE, params->dpi), &params->iconOwned);
  const HFONT fonts[] = {nullptr, params->textFont, params->buttonFont};
  for (int i = 0; i < CHILD_COUNT; i++) {
    HWND child = params->children[i];
    if (!child) continue;
    if (CHILDREN[i].font != NO_FONT) SendMessageW(child, WM_SETFONT, (WPARAM)fonts[CHILDREN[i].font], /*redraw=*/TRUE);
    const int dpi = params->dpi;
    SetWindowPos(child, nullptr, scaleToDpi(CHILDREN[i].x, dpi), scaleToDpi(CHILDREN[i].y, dpi),
                 scaleToDpi(CHILDREN[i].width, dpi), scaleToDpi(CHILDREN[i].height, dpi),
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (params->children[ICON_CHILD]) SendMessageW(params->children[ICON_CHILD], STM_SETICON, (WPARAM)params->icon, 0);
  releaseDpiResources(&old);
}

LRESULT onCreate(HWND dialog, const CREATESTRUCTW* create) {
  auto* params = (UpdateDialogParams*)create->lpCreateParams;
  if (!params || !params->result) return -1;
  const UpdateResult* result = params->result;

  wchar_t message[MESSAGE_UNITS];
  formatWide(message, MESSAGE_UNITS, L"检测到新版本 %s！\n\n当前版本：Ver%s\n最新版本：%s",
             result->version, APP_VERSION, result->version);
  const wchar_t* texts[CHILD_COUNT] = {L"", message, L"下载地址：", result->downloadUrl, L"复制地址", L"关闭"};
  HINSTANCE instance = (HINSTANCE)GetWindowLongPtrW(dialog, GWLP_HINSTANCE);
  for (int i = 0; i < CHILD_COUNT; i++) {
    const DialogChild& child = CHILDREN[i];
    // Made at no size: applyDpi places them.
    params->children[i] = CreateWindowExW(child.exStyle, child.className, texts[i],
                                          WS_CHILD | WS_VISIBLE | child.style, 0, 0, 0, 0, dialog,
                                          (HMENU)(INT_PTR)child.id, instance, nullptr);
  }
  applyDpi(params);
  SetWindowPos(dialog, nullptr, 0, 0, scaleToDpi(DIALOG_WIDTH, params->dpi), scaleToDpi(DIALOG_HEIGHT, params->dpi),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Stored last: from here on WM_DESTROY owns the block.
  SetWindowLongPtrW(dialog, GWLP_USERDATA, (LONG_PTR)params);
  return 0;
}

// The dialog moved to a screen of another scale: it takes the rectangle Windows suggests,
// with its children, fonts and icon at the new DPI.
LRESULT onDpiChanged(HWND dialog, UpdateDialogParams* params, WPARAM wParam, const RECT* suggested) {
  const int dpi = HIWORD(wParam);
  if (!params || dpi <= 0) return 0;
  params->dpi = dpi;
  applyDpi(params);
  if (suggested)
    SetWindowPos(dialog, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                 suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
  RedrawWindow(dialog, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
  return 0;
}

}  // namespace

const size_t UPDATE_DIALOG_BLOCK_BYTES = sizeof(UpdateDialogParams);

LRESULT CALLBACK UpdateDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* params = (UpdateDialogParams*)GetWindowLongPtrW(dialog, GWLP_USERDATA);
  switch (message) {
    case WM_NCCREATE:
      enableNonClientScaling(dialog);
      break;
    case WM_CREATE: return onCreate(dialog, (const CREATESTRUCTW*)lParam);
    case WM_DPICHANGED: return onDpiChanged(dialog, params, wParam, (const RECT*)lParam);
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
      if (params) releaseDpiResources(params);
      memFree(params);
      SetWindowLongPtrW(dialog, GWLP_USERDATA, 0);
      return 0;
    default: break;
  }
  return DefWindowProcW(dialog, message, wParam, lParam);
}

HWND openUpdateDialog(HWND owner, const UpdateResult* result) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  if (!registerDialogClass(instance)) return nullptr;
  auto* params = (UpdateDialogParams*)memAllocZeroed(sizeof(UpdateDialogParams));
  if (!params) return nullptr;
  params->result = result;
  params->dpi = windowDpi;
  RECT ownerBox{};
  GetWindowRect(owner, &ownerBox);
  const int width = scaleToDpi(DIALOG_WIDTH, params->dpi), height = scaleToDpi(DIALOG_HEIGHT, params->dpi);
  const int x = ownerBox.left + (ownerBox.right - ownerBox.left - width) / 2;
  const int y = ownerBox.top + (ownerBox.bottom - ownerBox.top - height) / 2;
  HWND dialog = CreateWindowExW(WS_EX_TOPMOST | WS_EX_DLGMODALFRAME, UPDATE_DIALOG_CLASS,
                                L"发现新版本", WS_POPUP | WS_CAPTION | WS_SYSMENU, x, y, width,
                                height, owner, nullptr, instance, params);
  if (!dialog) {
    // WM_DESTROY frees the block only once WM_CREATE has stored it.
    memFree(params);
    return nullptr;
  }
  ShowWindow(dialog, SW_SHOW);
  UpdateWindow(dialog);
  return dialog;
}

void showUpdateDialog(HWND owner, const UpdateResult* result) {
  // Taken before the dialog is shown, which moves the focus to it.
  HWND focus = GetFocus();
  HWND dialog = openUpdateDialog(owner, result);
  if (!dialog) return;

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
