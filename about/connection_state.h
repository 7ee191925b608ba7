#pragma once
// The gate before the version check. WinINet's header clashes with WinHTTP's, so the one
// WinINet call lives in a file of its own.

// True when Windows reports a connection to the Internet.
bool internetConnected();
