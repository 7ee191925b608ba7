#include "app/controls.h"

#include <commctrl.h>

#include <algorithm>
#include <iterator>

#include "app/dpi.h"
#include "app/ids.h"
#include "app/shared_state.h"

// Null until the slot's page has been created, and also where creation failed, so users test a
// handle first.
HWND pageControls[SLOT_COUNT];

HWND controlById(int id) {
  if (!mainWindow || id == 0) return nullptr;
  const int slot = slotOfId(id);
  return slot >= 0 ? pageControls[slot] : GetDlgItem(mainWindow, id);
}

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

// A page number that no row carries hides every control.
void showTab(int page) {
  for (int slot = 0; slot < SLOT_COUNT; slot++) {
    if (!pageControls[slot]) continue;
    ShowWindow(pageControls[slot], controlInventory[slot].page == page ? SW_SHOW : SW_HIDE);
  }
}

// Forgets the handles without destroying the windows. Afterwards showTab passes over every slot
// until the pages are created again.
void clearPageControls() {
  std::fill(std::begin(pageControls), std::end(pageControls), nullptr);
}
