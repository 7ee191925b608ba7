#pragma once
// The controls of the four pages, created from one inventory table and known by slot.
#include <windows.h>

enum Page : int { PAGE_SEARCH = 0, PAGE_SCAN = 1, PAGE_TODO = 2, PAGE_ABOUT = 3, PAGE_COUNT = 4 };

enum ControlSlot : int {
  // Search page
  SLOT_SHOW_SIZE,
  SLOT_SHOW_MODIFIED,
  SLOT_SHOW_CREATED,
  SLOT_SHOW_ATTRIBUTES,
  SLOT_SEARCH_LABEL,
  SLOT_SEARCH_BOX,
  SLOT_SEARCH_BUTTON,
  SLOT_SEARCH_CLEAR,
  SLOT_SEARCH_MARK,
  SLOT_SEARCH_LIST,
  SLOT_REBUILD,
  SLOT_INDEX_STATUS,
  // Scan page
  SLOT_SCAN_DIR_LABEL,
  SLOT_SCAN_DIR,
  SLOT_SCAN_BROWSE,
  SLOT_SCAN_START,
  SLOT_SCAN_STOP,
  SLOT_SCAN_CLEAR,
  SLOT_SCAN_MODE_LABEL,
  SLOT_SCAN_MODE,
  SLOT_SCAN_SIZE_LABEL,
  SLOT_SCAN_MIN_SIZE,
  SLOT_SCAN_TILDE,
  SLOT_SCAN_MAX_SIZE,
  SLOT_SCAN_UNIT,
  SLOT_SCAN_MARK,
  SLOT_SCAN_LIST,
  // To-do page; the six buttons are consecutive
  SLOT_TODO_LIST,
  SLOT_TODO_COPY,
  SLOT_TODO_MOVE,
  SLOT_TODO_DELETE,
  SLOT_TODO_REMOVE,
  SLOT_TODO_EMPTY,
  SLOT_TODO_TOGGLE_ALL,
  SLOT_TODO_COUNT,
  // About page
  SLOT_USAGE_TEXT,
  SLOT_CHANGE_LOG,
  SLOT_VERSION_LINE,
  SLOT_UPDATE_BUTTON,
  SLOT_MD5_LINE,
  SLOT_COUNT
};
constexpr int TODO_BUTTON_COUNT = SLOT_TODO_TOGGLE_ALL - SLOT_TODO_COPY + 1;

struct ControlDefinition {
  int id;  // 0 for the plain labels of the scan page
  const wchar_t* className;
  DWORD style;  // beyond WS_CHILD
  DWORD exStyle;
  const wchar_t* text;
  Page page;
  bool checked;  // check boxes that start ticked
};

// Indexed by ControlSlot.
extern const ControlDefinition controlInventory[SLOT_COUNT];
// Handles by slot; null where creation failed. UI thread only.
extern HWND pageControls[SLOT_COUNT];

// Creates the controls of one page, hidden, in inventory order.
void createPageControls(HWND window, HINSTANCE instance, Page page);
// Shows one page's controls and hides the other three; any other index hides all four.
void showTab(int page);
void clearPageControls();
