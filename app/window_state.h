#pragma once
// The window side's state, owner by owner: what each page, list and the status line keep
// between messages. The process's own state is app/process_state.h, which the ground
// library resets without knowing the window.

// Puts every window owner's flags, remembered targets and texts back to their values
// before start-up, freeing nothing. Fonts, icons and registered classes stay: their release
// belongs to shutdown. State that each page's creation sets afresh (the scan page's and
// the index build's flags, the drive table) is left to it. UI thread, with no window of
// the program open.
void resetWindowState();
