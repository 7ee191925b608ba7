#pragma once
#include <windows.h>

// Made in WM_CREATE, deleted at exit when every worker has stopped. UI thread only.
extern HFONT uiFont;       // 9 pt regular: every control by default
extern HFONT strongFont;   // 10 pt semibold: tabs, group box, action buttons
extern HFONT readingFont;  // 10 pt regular: about texts
extern HFONT timingFont;   // 9 pt semibold: status texts that report a timing

// "Microsoft YaHei UI" at the screen's DPI, falling back to "Microsoft YaHei"; null when
// neither can be made.
HFONT makeFont(int points, bool semibold);
void createFonts();
void deleteFonts();
// Gives the window and every child uiFont, then the overrides to the controls that use
// the other fonts.
void applyFonts(HWND window);
