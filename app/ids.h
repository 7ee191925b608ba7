#pragma once
// Control ids, menu command ids and timer ids, by subsystem.
#include <windows.h>

#include "drives/drive_table.h"

// Application shell
constexpr int ID_TABS = 100;
constexpr int ID_STATUS_BAR = 101;

// Drive area
constexpr int ID_DRIVE_GROUP = 110;
constexpr int ID_DRIVE_MENU_BUTTON = 111;
constexpr int ID_DRIVE_COUNT_LABEL = 112;
constexpr int ID_DRIVE_INFO_FIRST = 130;   // 130 + n: information label of drive n
constexpr int ID_DRIVE_INFO_LAST = 155;
constexpr int ID_DRIVE_CHECK_FIRST = 200;  // 200 + n: check box of drive n
constexpr int ID_DRIVE_CHECK_LAST = 225;
constexpr int CMD_DRIVES_ALL = 1900;
constexpr int CMD_DRIVES_NONE = 1901;
constexpr int CMD_DRIVES_INVERT = 1902;
constexpr int CMD_DRIVE_FIRST = 2000;      // 2000 + n: toggle drive n
constexpr int CMD_DRIVE_LAST = 2025;
static_assert(ID_DRIVE_INFO_LAST - ID_DRIVE_INFO_FIRST + 1 == MAX_DRIVES, "one label per letter");
static_assert(ID_DRIVE_CHECK_LAST - ID_DRIVE_CHECK_FIRST + 1 == MAX_DRIVES, "one box per letter");
static_assert(CMD_DRIVE_LAST - CMD_DRIVE_FIRST + 1 == MAX_DRIVES, "one menu item per letter");
static_assert(ID_DRIVE_INFO_LAST < ID_DRIVE_CHECK_FIRST, "drive label and box ranges overlap");
static_assert(ID_DRIVE_COUNT_LABEL < ID_DRIVE_INFO_FIRST, "drive area ids overlap the labels");
static_assert(CMD_DRIVES_INVERT < CMD_DRIVE_FIRST, "group commands overlap the per-drive items");

// Search page
constexpr int ID_SHOW_SIZE = 240;          // 240..243 show columns 3..6 of the search list
constexpr int ID_SHOW_MODIFIED = 241;
constexpr int ID_SHOW_CREATED = 242;
constexpr int ID_SHOW_ATTRIBUTES = 243;
constexpr int ID_SEARCH_BOX = 250;
constexpr int ID_SEARCH_BUTTON = 251;
constexpr int ID_SEARCH_CLEAR = 252;
constexpr int ID_REBUILD_INDEX = 253;
constexpr int ID_INDEX_STATUS = 254;
constexpr int ID_SEARCH_LIST = 260;
constexpr int ID_SEARCH_LABEL = 261;
constexpr int ID_SEARCH_MARK = 262;
static_assert(ID_DRIVE_CHECK_LAST < ID_SHOW_SIZE, "drive boxes overlap the search page");

// Scan page
constexpr int ID_SCAN_DIR = 300;
constexpr int ID_SCAN_BROWSE = 301;
constexpr int ID_SCAN_START = 302;
constexpr int ID_SCAN_MODE = 303;
constexpr int ID_SCAN_MIN_SIZE = 304;
constexpr int ID_SCAN_MAX_SIZE = 305;
constexpr int ID_SCAN_UNIT = 306;
constexpr int ID_SCAN_LIST = 310;
constexpr int ID_SCAN_STOP = 311;
constexpr int ID_SCAN_CLEAR = 312;
constexpr int ID_SCAN_MARK = 313;

// To-do page
constexpr int ID_TODO_LIST = 320;
constexpr int ID_TODO_COPY = 321;
constexpr int ID_TODO_MOVE = 322;
constexpr int ID_TODO_DELETE = 323;
constexpr int ID_TODO_REMOVE = 324;
constexpr int ID_TODO_EMPTY = 325;
constexpr int ID_TODO_TOGGLE_ALL = 326;
constexpr int ID_TODO_COUNT = 327;

// About page and the update dialog
constexpr int ID_USAGE_TEXT = 400;
constexpr int ID_MD5_LINE = 401;
constexpr int ID_VERSION_LINE = 402;
constexpr int ID_UPDATE_BUTTON = 403;
constexpr int ID_CHANGE_LOG = 404;
constexpr int ID_UPDATE_DLG_ADDRESS = 6002;
constexpr int ID_UPDATE_DLG_COPY = 6003;
constexpr int ID_UPDATE_DLG_CLOSE = 6004;
constexpr int ID_UPDATE_DLG_MESSAGE = 6005;

// Context menu of the file lists
constexpr int CMD_COPY_PATH = 5001;
constexpr int CMD_OPEN_FOLDER = 5002;

// Timers of the main window
constexpr UINT_PTR TIMER_SEARCH_DEBOUNCE = 1001;
constexpr UINT_PTR TIMER_CLOCK = 1002;
constexpr UINT_PTR TIMER_INDEX_START = 1003;
constexpr UINT_PTR TIMER_STATUS_COLOR = 1004;
constexpr UINT_PTR TIMER_UPDATE_CHECK = 1005;
constexpr UINT_PTR TIMER_FIRST = TIMER_SEARCH_DEBOUNCE;
constexpr UINT_PTR TIMER_LAST = TIMER_UPDATE_CHECK;
