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

} // namespace

RECT okButtonRect() {
    return RECT{ScreenWidth - 36, 0, ScreenWidth, NavigationBarHeight};
}

void deliverInput(const InputEvent& event) {
    HWND target = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    HWND activate = nullptr;
    HWND okWindow = nullptr;
    {
        std::lock_guard lock(state().mutex);
        State& s = state();
        const POINT point{event.x, event.y};
        switch (event.kind) {
        case InputEvent::Kind::PointerDown: {
            s.lastPointer = point;
            penUsed();
            const RECT ok = okButtonRect();
            if (point.y < NavigationBarHeight) {
                s.okPressed = okButtonShown() && PtInRect(&ok, point);
                break;
            }
            target = s.capture != nullptr ? s.capture : windowAt(point);
            if (target == nullptr || !takesInput(target)) {
                target = nullptr;
                break;
            }
            if (s.capture == nullptr) {
                s.capture = target;
                s.pointerCaptured = true;
            }
            Window* top = topLevelOf(find(target));
            if (top->handle != s.active && (top->style & WS_VISIBLE) != 0 &&
                (top->exStyle & WS_EX_NOACTIVATE) == 0) {
                activate = top->handle;
            }
            message = WM_LBUTTONDOWN;
            wParam = MK_LBUTTON;
            lParam = clientPoint(target, point);
            break;
        }
        case InputEvent::Kind::PointerMove:
            s.lastPointer = point;
            target = s.capture != nullptr ? s.capture : windowAt(point);
            if (target == nullptr || !takesInput(target)) {
                target = nullptr;
                break;
            }
            message = WM_MOUSEMOVE;
            wParam = s.capture != nullptr ? MK_LBUTTON : 0;
            lParam = clientPoint(target, point);
            break;
        case InputEvent::Kind::PointerUp: {
            s.lastPointer = point;
            if (s.okPressed) {
                s.okPressed = false;
                const RECT ok = okButtonRect();
                if (okButtonShown() && PtInRect(&ok, point)) {
                    okWindow = s.active;
                }
                break;
            }
            target = s.capture != nullptr ? s.capture : windowAt(point);
            if (s.pointerCaptured) {
                s.capture = nullptr;
                s.pointerCaptured = false;
            }
            if (target == nullptr || !takesInput(target)) {
                target = nullptr;
                break;
            }
            message = WM_LBUTTONUP;
            lParam = clientPoint(target, point);
            break;
        }
        case InputEvent::Kind::KeyDown:
        case InputEvent::Kind::KeyUp:
        case InputEvent::Kind::Character:
            if (event.kind != InputEvent::Kind::Character) {
                s.control = event.control;
                s.shift = event.shift;
            }
            target = s.focus != nullptr ? s.focus : s.active;
            if (target == nullptr || !takesInput(target)) {
                target = nullptr;
                break;
            }
            if (event.kind == InputEvent::Kind::Character) {
                message = WM_CHAR;
                wParam = event.character;
            } else {
                message = event.kind == InputEvent::Kind::KeyDown ? WM_KEYDOWN : WM_KEYUP;
                wParam = event.virtualKey;
            }
            lParam = event.kind == InputEvent::Kind::KeyUp ? static_cast<LPARAM>(0xC0000001) : 1;
            break;
        case InputEvent::Kind::Close:
            target = mainWindow();
            message = WM_CLOSE;
            break;
        case InputEvent::Kind::None:
            break;
        }
    }
    if (activate != nullptr) {
        SetActiveWindow(activate);
    }
    if (okWindow != nullptr) {
        // The caption's ok button answers like the dialog's own OK.
        SendMessageW(okWindow, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
    }
    if (target != nullptr) {
        PostMessageW(target, message, wParam, lParam);
    }
}

} // namespace platform::wm
