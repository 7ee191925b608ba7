#pragma once
// The controls of the four pages, made from the control table and known by their ids.
#include <windows.h>
#include <commctrl.h>

#include "app/control_table.h"
#include "app/ids.h"

enum Page : int { PAGE_SEARCH = 0, PAGE_SCAN = 1, PAGE_TODO = 2, PAGE_ABOUT = 3, PAGE_COUNT = 4 };

// Which of the window's fonts a control wears (app/fonts.h).
enum ControlFont : int { FONT_UI, FONT_STRONG, FONT_READING };

// The place of each page control in the inventory, in the order of the table's rows.
enum ControlSlot : int {
#define TAMLO_CONTROL_SLOT(slot, idName, value, className, style, exStyle, text, page, checked, font) slot,
#define TAMLO_LABEL_SLOT(slot, className, style, exStyle, text, page, font) slot,
  PAGE_CONTROL_ROWS(TAMLO_CONTROL_SLOT, TAMLO_LABEL_SLOT)
#undef TAMLO_CONTROL_SLOT
#undef TAMLO_LABEL_SLOT
  SLOT_COUNT
};
constexpr int TODO_BUTTON_COUNT = SLOT_TODO_TOGGLE_ALL - SLOT_TODO_COPY + 1;
// The to-do buttons and the column boxes are reached as the first id plus an index.
static_assert(ID_TODO_TOGGLE_ALL - ID_TODO_COPY + 1 == TODO_BUTTON_COUNT, "to-do button ids not consecutive");
static_assert(ID_SHOW_ATTRIBUTES - ID_SHOW_SIZE == SLOT_SHOW_ATTRIBUTES - SLOT_SHOW_SIZE,
              "column box ids not consecutive");

struct ControlDefinition {
  int id;  // 0 for the plain labels of the scan page
  const wchar_t* className;
  DWORD style;  // beyond WS_CHILD
  DWORD exStyle;
  const wchar_t* text;
  Page page;
  bool checked;  // check boxes that start ticked
  ControlFont font;
};

// Indexed by ControlSlot.
inline constexpr ControlDefinition controlInventory[SLOT_COUNT] = {
#define TAMLO_CONTROL_ROW(slot, idName, value, className, style, exStyle, text, page, checked, font) \
  {value, className, (DWORD)(style), (DWORD)(exStyle), text, page, checked, font},
#define TAMLO_LABEL_ROW(slot, className, style, exStyle, text, page, font) \
  {0, className, (DWORD)(style), (DWORD)(exStyle), text, page, false, font},
    PAGE_CONTROL_ROWS(TAMLO_CONTROL_ROW, TAMLO_LABEL_ROW)
#undef TAMLO_CONTROL_ROW
#undef TAMLO_LABEL_ROW
};

struct FrameControl {
  int id;
  ControlFont font;
};
inline constexpr FrameControl frameControls[] = {
#define TAMLO_FRAME_ROW(idName, value, font) {value, font},
    FRAME_CONTROL_ROWS(TAMLO_FRAME_ROW)
#undef TAMLO_FRAME_ROW
};

// The slot of a page control's id; -1 for any other id, 0 included. Two rows with one id
// would be two equal cases, which does not compile.
constexpr int slotOfId(int id) {
  switch (id) {
#define TAMLO_CONTROL_CASE(slot, idName, value, className, style, exStyle, text, page, checked, font) \
  case value: return slot;
#define TAMLO_LABEL_CASE(slot, className, style, exStyle, text, page, font)
    PAGE_CONTROL_ROWS(TAMLO_CONTROL_CASE, TAMLO_LABEL_CASE)
#undef TAMLO_CONTROL_CASE
#undef TAMLO_LABEL_CASE
    default: return -1;
  }
}

// Slot X holds the row of id X: the inventory, the slots and the ids agree row by row.
#define TAMLO_CONTROL_CHECK(slot, idName, value, className, style, exStyle, text, page, checked, font) \
  static_assert(controlInventory[slot].id == idName && slotOfId(idName) == slot,            \
                #slot " does not hold " #idName);
#define TAMLO_LABEL_CHECK(slot, className, style, exStyle, text, page, font) \
  static_assert(controlInventory[slot].id == 0, #slot " holds a control with an id");
PAGE_CONTROL_ROWS(TAMLO_CONTROL_CHECK, TAMLO_LABEL_CHECK)
#undef TAMLO_CONTROL_CHECK
#undef TAMLO_LABEL_CHECK

// The smallest and the largest id of a page's controls.
constexpr IdRange pageIdRange(Page page) {
  IdRange range{0, -1};
  for (const ControlDefinition& control : controlInventory) {
    if (control.page != page || control.id == 0) continue;
    if (range.last < range.first || control.id < range.first) range.first = control.id;
    if (control.id > range.last) range.last = control.id;
  }
  return range;
}

// No id of one page falls in another page's range, nor in the drive area's.
constexpr bool pageRangesApart() {
  for (const ControlDefinition& control : controlInventory) {
    if (control.id == 0) continue;
    if (inRange(DRIVE_AREA_IDS, control.id) || inRange(CONTEXT_MENU_IDS, control.id)) return false;
    for (int page = 0; page < PAGE_COUNT; page++)
      if (page != control.page && inRange(pageIdRange((Page)page), control.id)) return false;
  }
  return true;
}
static_assert(pageRangesApart(), "a page's id lies in the range of another page or the drive area");

// Handles by slot; null where creation failed. UI thread only.
extern HWND pageControls[SLOT_COUNT];

// The control of this id in the main window: a page control from its slot, any other from
// the window; null while there is no main window. The one way the program reaches a control.
HWND controlById(int id);

// Creates the controls of one page, hidden, in inventory order.
void createPageControls(HWND window, HINSTANCE instance, Page page);
// Shows one page's controls and hides the other three; any other index hides all four.
void showTab(int page);
void clearPageControls();
