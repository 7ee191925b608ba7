/*
 * Plays a DPI change on a window and measures icons by their bitmaps. Sizes given at 96 DPI are
 * scaled before they are sent. Frame-scaling requests reach one shared list through a test hook,
 * so arm it before creating the window to be watched.
 */
#include "tests/support/screen_scale.h"

#include <stdlib.h>

#include "app/test_hooks.h"
#include "tests/support/shell_session.h"

int prefixDpi() {
  const char* given = getenv("TAMLO_SCREEN_DPI");
  return given && *given ? atoi(given) : 96;
}

RECT changeWindowDpi(HWND window, int dpi, int width, int height) {
  RECT now{};
  GetWindowRect(window, &now);
  RECT suggested{now.left, now.top, now.left + at(width, dpi), now.top + at(height, dpi)};
  // Sent, not posted, because lParam points at this stack frame. At 144 DPI a width of 800 becomes
  // 1200.
  SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), (LPARAM)&suggested);
  pumpFor(20);
  return suggested;
}

SIZE iconSize(HICON icon) {
  ICONINFO info{};
  SIZE size{};
  if (!icon || !GetIconInfo(icon, &info)) return size;
  BITMAP bitmap{};
  GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
  size.cx = bitmap.bmWidth;
  // A monochrome icon's mask holds the AND and the XOR image one above the other.
  size.cy = info.hbmColor ? bitmap.bmHeight : bitmap.bmHeight / 2;
  // GetIconInfo creates both bitmaps for the caller, who must delete them.
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  return size;
}

namespace {
std::vector<FrameScalingAsked> frameScalingAsked;  // UI thread only
}  // namespace

const std::vector<FrameScalingAsked>& watchFrameScaling() {
  // Callers hold a reference to this same list, so a later call empties what they see.
  frameScalingAsked.clear();
  testHooks.nonClientScalingAsked = [](HWND window, BOOL) {
    frameScalingAsked.push_back({window, GetWindow(window, GW_CHILD) == nullptr});
  };
  return frameScalingAsked;
}
