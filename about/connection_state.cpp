/*
 * Reduces WinINet's connection report to a plain yes or no.
 */
#include "about/connection_state.h"

#include <windows.h>
#include <wininet.h>

bool internetConnected() {
  DWORD flags = 0;
  return InternetGetConnectedState(&flags, /*reserved=*/0) != FALSE;
}
