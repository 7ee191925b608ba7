#include "app/window_icons.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include "app/dpi.h"

WindowIcons classIcons;
WindowIcons changedIcons;

HICON scaledSystemIcon(PCWSTR name, int size, bool* owned) {
  using LoadIconWithScaleDownFunction = HRESULT(WINAPI*)(HINSTANCE, PCWSTR, int, int, HICON*);
  // Version 6 of the common controls has it (the manifest asks for that version), the
  // import library that mingw-w64 ships does not.
  static const auto function =
      systemFunction<LoadIconWithScaleDownFunction>(GetModuleHandleW(L"comctl32.dll"), "LoadIconWithScaleDown");
  HICON icon = nullptr;
  *owned = function && SUCCEEDED(function(nullptr, name, size, size, &icon)) && icon;
  return *owned ? icon : LoadIconW(nullptr, name);
}

WindowIcons makeWindowIcons(int dpi) {
  const int largeSize = scaleToDpi(LARGE_ICON_SIZE, dpi), smallSize = scaleToDpi(SMALL_ICON_SIZE, dpi);
  WindowIcons icons{};
  // The stock icon's file and index, read out at the sizes this DPI wants: the icons that
  // SHGSI_ICON hands out have the sizes of the DPI fixed at sign-in.
  SHSTOCKICONINFO stock{};
  stock.cbSize = sizeof stock;
  if (SUCCEEDED(SHGetStockIconInfo(SIID_FIND, SHGSI_ICONLOCATION, &stock)) &&
      SHDefExtractIconW(stock.szPath, stock.iIcon, 0, &icons.large, &icons.small,
                        MAKELONG(largeSize, smallSize)) == S_OK) {
    icons.largeOwned = icons.large != nullptr;
    icons.smallOwned = icons.small != nullptr;
  }
  if (!icons.large) icons.large = scaledSystemIcon(IDI_APPLICATION, largeSize, &icons.largeOwned);
  if (!icons.small) icons.small = scaledSystemIcon(IDI_APPLICATION, smallSize, &icons.smallOwned);
  return icons;
}

void destroyWindowIcons(WindowIcons* icons) {
  if (icons->largeOwned && icons->large) DestroyIcon(icons->large);
  if (icons->smallOwned && icons->small) DestroyIcon(icons->small);
  *icons = WindowIcons{};
}

void remakeWindowIcons(HWND window, int dpi) {
  WindowIcons made = makeWindowIcons(dpi);
  SendMessageW(window, WM_SETICON, ICON_BIG, (LPARAM)made.large);
  SendMessageW(window, WM_SETICON, ICON_SMALL, (LPARAM)made.small);
  // The window no longer shows the icons of the previous change.
  destroyWindowIcons(&changedIcons);
  changedIcons = made;
}

void releaseWindowIcons() {
  destroyWindowIcons(&classIcons);
  destroyWindowIcons(&changedIcons);
}
