#include "app/controls.h"

#include <commctrl.h>

#include <algorithm>
#include <iterator>

#include "app/dpi.h"
#include "app/ids.h"

const ControlDefinition controlInventory[SLOT_COUNT] = {
    {ID_SHOW_SIZE, L"BUTTON", BS_AUTOCHECKBOX, 0, L"文件大小", PAGE_SEARCH, true},
    {ID_SHOW_MODIFIED, L"BUTTON", BS_AUTOCHECKBOX, 0, L"修改时间", PAGE_SEARCH, true},
    {ID_SHOW_CREATED, L"BUTTON", BS_AUTOCHECKBOX, 0, L"创建时间", PAGE_SEARCH, false},
    {ID_SHOW_ATTRIBUTES, L"BUTTON", BS_AUTOCHECKBOX, 0, L"文件属性", PAGE_SEARCH, false},
    {ID_SEARCH_LABEL, L"STATIC", SS_CENTERIMAGE, 0, L"文件名/路径:", PAGE_SEARCH, false},
    {ID_SEARCH_BOX, L"EDIT", ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, L"", PAGE_SEARCH, false},
    {ID_SEARCH_BUTTON, L"BUTTON", 0, 0, L"搜索", PAGE_SEARCH, false},
    {ID_SEARCH_CLEAR, L"BUTTON", 0, 0, L"清除", PAGE_SEARCH, false},
    {ID_SEARCH_MARK, L"BUTTON", 0, 0, L"标记到待办", PAGE_SEARCH, false},
    {ID_SEARCH_LIST, WC_LISTVIEWW, LVS_REPORT | LVS_SHOWSELALWAYS | LVS_OWNERDATA,
     WS_EX_CLIENTEDGE, L"", PAGE_SEARCH, false},
    {ID_REBUILD_INDEX, L"BUTTON", 0, 0, L"重建索引", PAGE_SEARCH, false},
    {ID_INDEX_STATUS, L"STATIC", SS_CENTERIMAGE, 0, L"索引状态：未建立", PAGE_SEARCH, false},

    {0, L"STATIC", SS_CENTERIMAGE, 0, L"扫描目录:", PAGE_SCAN, false},
    {ID_SCAN_DIR, L"EDIT", ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, L"C:\\", PAGE_SCAN, false},
    {ID_SCAN_BROWSE, L"BUTTON", 0, 0, L"浏览...", PAGE_SCAN, false},
    {ID_SCAN_START, L"BUTTON", 0, 0, L"开始扫描", PAGE_SCAN, false},
    {ID_SCAN_STOP, L"BUTTON", WS_DISABLED, 0, L"停止", PAGE_SCAN, false},
    {ID_SCAN_CLEAR, L"BUTTON", 0, 0, L"清除", PAGE_SCAN, false},
    {0, L"STATIC", SS_CENTERIMAGE, 0, L"模式:", PAGE_SCAN, false},
    {ID_SCAN_MODE, L"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL, 0, L"", PAGE_SCAN, false},
    {0, L"STATIC", SS_CENTERIMAGE, 0, L"大小:", PAGE_SCAN, false},
    {ID_SCAN_MIN_SIZE, L"EDIT", ES_NUMBER | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, L"", PAGE_SCAN, false},
    {0, L"STATIC", SS_CENTER | SS_CENTERIMAGE, 0, L"~", PAGE_SCAN, false},
    {ID_SCAN_MAX_SIZE, L"EDIT", ES_NUMBER | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, L"", PAGE_SCAN, false},
    {ID_SCAN_UNIT, L"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL, 0, L"", PAGE_SCAN, false},
    {ID_SCAN_MARK, L"BUTTON", 0, 0, L"标记到待办", PAGE_SCAN, false},
    {ID_SCAN_LIST, WC_LISTVIEWW, LVS_REPORT | LVS_SHOWSELALWAYS | LVS_OWNERDATA,
     WS_EX_CLIENTEDGE, L"", PAGE_SCAN, false},

    {ID_TODO_LIST, WC_LISTVIEWW, LVS_REPORT | LVS_SHOWSELALWAYS, WS_EX_CLIENTEDGE, L"",
     PAGE_TODO, false},
    {ID_TODO_COPY, L"BUTTON", 0, 0, L"复制到...", PAGE_TODO, false},
    {ID_TODO_MOVE, L"BUTTON", 0, 0, L"移动到...", PAGE_TODO, false},
    {ID_TODO_DELETE, L"BUTTON", 0, 0, L"删除", PAGE_TODO, false},
    {ID_TODO_REMOVE, L"BUTTON", 0, 0, L"移除选中", PAGE_TODO, false},
    {ID_TODO_EMPTY, L"BUTTON", 0, 0, L"清空列表", PAGE_TODO, false},
    {ID_TODO_TOGGLE_ALL, L"BUTTON", 0, 0, L"全选/取消全选", PAGE_TODO, false},
    {ID_TODO_COUNT, L"STATIC", SS_CENTERIMAGE, 0, L"待办文件：共 0 项", PAGE_TODO, false},

    {ID_USAGE_TEXT, L"EDIT", ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY | WS_VSCROLL,
     WS_EX_CLIENTEDGE, L"", PAGE_ABOUT, false},
    {ID_CHANGE_LOG, L"EDIT", ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY | WS_VSCROLL,
     WS_EX_CLIENTEDGE, L"", PAGE_ABOUT, false},
    {ID_VERSION_LINE, L"STATIC", SS_CENTERIMAGE, 0, L"", PAGE_ABOUT, false},
    {ID_UPDATE_BUTTON, L"BUTTON", 0, 0, L"检测更新", PAGE_ABOUT, false},
    {ID_MD5_LINE, L"STATIC", SS_NOPREFIX | SS_CENTERIMAGE, 0, L"", PAGE_ABOUT, false},
};

HWND pageControls[SLOT_COUNT];

// Where controls sit until the first layout: contentTop's initial value.
constexpr int PROVISIONAL_TOP = 100;

void createPageControls(HWND window, HINSTANCE instance, Page page) {
  for (int slot = 0; slot < SLOT_COUNT; slot++) {
    const ControlDefinition& definition = controlInventory[slot];
    if (definition.page != page) continue;
    HWND control = CreateWindowExW(definition.exStyle, definition.className, definition.text, WS_CHILD | definition.style,
                                   scaled(12), scaled(PROVISIONAL_TOP), scaled(100), scaled(24), window,
                                   (HMENU)(INT_PTR)definition.id, instance, nullptr);
    pageControls[slot] = control;
    if (control && definition.checked) SendMessageW(control, BM_SETCHECK, BST_CHECKED, 0);
  }
}

void showTab(int page) {
  for (int slot = 0; slot < SLOT_COUNT; slot++) {
    if (!pageControls[slot]) continue;
    ShowWindow(pageControls[slot], controlInventory[slot].page == page ? SW_SHOW : SW_HIDE);
  }
}

void clearPageControls() {
  std::fill(std::begin(pageControls), std::end(pageControls), nullptr);
}
