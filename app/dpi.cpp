#include "app/dpi.h"

int windowDpi = BASE_DPI;

void resetWindowDpi() { windowDpi = BASE_DPI; }

namespace {

using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);

// Looked up at run time: Windows 7 and 8.1 have no GetDpiForWindow, and a program that
// imported it would not start there.
GetDpiForWindowFunction getDpiForWindow() {
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  FARPROC found = user32 ? GetProcAddress(user32, "GetDpiForWindow") : nullptr;
  // Through the generic function type, which converts to any other without a warning.
  return reinterpret_cast<GetDpiForWindowFunction>(reinterpret_cast<void (*)()>(found));
}

}  // namespace

int dpiOfWindow(HWND window) {
  static const GetDpiForWindowFunction function = getDpiForWindow();
  const int dpi = function && window ? (int)function(window) : 0;
  return dpi > 0 ? dpi : screenDpi();
}

int screenDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
  if (screen) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : BASE_DPI;
}
