// The menu bar by keyboard: F10 opens its first menu; Left and Right go along its buttons, Up and
// Down through a menu, Enter or Space chooses, Escape closes. A program may give a button a key.
#pragma once

#include "platform/system/types.h"

namespace platform {

// Ctrl+`key` (a letter's virtual key) presses the menu-bar button that sends `command`, as a tap
// on it does: nothing while the button is disabled or its window is held by a dialog.
void setMenuBarKey(UINT key, WORD command);

} // namespace platform
