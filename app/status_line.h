#pragma once
// The two-part status bar: part 0 reports progress and results, part 1 shows the clock.
#include <windows.h>

constexpr int STATUS_TEXT_UNITS = 256;
constexpr int CLOCK_TEXT_UNITS = 96;
constexpr int STATUS_PART0_RIGHT = 500;  // at 96 DPI

// UI thread only.
extern wchar_t statusText[STATUS_TEXT_UNITS];
extern COLORREF statusColor;
extern wchar_t clockText[CLOCK_TEXT_UNITS];
extern int clockTicks;

// Back to no text, no colour and no clock ticks, as before the bar exists.
void resetStatusLineState();

HWND statusBar();
void createStatusBar(HWND window, HINSTANCE instance);
// Sets the two parts' right edges at the window's DPI.
void setStatusParts();
// Shows at most 255 units of text in part 0, in the normal text colour.
void setStatus(const wchar_t* text);
// Repaints part 0 after statusText or statusColor was written directly.
void refreshStatus();
// The font part 0 or 1 is painted with: timingFont for a text that reports a timing.
HFONT statusFontFor(int part, const wchar_t* text);
// WM_DRAWITEM for the status bar; returns TRUE.
LRESULT drawStatusPart(const DRAWITEMSTRUCT* item);
// Puts the local time into part 1.
void updateClock();
// TIMER_STATUS_COLOR: back to the normal colour, keeping the text.
void restoreStatusColor();
