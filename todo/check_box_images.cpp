#include "todo/check_box_images.h"

#include <commctrl.h>

#include "app/dpi.h"

namespace {

// No colour of a check box: what is left of it round the box shows the row beneath.
constexpr COLORREF CLEAR_COLOUR = RGB(255, 0, 255);

bool addCheckBox(HIMAGELIST images, HDC screen, int cell, int side, bool ticked) {
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = dc ? CreateCompatibleBitmap(screen, cell, cell) : nullptr;
  bool added = false;
  if (bitmap) {
    HGDIOBJ old = SelectObject(dc, bitmap);
    const RECT whole{0, 0, cell, cell};
    HBRUSH clear = CreateSolidBrush(CLEAR_COLOUR);
    if (clear) {
      FillRect(dc, &whole, clear);
      DeleteObject(clear);
    }
    const int inset = (cell - side) / 2;
    RECT box{inset, inset, inset + side, inset + side};
    DrawFrameControl(dc, &box, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_FLAT | (ticked ? DFCS_CHECKED : 0));
    SelectObject(dc, old);
    added = ImageList_AddMasked(images, bitmap, CLEAR_COLOUR) >= 0;
    DeleteObject(bitmap);
  }
  if (dc) DeleteDC(dc);
  return added;
}

}  // namespace

void makeCheckBoxImages(HWND list, int dpi) {
  if (!list) return;
  const int cell = scaleToDpi(CHECK_BOX_CELL, dpi), side = scaleToDpi(CHECK_BOX_SIDE, dpi);
  HIMAGELIST images = ImageList_Create(cell, cell, ILC_COLOR32 | ILC_MASK, /*initial=*/2, /*grow=*/0);
  if (!images) return;
  HDC screen = GetDC(nullptr);
  const bool made = screen && addCheckBox(images, screen, cell, side, /*ticked=*/false) &&
                    addCheckBox(images, screen, cell, side, /*ticked=*/true);
  if (screen) ReleaseDC(nullptr, screen);
  // Without both boxes the list keeps the ones it has.
  if (!made) {
    ImageList_Destroy(images);
    return;
  }
  HIMAGELIST replaced = (HIMAGELIST)SendMessageW(list, LVM_SETIMAGELIST, LVSIL_STATE, (LPARAM)images);
  if (replaced) ImageList_Destroy(replaced);
  InvalidateRect(list, nullptr, /*erase=*/TRUE);
}
