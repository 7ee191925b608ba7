#pragma once
// Control ids, menu command ids and timer ids, by subsystem.
#include <windows.h>

#include "app/control_table.h"
#include "drives/drive_table.h"

// The ids of the controls in the control table: the frame's, then the pages'.
#define TAMLO_FRAME_ID(idName, value, font) constexpr int idName = value;
#define TAMLO_CONTROL_ID(slot, idName, value, className, style, exStyle, text, page, checked, font) \
  constexpr int idName = value;
#define TAMLO_LABEL_ID(slot, className, style, exStyle, text, page, font)
FRAME_CONTROL_ROWS(TAMLO_FRAME_ID)
PAGE_CONTROL_ROWS(TAMLO_CONTROL_ID, TAMLO_LABEL_ID)
#undef TAMLO_FRAME_ID
#undef TAMLO_CONTROL_ID
#undef TAMLO_LABEL_ID

// A run of ids, both ends included, that one handler takes commands from.
struct IdRange {
  int first;
  int last;
};
constexpr bool inRange(IdRange range, int id) { return id >= range.first && id <= range.last; }

// Drive area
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
static_assert(ID_DRIVE_CHECK_LAST < ID_SHOW_SIZE, "drive boxes overlap the search page");
// The drive area's commands: the menu button and the check boxes.
constexpr IdRange DRIVE_AREA_IDS = {ID_DRIVE_GROUP, ID_DRIVE_CHECK_LAST};

// The update dialog
constexpr int ID_UPDATE_DLG_ADDRESS = 6002;
constexpr int ID_UPDATE_DLG_COPY = 6003;
constexpr int ID_UPDATE_DLG_CLOSE = 6004;
constexpr int ID_UPDATE_DLG_MESSAGE = 6005;

// Context menu of the file lists
constexpr int CMD_COPY_PATH = 5001;
constexpr int CMD_OPEN_FOLDER = 5002;
constexpr IdRange CONTEXT_MENU_IDS = {CMD_COPY_PATH, CMD_OPEN_FOLDER};

// Timers of the main window
constexpr UINT_PTR TIMER_SEARCH_DEBOUNCE = 1001;
constexpr UINT_PTR TIMER_CLOCK = 1002;
constexpr UINT_PTR TIMER_INDEX_START = 1003;
constexpr UINT_PTR TIMER_STATUS_COLOR = 1004;
constexpr UINT_PTR TIMER_UPDATE_CHECK = 1005;
constexpr UINT_PTR TIMER_FIRST = TIMER_SEARCH_DEBOUNCE;
constexpr UINT_PTR TIMER_LAST = TIMER_UPDATE_CHECK;
