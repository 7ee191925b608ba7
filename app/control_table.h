#pragma once
// Every control of the main window that has a fixed id, one row each. The rows make the
// ids (app/ids.h), the slots, the inventory the pages are made from, the id range of each
// page and the fonts (app/controls.h), so that what a control is gets written once.
//
// PAGE_CONTROL_ROWS(CONTROL, LABEL) lists the page controls in the order they are made:
//   CONTROL(slot, id, value, class, style, exStyle, text, page, checked, font)
//   LABEL(slot, class, style, exStyle, text, page, font)   a label without an id (0)
// The style is what the control has beyond WS_CHILD; `checked` marks the check boxes that
// start ticked. The ids of one page lie apart from every other page's (app/controls.h checks
// it), so that WM_COMMAND goes to a page by its id range.
//
// FRAME_CONTROL_ROWS(FRAME) lists the controls outside the pages, each made by its own
// subsystem, as the drives and the window's size decide:
//   FRAME(id, value, font)
//
// A row is expanded only where both macros are defined; the names in it (styles, class
// names, pages, fonts) need only exist there.

#define FRAME_CONTROL_ROWS(FRAME)                                 \
  FRAME(ID_TABS, 100, FONT_STRONG)              /* tab strip */    \
  FRAME(ID_STATUS_BAR, 101, FONT_UI)            /* status line */  \
  FRAME(ID_DRIVE_GROUP, 110, FONT_STRONG)       /* drive area */   \
  FRAME(ID_DRIVE_MENU_BUTTON, 111, FONT_STRONG) /* drop-down mode */ \
  FRAME(ID_DRIVE_COUNT_LABEL, 112, FONT_UI)     /* drop-down mode */

