#pragma once
// The outcome of one version check, posted with WM_APP_UPDATE_RESULT.
#include <stdint.h>

constexpr int UPDATE_VERSION_UNITS = 32;
constexpr int UPDATE_ADDRESS_UNITS = 512;

struct UpdateResult {
  int32_t newer;                              // 1 when version is newer than APP_VERSION
  wchar_t version[UPDATE_VERSION_UNITS];      // at most 31 units
  wchar_t downloadUrl[UPDATE_ADDRESS_UNITS];  // at most 511 units; may be empty
  int32_t failed;  // 1: no usable answer; the other fields mean nothing
};
