#include "app/dpi.h"

#include "app/test_hooks.h"

int windowDpi = BASE_DPI;

void resetWindowDpi() { windowDpi = BASE_DPI; }

namespace {

HMODULE user32() { return GetModuleHandleW(L"user32.dll"); }

// shcore is not loaded by default; only the system folder is searched for it, never the
// program's own. Windows 7 has neither the DLL nor, without its update, the flag: both
// leave the function missing.
HMODULE shcore() {
  static const HMODULE module = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  return module;
}

using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
using GetDpiForMonitorFunction = HRESULT(WINAPI*)(HMONITOR, int type, UINT* x, UINT* y);
using EnableNonClientDpiScalingFunction = BOOL(WINAPI*)(HWND);
constexpr int MDT_EFFECTIVE_DPI_TYPE = 0;  // MONITOR_DPI_TYPE's MDT_EFFECTIVE_DPI

}  // namespace

int dpiOfWindow(HWND window) {
  static const auto function = systemFunction<GetDpiForWindowFunction>(user32(), "GetDpiForWindow");
  const int dpi = function && window ? (int)function(window) : 0;
  return dpi > 0 ? dpi : screenDpi();
}

int dpiOfMonitor(HMONITOR monitor) {
  static const auto function = systemFunction<GetDpiForMonitorFunction>(shcore(), "GetDpiForMonitor");
  bool answers = function && monitor;
#ifdef TAMLO_TEST_HOOKS
  if (testHooks.monitorDpi > 0) return testHooks.monitorDpi;
  answers = answers && testHooks.monitorDpi == 0;
#endif
  UINT x = 0, y = 0;
  if (answers && SUCCEEDED(function(monitor, MDT_EFFECTIVE_DPI_TYPE, &x, &y)) && y > 0) return (int)y;
  return screenDpi();
}

int screenDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
  if (screen) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : BASE_DPI;
}

RECT workAreaOf(HMONITOR monitor) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (monitor && GetMonitorInfoW(monitor, &info)) return info.rcWork;
  return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

void enableNonClientScaling(HWND window) {
  static const auto function =
      systemFunction<EnableNonClientDpiScalingFunction>(user32(), "EnableNonClientDpiScaling");
  if (!function) return;
  const BOOL enabled = function(window);
#ifdef TAMLO_TEST_HOOKS
  if (testHooks.nonClientScalingAsked) testHooks.nonClientScalingAsked(window, enabled);
#else
  (void)enabled;
#endif
}
