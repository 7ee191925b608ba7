#include "about/about_page.h"

#include "lists/format.h"

wchar_t usageText[USAGE_TEXT_UNITS];
const wchar_t changeLogText[] = L"";
wchar_t versionLine[VERSION_LINE_UNITS];
wchar_t md5Line[MD5_LINE_UNITS];

void computeSelfMd5() {}

void buildAboutTexts() {
  formatWide(versionLine, VERSION_LINE_UNITS, L"当前版本号：Ver%s", APP_VERSION);
}
