#pragma once
// The version check's thread: fetches the version file over HTTPS, reads it and posts one
// UpdateResult. Its window side is about/update_check.h.
#include "app/messages.h"

// "https://", a host of up to 255 units, ":" and a port, a path of up to 1023 units.
constexpr int UPDATE_URL_UNITS = 1296;
constexpr int UPDATE_AGENT_UNITS = 64;

// Written by the UI thread before a check starts, never while one runs; the check's
// thread reads them.
extern wchar_t updateUrl[UPDATE_URL_UNITS];
extern wchar_t updateUserAgent[UPDATE_AGENT_UNITS];

// Both empty, as before start-up.
void resetUpdateSettings();
// The address and user agent from the build's settings, where they are empty.
void fillDefaultUpdateSettings();
// Thread body: one check, then updateCheckRunning goes back to 0.
unsigned __stdcall updateCheckThread(void* unused);
