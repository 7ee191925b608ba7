#include "scan/scan.h"

void onScanCommand(int) {}

void onScanDone(WPARAM) {}
