// The keyboard where the handheld has only a pen: the modifier keys' state, the keyboard stylus
// that taps on a window's points, and the keys a top-level window leaves to its default handling.
#pragma once

#include "platform/system/types.h"
#include "platform/wm/window.h"

// The high bit is set while the key is held (VK_SHIFT and VK_CONTROL, as of the last key event).
SHORT GetKeyState(int key);

namespace platform {

// The keyboard stylus of `window`: the arrow keys move it to the nearest of `points` (client
// pixels) in their direction on screen, and Enter or Space taps where it stands, as the pen taps.
// It shows at the first of those keys and hides when the pen is used. A count of 0 takes it away.
void setKeyboardTargets(HWND window, const POINT* points, int count);

// Where an arrow key takes the stylus from point `from` of `points`: the nearest point in the
// arrow's direction on screen, or `from` itself when there is none.
int keyboardStylusStep(const POINT* points, int count, int from, UINT key);

// Called on the window thread when the stylus shows or moves: it stands on target `target` of
// the window's points. The program says there what stands there, for a screen reader.
using KeyboardStylusHook = void (*)(HWND window, int target);
void setKeyboardStylusHook(KeyboardStylusHook hook);

// Where the stylus is shown, in screen pixels; false while it is hidden or covered.
bool keyboardStylusAt(POINT& screen);

// The stylus's mark: the corners of a square round the point, in a colour of its own.
constexpr COLORREF KeyboardStylusColour = RGB(255, 0, 255);
constexpr int KeyboardStylusReach = 13; // half the square's side

// The keys that a top-level window's default handling passes on to the shell above (the menu
// bar's): true when the hook took the key.
using WindowKeyHook = bool (*)(HWND window, UINT key, bool control);
void setWindowKeyHook(WindowKeyHook hook);

} // namespace platform
