// Menus: the menu resource (RT_MENU) in our own record format, and the pop-up menu that the menu
// bar opens above itself.
#pragma once

#include "platform/system/types.h"
#include "platform/wm/window.h"

#include <functional>

constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_SEPARATOR = 0x0800;

// One item of a pop-up: a command with its text, or a separator (MF_SEPARATOR, no text).
struct MENUITEMTEMPLATEW {
    UINT flags;
    WORD id;
    LPCWSTR text;
};
struct MENUPOPUPTEMPLATEW {
    LPCWSTR caption;
    const MENUITEMTEMPLATEW* items;
    WORD count;
};
// A menu resource: its pop-ups, in order.
struct MENUTEMPLATEW {
    const MENUPOPUPTEMPLATEW* popups;
    WORD count;
};

namespace platform {

constexpr WCHAR PopupMenuClassName[] = u"#32768";

// A pop-up menu by keyboard: opened with its first item lit, and left for the menu beside it
// with Left (-1) or Right (+1), which `sideways` reports.
struct PopupByKeys {
    bool lightFirst = false;
    int sideways = 0;
};

// Shows `popup` with its lower left corner at (left, bottom) in screen pixels, kept on screen,
// and runs a modal loop on GetMessageW until the player taps an item (its command is sent to
// `owner` with WM_COMMAND and returned) or taps anywhere else (0 is returned, the tap is eaten).
// Up and Down light an item, Enter or Space chooses it, Escape closes; with `keys`, Left and
// Right close it too, for the menu beside it.
WORD trackPopupMenu(const MENUPOPUPTEMPLATEW& popup, int left, int bottom, HWND owner,
                    PopupByKeys* keys = nullptr);

// The modal loop of a pop-up window on screen (a menu, a combo box's list): runs on GetMessageW,
// so that other messages, those sent by other threads included, go on. A tap on the pop-up goes
// to `tapped` in the pop-up's client pixels, which returns true when the choice is made; a tap
// anywhere else, or Escape, ends the loop and is eaten. Returns true when `tapped` ended it.
// `keyed`, when given, sees each key first.
enum class PopupKey { Ignored, Handled, Chosen, Closed };
bool runPopupLoop(HWND popup, const std::function<bool(POINT)>& tapped,
                  const std::function<PopupKey(WPARAM)>& keyed = nullptr);

// The pop-up menu on screen while trackPopupMenu runs, or null.
HWND activePopupMenu();
// The screen rectangle of item `index` of the pop-up on screen; empty when none.
RECT popupMenuItemRect(int index);

} // namespace platform
