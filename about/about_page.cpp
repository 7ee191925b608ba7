/*
 * Prepares the about page's texts and puts them into its controls. createAboutPage drives it: the
 * executable is hashed into md5Line, the usage text and version line are formatted, and the
 * controls are created and given the finished buffers. A hash that cannot be made leaves a
 * readable message in md5Line instead, so the page is built either way.
 */
#include "about/about_page.h"

#include <windows.h>
#include <wincrypt.h>

#include "about/build_settings.h"
#include "app/controls.h"
#include "lists/format.h"

wchar_t usageText[USAGE_TEXT_UNITS];
const wchar_t changeLogText[] =
    L"═════════ 更新内容 ═════════\r\n"
    L"\r\n"
    L"【Ver 1.3】\r\n"
    L"1. 当检测到的磁盘 / 网络驱动器较多时，顶部磁盘区域自动切换为下拉列表模式，\r\n"
    L"   通过「选择磁盘 ▼」按钮即可一次性查看并勾选全部磁盘。\r\n"
    L"\r\n"
    L"2. 磁盘下拉菜单支持 全选 / 全不选 / 反选，并在每一项上显示该磁盘的类型\r\n"
    L"   与容量信息。\r\n"
    L"\r\n"
    L"3. 修复磁盘 / 网络驱动器过多时顶部区域被撑高、挤压下方文件列表的问题。\r\n"
    L"\r\n"
    L"4. 关于页面新增本「更新内容」栏，左右两栏均可滚动查看。\r\n"
    L"\r\n"
    L"5. 其他细节优化与稳定性改进。\r\n";
wchar_t versionLine[VERSION_LINE_UNITS];
wchar_t md5Line[MD5_LINE_UNITS];

namespace {

constexpr DWORD EXE_PATH_UNITS = 520;
constexpr DWORD READ_CHUNK_BYTES = 65536;
constexpr DWORD MD5_BYTES = 16;

// Takes its arguments in this order: version, build date, build time, feedback address. %S stands
// for the narrow strings of __DATE__ and __TIME__, %s for wide ones, so a placeholder and its
// argument in buildAboutTexts must change together.
const wchar_t USAGE_TEMPLATE[] =
    L"Tamlo   Ver%s\r\n"
    L"\r\n"
    L"Build Time: %S %S\r\n"
    L"\r\n"
    L"【Tamlo使用说明】\r\n"
    L"1. 程序启动后会自动在后台建立索引，边建立边可搜索。\r\n"
    L"2. 顶部「磁盘区域」为公用全选，也可勾选要操作的磁盘；\r\n"
    L"   当磁盘/网络驱动器较多时，会自动切换为下拉列表模式。\r\n"
    L"3. 「文件查找」：输入关键字即可毫秒级搜索，索引在后台继续累积。\r\n"
    L"4. 「文件扫描」：如果磁盘已被索引，扫描会直接复用索引，秒出结果。\r\n"
    L"5. 查找/扫描列表中点击「标记」列可勾选文件，再点「标记到待办」\r\n"
    L"   即可把文件加入「文件待办」页统一处理。\r\n"
    L"6. 「文件待办」：可对标记的文件批量复制、移动、删除（支持回收站）。\r\n"
    L"7. 有新的文件需要重建索引，否则新文件不会列出。\r\n"
    L"8. 所有文件列表支持右键复制路径或打开文件所在目录。\r\n"
    L"9. 完全本地化程序，仅在检查版本号会进行一次联网。\r\n"
    L"10. 使用有任何问题可Email：%s【邮件标题:Tamlo使用反馈】。";

// The digest of the open file as 32 lower-case hex digits; false when CryptoAPI cannot
// provide it.
bool hashFile(HANDLE file, wchar_t* digest, size_t capacity) {
  // Both handles start at 0 so that the cleanup below releases just what was acquired, whichever
  // step failed.
  HCRYPTPROV provider = 0;
  HCRYPTHASH hash = 0;
  bool hashed = false;
  // CRYPT_VERIFYCONTEXT asks for no stored key container; hashing needs no private key.
  if (CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT) &&
      CryptCreateHash(provider, CALG_MD5, /*key=*/0, /*flags=*/0, &hash)) {
    static BYTE chunk[READ_CHUNK_BYTES];  // UI thread only, used once at window creation
    // A read that fails part-way would give the digest of part of the file, so it counts
    // as a failure like a failed hash step.
    bool fed = true;
    DWORD got = 0;
    while (fed) {
      fed = ReadFile(file, chunk, READ_CHUNK_BYTES, &got, nullptr) != FALSE;
      // A successful read of 0 bytes is the end of the file and leaves fed true, so the digest is
      // still taken.
      if (!fed || got == 0) break;
      fed = CryptHashData(hash, chunk, got, /*flags=*/0) != FALSE;
    }
    BYTE value[MD5_BYTES];
    DWORD length = MD5_BYTES;
    if (fed && CryptGetHashParam(hash, HP_HASHVAL, value, &length, /*flags=*/0) &&
        length == MD5_BYTES) {
      // Byte i fills units 2*i and 2*i+1: byte 15 lands in units 30 and 31, so digest needs room
      // for 32 digits and a terminator.
      for (DWORD i = 0; i < MD5_BYTES; i++)
        formatWide(digest + 2 * i, capacity - 2 * i, L"%02x", value[i]);
      hashed = true;
    }
  }
  // The hash goes first because it belongs to the provider.
  if (hash) CryptDestroyHash(hash);
  if (provider) CryptReleaseContext(provider, 0);
  return hashed;
}

}  // namespace

void computeSelfMd5() {
  wchar_t digest[64] = L"";
  wchar_t path[EXE_PATH_UNITS];
  const DWORD pathLength = GetModuleFileNameW(nullptr, path, EXE_PATH_UNITS);
  if (pathLength == 0) {
    formatWide(digest, ARRAYSIZE(digest), L"%s", L"（无法获取程序路径）");
  } else {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // When the open failed, hashFile is not called; either failure writes its message into digest
    // in place of the digits.
    if (file == INVALID_HANDLE_VALUE || !hashFile(file, digest, ARRAYSIZE(digest)))
      formatWide(digest, ARRAYSIZE(digest), L"%s", L"（无法计算）");
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
  formatWide(md5Line, MD5_LINE_UNITS, L"本程序MD5值：%s", digest);
}

void createAboutPage(HWND window, HINSTANCE instance) {
  // The buffers have to be filled before the loop below, which hands their current contents to the
  // controls.
  computeSelfMd5();
  buildAboutTexts();
  createPageControls(window, instance, PAGE_ABOUT);
  // The page's texts are made at run time, so the inventory leaves them empty.
  const struct {
    int id;
    const wchar_t* text;
  } texts[] = {{ID_USAGE_TEXT, usageText}, {ID_CHANGE_LOG, changeLogText}, {ID_VERSION_LINE, versionLine},
               {ID_MD5_LINE, md5Line}};
  for (const auto& page : texts)
    if (HWND control = controlById(page.id)) SetWindowTextW(control, page.text);
}

void buildAboutTexts() {
  formatWide(usageText, USAGE_TEXT_UNITS, USAGE_TEMPLATE, APP_VERSION, __DATE__, __TIME__,
             FEEDBACK_EMAIL);
  formatWide(versionLine, VERSION_LINE_UNITS, L"当前版本号：Ver%s", APP_VERSION);
}
