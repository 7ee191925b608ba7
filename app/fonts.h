#pragma once
#include <windows.h>

// Made in WM_CREATE at the main window's DPI and made again when it changes; deleted at
// exit when every worker has stopped. The update dialog, which has a DPI of its own, makes
// its own. UI thread only.
extern HFONT uiFont;       // 9 pt regular: every control by default
extern HFONT strongFont;   // 10 pt semibold: tabs, group box, action buttons
extern HFONT readingFont;  // 10 pt regular: about texts
extern HFONT timingFont;   // 9 pt semibold: status texts that report a timing

// "Microsoft YaHei UI" at `dpi`, falling back to "Microsoft YaHei"; null when neither can
// be made.
HFONT makeFont(int points, bool semibold, int dpi);
void createFonts(int dpi);
void deleteFonts();
// Gives the window and every child uiFont, then the overrides to the controls that use
// the other fonts.
void applyFonts(HWND window);
// Makes the four fonts again at `dpi`, gives each new font to the window and every
// control of it that held the old one, then deletes the old fonts. A font that cannot be
// made at the new DPI stays as it was.
void remakeFonts(HWND window, int dpi);
