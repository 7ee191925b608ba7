#pragma once
// The about page: usage notes, change log, version line and the executable's MD5.

#include <windows.h>

#include "about/build_settings.h"

constexpr int USAGE_TEXT_UNITS = 2300;
constexpr int VERSION_LINE_UNITS = 128;
constexpr int MD5_LINE_UNITS = 160;

// Built once while the window is created. UI thread only.
extern wchar_t usageText[USAGE_TEXT_UNITS];
extern const wchar_t changeLogText[];
extern wchar_t versionLine[VERSION_LINE_UNITS];
extern wchar_t md5Line[MD5_LINE_UNITS];

// Fills md5Line with the digest of the running executable, or a failure text.
void computeSelfMd5();
// Fills the usage text and the version line.
void buildAboutTexts();
// The digest and the texts, then the page's controls. Window creation only.
void createAboutPage(HWND window, HINSTANCE instance);
