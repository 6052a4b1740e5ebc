// The presenter's input becomes messages: pointer to the window under it, keys to the focus.
#include "platform/wm/internal.h"

namespace platform::wm {

namespace {

constexpr WPARAM MK_LBUTTON = 0x0001;

// The window and every ancestor are enabled: a disabled window (the owner of a modal dialog)
// and everything inside it get no input.
bool takesInput(HWND window) {
    for (Window* w = find(window); w != nullptr; w = find(w->parent)) {
        if ((w->style & WS_DISABLED) != 0 || w->destroying) {
            return false;
        }
    }
    return find(window) != nullptr;
}

LPARAM clientPoint(HWND window, POINT screen) {
    const POINT origin = screenOrigin(find(window));
    return MAKELPARAM(static_cast<WORD>(screen.x - origin.x), static_cast<WORD>(screen.y - origin.y));
}

bool okButtonShown() {
    Window* active = find(state().active);
    return active != nullptr && (active->exStyle & WS_EX_CAPTIONOKBTN) != 0;
}

// What one input event comes to: a message for a window, perhaps after activating its top-level
// window, or the caption's ok button pressed for the active window.
struct Delivery {
    HWND target = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    HWND activate = nullptr;
    HWND okWindow = nullptr;
};

// Pointer input goes to the window holding the capture, else to the one under the pointer.
HWND underPointer(const State& s, POINT point) {
    return s.capture != nullptr ? s.capture : windowAt(point);
}

HWND ifItTakesInput(HWND window) {
    return window != nullptr && takesInput(window) ? window : nullptr;
}

// All of these require state().mutex to be held.
Delivery pointerDown(State& s, POINT point) {
    Delivery d;
    s.lastPointer = point;
    penUsed();
    if (point.y < NavigationBarHeight) {
        const RECT ok = okButtonRect();
        s.okPressed = okButtonShown() && PtInRect(&ok, point);
        return d;
    }
    d.target = ifItTakesInput(underPointer(s, point));
    if (d.target == nullptr) {
        return d;
    }
    if (s.capture == nullptr) {
        s.capture = d.target;
        s.pointerCaptured = true;
    }
    Window* top = topLevelOf(find(d.target));
    if (top->handle != s.active && (top->style & WS_VISIBLE) != 0 && (top->exStyle & WS_EX_NOACTIVATE) == 0) {
        d.activate = top->handle;
    }
    d.message = WM_LBUTTONDOWN;
    d.wParam = MK_LBUTTON;
    d.lParam = clientPoint(d.target, point);
    return d;
}

Delivery pointerMove(State& s, POINT point) {
    Delivery d;
    s.lastPointer = point;
    d.target = ifItTakesInput(underPointer(s, point));
    if (d.target != nullptr) {
        d.message = WM_MOUSEMOVE;
        d.wParam = s.capture != nullptr ? MK_LBUTTON : 0;
        d.lParam = clientPoint(d.target, point);
    }
    return d;
}

Delivery pointerUp(State& s, POINT point) {
    Delivery d;
    s.lastPointer = point;
    if (s.okPressed) {
        s.okPressed = false;
        const RECT ok = okButtonRect();
        if (okButtonShown() && PtInRect(&ok, point)) {
            d.okWindow = s.active;
        }
        return d;
    }
    HWND target = underPointer(s, point);
    if (s.pointerCaptured) {
        s.capture = nullptr;
        s.pointerCaptured = false;
    }
    d.target = ifItTakesInput(target);
    if (d.target != nullptr) {
        d.message = WM_LBUTTONUP;
        d.lParam = clientPoint(d.target, point);
    }
    return d;
}

// Keys and characters go to the focus, else to the active window.
Delivery keyInput(State& s, const InputEvent& event) {
    Delivery d;
    if (event.kind != InputEvent::Kind::Character) {
        s.control = event.control;
        s.shift = event.shift;
    }
    d.target = ifItTakesInput(s.focus != nullptr ? s.focus : s.active);
    if (d.target == nullptr) {
        return d;
    }
    if (event.kind == InputEvent::Kind::Character) {
        d.message = WM_CHAR;
        d.wParam = event.character;
    } else {
        d.message = event.kind == InputEvent::Kind::KeyDown ? WM_KEYDOWN : WM_KEYUP;
        d.wParam = event.virtualKey;
    }
    d.lParam = event.kind == InputEvent::Kind::KeyUp ? static_cast<LPARAM>(0xC0000001) : 1;
    return d;
}

Delivery translateLocked(const InputEvent& event) {
    State& s = state();
    const POINT point{event.x, event.y};
    switch (event.kind) {
    case InputEvent::Kind::PointerDown:
        return pointerDown(s, point);
    case InputEvent::Kind::PointerMove:
        return pointerMove(s, point);
    case InputEvent::Kind::PointerUp:
        return pointerUp(s, point);
    case InputEvent::Kind::KeyDown:
    case InputEvent::Kind::KeyUp:
    case InputEvent::Kind::Character:
        return keyInput(s, event);
    case InputEvent::Kind::Close: {
        Delivery d;
        d.target = mainWindow();
        d.message = WM_CLOSE;
        return d;
    }
    case InputEvent::Kind::None:
        break;
    }
    return {};
}

} // namespace

RECT okButtonRect() {
    return RECT{ScreenWidth - 36, 0, ScreenWidth, NavigationBarHeight};
}

void deliverInput(const InputEvent& event) {
    Delivery d;
    {
        std::lock_guard lock(state().mutex);
        d = translateLocked(event);
    }
    if (d.activate != nullptr) {
        SetActiveWindow(d.activate);
    }
    if (d.okWindow != nullptr) {
        // The caption's ok button answers like the dialog's own OK.
        SendMessageW(d.okWindow, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
    }
    if (d.target != nullptr) {
        PostMessageW(d.target, d.message, d.wParam, d.lParam);
    }
}

} // namespace platform::wm