#define PAGE_CONTROL_ROWS(CONTROL, LABEL)                                                            \
  /* Search page; the four boxes 240..243 show columns 3..6 of the search list */                    \
  CONTROL(SLOT_SHOW_SIZE, ID_SHOW_SIZE, 240, L"BUTTON", BS_AUTOCHECKBOX, 0, L"文件大小",             \
          PAGE_SEARCH, true, FONT_UI)                                                                \
  CONTROL(SLOT_SHOW_MODIFIED, ID_SHOW_MODIFIED, 241, L"BUTTON", BS_AUTOCHECKBOX, 0, L"修改时间",     \
          PAGE_SEARCH, true, FONT_UI)                                                                \
  CONTROL(SLOT_SHOW_CREATED, ID_SHOW_CREATED, 242, L"BUTTON", BS_AUTOCHECKBOX, 0, L"创建时间",       \
          PAGE_SEARCH, false, FONT_UI)                                                               \
  CONTROL(SLOT_SHOW_ATTRIBUTES, ID_SHOW_ATTRIBUTES, 243, L"BUTTON", BS_AUTOCHECKBOX, 0, L"文件属性", \
          PAGE_SEARCH, false, FONT_UI)                                                               \
  CONTROL(SLOT_SEARCH_LABEL, ID_SEARCH_LABEL, 261, L"STATIC", SS_CENTERIMAGE, 0, L"文件名/路径:",    \
          PAGE_SEARCH, false, FONT_UI)                                                               \
  CONTROL(SLOT_SEARCH_BOX, ID_SEARCH_BOX, 250, L"EDIT", ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, L"",        \
          PAGE_SEARCH, false, FONT_UI)                                                               \
  CONTROL(SLOT_SEARCH_BUTTON, ID_SEARCH_BUTTON, 251, L"BUTTON", 0, 0, L"搜索", PAGE_SEARCH, false,    \
          FONT_UI)                                                                                   \
  CONTROL(SLOT_SEARCH_CLEAR, ID_SEARCH_CLEAR, 252, L"BUTTON", 0, 0, L"清除", PAGE_SEARCH, false,      \
          FONT_UI)                                                                                   \
  CONTROL(SLOT_SEARCH_MARK, ID_SEARCH_MARK, 262, L"BUTTON", 0, 0, L"标记到待办", PAGE_SEARCH, false, \
          FONT_STRONG)                                                                               \
  CONTROL(SLOT_SEARCH_LIST, ID_SEARCH_LIST, 260, WC_LISTVIEWW,                                       \
          LVS_REPORT | LVS_SHOWSELALWAYS | LVS_OWNERDATA, WS_EX_CLIENTEDGE, L"", PAGE_SEARCH, false,  \
          FONT_UI)                                                                                   \
  CONTROL(SLOT_REBUILD, ID_REBUILD_INDEX, 253, L"BUTTON", 0, 0, L"重建索引", PAGE_SEARCH, false,      \
          FONT_STRONG)                                                                               \
  CONTROL(SLOT_INDEX_STATUS, ID_INDEX_STATUS, 254, L"STATIC", SS_CENTERIMAGE, 0,                     \
          L"索引状态：未建立", PAGE_SEARCH, false, FONT_UI)                                          \
  /* Scan page */                                                                                    \
  LABEL(SLOT_SCAN_DIR_LABEL, L"STATIC", SS_CENTERIMAGE, 0, L"扫描目录:", PAGE_SCAN, FONT_UI)         \
  CONTROL(SLOT_SCAN_DIR, ID_SCAN_DIR, 300, L"EDIT", ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, L"C:\\",       \
          PAGE_SCAN, false, FONT_UI)                                                                 \
  CONTROL(SLOT_SCAN_BROWSE, ID_SCAN_BROWSE, 301, L"BUTTON", 0, 0, L"浏览...", PAGE_SCAN, false,       \
          FONT_UI)                                                                                   \
  CONTROL(SLOT_SCAN_START, ID_SCAN_START, 302, L"BUTTON", 0, 0, L"开始扫描", PAGE_SCAN, false,        \
          FONT_UI)                                                                                   \
  CONTROL(SLOT_SCAN_STOP, ID_SCAN_STOP, 311, L"BUTTON", WS_DISABLED, 0, L"停止", PAGE_SCAN, false,    \
          FONT_UI)                                                                                   \
  CONTROL(SLOT_SCAN_CLEAR, ID_SCAN_CLEAR, 312, L"BUTTON", 0, 0, L"清除", PAGE_SCAN, false, FONT_UI)  \
  LABEL(SLOT_SCAN_MODE_LABEL, L"STATIC", SS_CENTERIMAGE, 0, L"模式:", PAGE_SCAN, FONT_UI)            \
  CONTROL(SLOT_SCAN_MODE, ID_SCAN_MODE, 303, L"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL, 0, L"",      \
          PAGE_SCAN, false, FONT_UI)                                                                 \
  LABEL(SLOT_SCAN_SIZE_LABEL, L"STATIC", SS_CENTERIMAGE, 0, L"大小:", PAGE_SCAN, FONT_UI)            \
  CONTROL(SLOT_SCAN_MIN_SIZE, ID_SCAN_MIN_SIZE, 304, L"EDIT", ES_NUMBER | ES_AUTOHSCROLL,            \
          WS_EX_CLIENTEDGE, L"", PAGE_SCAN, false, FONT_UI)                                          \
  LABEL(SLOT_SCAN_TILDE, L"STATIC", SS_CENTER | SS_CENTERIMAGE, 0, L"~", PAGE_SCAN, FONT_UI)         \
  CONTROL(SLOT_SCAN_MAX_SIZE, ID_SCAN_MAX_SIZE, 305, L"EDIT", ES_NUMBER | ES_AUTOHSCROLL,            \
          WS_EX_CLIENTEDGE, L"", PAGE_SCAN, false, FONT_UI)                                          \
  CONTROL(SLOT_SCAN_UNIT, ID_SCAN_UNIT, 306, L"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL, 0, L"",      \
          PAGE_SCAN, false, FONT_UI)                                                                 \
  CONTROL(SLOT_SCAN_MARK, ID_SCAN_MARK, 313, L"BUTTON", 0, 0, L"标记到待办", PAGE_SCAN, false,        \
          FONT_STRONG)                                                                               \
  CONTROL(SLOT_SCAN_LIST, ID_SCAN_LIST, 310, WC_LISTVIEWW,                                           \
          LVS_REPORT | LVS_SHOWSELALWAYS | LVS_OWNERDATA, WS_EX_CLIENTEDGE, L"", PAGE_SCAN, false,    \
          FONT_UI)                                                                                   \
  /* To-do page; the six buttons are consecutive, in slots and in ids */                             \
  CONTROL(SLOT_TODO_LIST, ID_TODO_LIST, 320, WC_LISTVIEWW, LVS_REPORT | LVS_SHOWSELALWAYS,           \
          WS_EX_CLIENTEDGE, L"", PAGE_TODO, false, FONT_UI)                                          \
  CONTROL(SLOT_TODO_COPY, ID_TODO_COPY, 321, L"BUTTON", 0, 0, L"复制到...", PAGE_TODO, false,         \
          FONT_STRONG)                                                                               \
  CONTROL(SLOT_TODO_MOVE, ID_TODO_MOVE, 322, L"BUTTON", 0, 0, L"移动到...", PAGE_TODO, false,         \
          FONT_STRONG)                                                                               \
  CONTROL(SLOT_TODO_DELETE, ID_TODO_DELETE, 323, L"BUTTON", 0, 0, L"删除", PAGE_TODO, false,          \
          FONT_STRONG)                                                                               \
  CONTROL(SLOT_TODO_REMOVE, ID_TODO_REMOVE, 324, L"BUTTON", 0, 0, L"移除选中", PAGE_TODO, false,      \
          FONT_STRONG)                                                                               \
  CONTROL(SLOT_TODO_EMPTY, ID_TODO_EMPTY, 325, L"BUTTON", 0, 0, L"清空列表", PAGE_TODO, false,        \
          FONT_STRONG)                                                                               \
  CONTROL(SLOT_TODO_TOGGLE_ALL, ID_TODO_TOGGLE_ALL, 326, L"BUTTON", 0, 0, L"全选/取消全选",           \
          PAGE_TODO, false, FONT_STRONG)                                                             \
  CONTROL(SLOT_TODO_COUNT, ID_TODO_COUNT, 327, L"STATIC", SS_CENTERIMAGE, 0, L"待办文件：共 0 项",    \
          PAGE_TODO, false, FONT_UI)                                                                 \
  /* About page */                                                                                   \
  CONTROL(SLOT_USAGE_TEXT, ID_USAGE_TEXT, 400, L"EDIT",                                              \
          ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY | WS_VSCROLL, WS_EX_CLIENTEDGE, L"",           \
          PAGE_ABOUT, false, FONT_READING)                                                           \
  CONTROL(SLOT_CHANGE_LOG, ID_CHANGE_LOG, 404, L"EDIT",                                              \
          ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY | WS_VSCROLL, WS_EX_CLIENTEDGE, L"",           \
          PAGE_ABOUT, false, FONT_READING)                                                           \
  CONTROL(SLOT_VERSION_LINE, ID_VERSION_LINE, 402, L"STATIC", SS_CENTERIMAGE, 0, L"", PAGE_ABOUT,    \
          false, FONT_STRONG)                                                                        \
  CONTROL(SLOT_UPDATE_BUTTON, ID_UPDATE_BUTTON, 403, L"BUTTON", 0, 0, L"检测更新", PAGE_ABOUT,        \
          false, FONT_STRONG)                                                                        \
  CONTROL(SLOT_MD5_LINE, ID_MD5_LINE, 401, L"STATIC", SS_NOPREFIX | SS_CENTERIMAGE, 0, L"",           \
          PAGE_ABOUT, false, FONT_READING)
