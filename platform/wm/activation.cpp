// Activation, focus and capture, and what changes them: showing, hiding and enabling windows,
// the foreground window.
#include "platform/system/thread.h"
#include "platform/wm/internal.h"

namespace platform::wm {

bool canActivate(const Window* w) {
    return w != nullptr && w->parent == nullptr && !w->destroying && (w->style & WS_VISIBLE) != 0 &&
           (w->style & WS_DISABLED) == 0 && (w->exStyle & WS_EX_NOACTIVATE) == 0;
}

HWND nextToActivate(HWND preferred) {
    std::lock_guard lock(state().mutex);
    if (Window* w = find(preferred); canActivate(w)) {
        return preferred;
    }
    for (HWND h : state().topLevels) {
        if (canActivate(find(h))) {
            return h;
        }
    }
    return nullptr;
}

HWND setFocusInternal(HWND window) {
    HWND old;
    {
        std::unique_lock lock(state().mutex);
        old = state().focus;
        if (window != nullptr) {
            Window* w = find(window);
            if (w == nullptr || w->thread != GetCurrentThreadId()) {
                return nullptr;
            }
            const HWND top = topLevelOf(w)->handle;
            if (state().active != top) {
                lock.unlock();
                activateWindow(top, false);
                lock.lock();
                if (find(window) == nullptr) {
                    return nullptr;
                }
                old = state().focus;
            }
        }
        if (old == window) {
            return old;
        }
        state().focus = window;
    }
    if (old != nullptr) {
        callProcedure(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    }
    bool stillFocused;
    {
        std::lock_guard lock(state().mutex);
        stillFocused = window != nullptr && state().focus == window;
    }
    if (stillFocused) {
        callProcedure(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    }
    return old;
}

void activateWindow(HWND window, bool focusIt) {
    HWND old;
    HWND top;
    {
        std::lock_guard lock(state().mutex);
        Window* w = find(window);
        if (w == nullptr) {
            return;
        }
        top = topLevelOf(w)->handle;
        bringToTopLocked(top);
        old = state().active;
        state().active = top;
    }
    if (old != top) {
        if (old != nullptr) {
            callProcedure(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(top));
        }
        callProcedure(top, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
    }
    if (!focusIt) {
        return;
    }
    bool focusInside;
    {
        std::lock_guard lock(state().mutex);
        focusInside = state().active == top && state().focus != nullptr && isDescendant(state().focus, top);
        focusInside = focusInside || state().active != top;
    }
    if (!focusInside) {
        setFocusInternal(top);
    }
}

} // namespace platform::wm

using namespace platform::wm;

BOOL EnableWindow(HWND window, BOOL enable) {
    BOOL wasDisabled;
    {
        std::lock_guard lock(state().mutex);
        Window* w = find(window);
        if (w == nullptr) {
            return FALSE;
        }
        wasDisabled = (w->style & WS_DISABLED) != 0 ? TRUE : FALSE;
        if ((wasDisabled == FALSE) == (enable != FALSE)) {
            return wasDisabled;
        }
        if (enable) {
            w->style &= ~WS_DISABLED;
        } else {
            w->style |= WS_DISABLED;
            State& s = state();
            if (s.capture != nullptr && isDescendant(s.capture, window)) {
                s.capture = nullptr;
                s.pointerCaptured = false;
            }
        }
    }
    if (!enable) {
        bool focusInside;
        {
            std::lock_guard lock(state().mutex);
            focusInside = state().focus != nullptr && isDescendant(state().focus, window);
        }
        if (focusInside) {
            setFocusInternal(nullptr);
        }
    }
    callProcedure(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled;
}

BOOL ShowWindow(HWND window, int command) {
    const bool show = command != SW_HIDE;
    const bool activating = command != SW_HIDE && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE;
    bool wasVisible;
    bool topLevel;
    {
        std::lock_guard lock(state().mutex);
        Window* w = find(window);
        if (w == nullptr || w->destroying) {
            return FALSE;
        }
        wasVisible = (w->style & WS_VISIBLE) != 0;
        topLevel = w->parent == nullptr;
    }
    if (show != wasVisible) {
        callProcedure(window, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
        std::lock_guard lock(state().mutex);
        Window* w = find(window);
        if (w == nullptr) {
            return FALSE;
        }
        if (show) {
            w->style |= WS_VISIBLE;
            invalidateTree(w);
        } else {
            w->style &= ~WS_VISIBLE;
            exposeParent(w);
        }
        state().composeNeeded = true;
    }
    if (show && activating && topLevel) {
        bool may;
        {
            std::lock_guard lock(state().mutex);
            may = canActivate(find(window));
        }
        if (may) {
            activateWindow(window, true);
        }
    }
    if (!show) {
        HWND owner = nullptr;
        bool reactivate;
        bool focusInside;
        {
            std::lock_guard lock(state().mutex);
            Window* w = find(window);
            reactivate = w != nullptr && state().active == window;
            owner = w != nullptr ? w->owner : nullptr;
            focusInside = state().focus != nullptr && isDescendant(state().focus, window);
            if (reactivate) {
                state().active = nullptr;
            }
        }
        if (focusInside) {
            setFocusInternal(nullptr);
        }
        if (reactivate) {
            if (HWND next = nextToActivate(owner)) {
                activateWindow(next, true);
            }
        }
    }
    return wasVisible ? TRUE : FALSE;
}

BOOL SetForegroundWindow(HWND window) {
    // The low bit asks for the window together with its owned windows, which come along anyway.
    window = reinterpret_cast<HWND>(reinterpret_cast<std::uintptr_t>(window) & ~std::uintptr_t{1});
    if (isRemoteHandle(window)) {
        return raiseRemote(window);
    }
    HWND target;
    {
        std::lock_guard lock(state().mutex);
        Window* w = find(window);
        if (w == nullptr) {
            return FALSE;
        }
        target = topLevelOf(w)->handle;
        bringToTopLocked(target);
        // A modal dialog in front of its disabled owner takes the activation.
        Window* top = find(target);
        if ((top->style & WS_DISABLED) != 0) {
            for (HWND h : state().topLevels) {
                Window* o = find(h);
                if (canActivate(o) && o->owner == target) {
                    target = h;
                    break;
                }
            }
        }
    }
    activateWindow(target, true);
    return TRUE;
}

HWND GetForegroundWindow() {
    std::lock_guard lock(state().mutex);
    return state().active;
}

HWND SetFocus(HWND window) {
    return setFocusInternal(window);
}

HWND GetFocus() {
    std::lock_guard lock(state().mutex);
    return state().focus;
}

HWND SetActiveWindow(HWND window) {
    HWND old;
    {
        std::lock_guard lock(state().mutex);
        Window* w = find(window);
        if (w == nullptr || w->parent != nullptr) {
            return nullptr;
        }
        old = state().active;
    }
    activateWindow(window, true);
    return old;
}

HWND GetActiveWindow() {
    std::lock_guard lock(state().mutex);
    return state().active;
}

HWND SetCapture(HWND window) {
    std::lock_guard lock(state().mutex);
    HWND old = state().capture;
    if (find(window) != nullptr) {
        state().capture = window;
        state().pointerCaptured = false;
    }
    return old;
}

BOOL ReleaseCapture() {
    std::lock_guard lock(state().mutex);
    state().capture = nullptr;
    state().pointerCaptured = false;
    return TRUE;
}

HWND GetCapture() {
    std::lock_guard lock(state().mutex);
    return state().capture;
}

namespace platform::wm {
void comeForward(HWND window) {
    if (platform::Presenter* p = platform::presenter()) {
        p->raise();
    }
    SetForegroundWindow(window);
}
} // namespace platform::wm
