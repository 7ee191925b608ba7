#pragma once
// The main window's icons: the shell's stock "find" icon, made at the window's DPI in the
// two sizes Windows shows it at (32 and 16 pixels at 96 DPI), again after every change of DPI.
#include <windows.h>

// The large and small icon of one DPI, and whether each was made for the program (and is
// destroyed by it) or is the system's shared application icon (which is never destroyed).
struct WindowIcons {
  HICON large, small;
  bool largeOwned, smallOwned;
};

constexpr int LARGE_ICON_SIZE = 32;  // at 96 DPI
constexpr int SMALL_ICON_SIZE = 16;

// A system icon (IDI_INFORMATION, IDI_APPLICATION) scaled down from its largest image to
// `size`, which the caller destroys; where it cannot be, the shared one of the system's
// size, which nobody destroys. *owned tells which.
HICON scaledSystemIcon(PCWSTR name, int size, bool* owned);

// The stock icon at `dpi`; where the shell has none, the system application icon at that
// size, and where even that cannot be scaled, the shared one.
WindowIcons makeWindowIcons(int dpi);
// Destroys what the program made and clears the record.
void destroyWindowIcons(WindowIcons* icons);

// The icons the window class was registered with, made at the DPI the window opens at;
// the class holds them until it is unregistered. UI thread only.
extern WindowIcons classIcons;
// The icons given to the window with WM_SETICON after a change of DPI, which Windows shows
// in place of the class's; empty until the first change. UI thread only.
extern WindowIcons changedIcons;

// Gives the window icons made at `dpi` and destroys those it held before.
void remakeWindowIcons(HWND window, int dpi);
// The class's and the window's icons, once neither class nor window holds them.
void releaseWindowIcons();
