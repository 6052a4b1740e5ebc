// The default window procedure: what a window's procedure leaves to the window manager. It is a
// window procedure, and calls back into the window manager as the handheld's own does: a close
// destroys the window, a key goes to the shell's defaults, a paint validates.
#include "platform/gdi/gdi.h"
#include "platform/wm/internal.h"

#include <algorithm>

using namespace platform::wm;

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_KEYDOWN:
        defaultKey(window, wParam);
        return 0;
    case WM_SETTEXT: {
        std::lock_guard lock(state().mutex);
        Window* w = find(window);
        if (w == nullptr) {
            return FALSE;
        }
        const auto* text = reinterpret_cast<LPCWSTR>(lParam);
        w->text = text != nullptr ? text : u"";
        state().composeNeeded = true;
        return TRUE;
    }
    case WM_GETTEXT: {
        std::lock_guard lock(state().mutex);
        Window* w = find(window);
        auto* buffer = reinterpret_cast<LPWSTR>(lParam);
        if (w == nullptr || buffer == nullptr || wParam == 0) {
            return 0;
        }
        const std::size_t n = std::min<std::size_t>(w->text.size(), wParam - 1);
        std::copy_n(w->text.begin(), n, buffer);
        buffer[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
        std::lock_guard lock(state().mutex);
        Window* w = find(window);
        return w != nullptr ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT paint;
        if (BeginPaint(window, &paint) != nullptr) {
            EndPaint(window, &paint);
        }
        return 0;
    }
    case WM_ERASEBKGND: {
        HBRUSH brush = nullptr;
        RECT area{};
        {
            std::lock_guard lock(state().mutex);
            Window* w = find(window);
            if (w == nullptr) {
                return 0;
            }
            brush = w->windowClass->info.hbrBackground;
            area = clientRect(w);
        }
        if (brush == nullptr) {
            return 0;
        }
        FillRect(reinterpret_cast<HDC>(wParam), &area, brush);
        return 1;
    }
    default:
        return 0;
    }
}
