#pragma once
// Unicode text onto the clipboard.
#include <windows.h>
#include <stddef.h>

// Replaces the clipboard's contents with the first units units of text (its NUL
// included) as CF_UNICODETEXT; false when the clipboard could not be opened or would not
// take the block, which is then freed.
bool copyTextToClipboard(HWND owner, const wchar_t* text, size_t units);
