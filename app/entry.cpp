#include <windows.h>

#include "app/startup.h"

// The runtime's entry passes the show command from the start-up information, or
// SW_SHOWDEFAULT when it carries none. The command line is not used.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  return runTamlo(instance, showCommand);
}
