// Calling a window's procedure, and what goes to a window through its procedure: its text.
#include "platform/wm/internal.h"

namespace platform::wm {

// Copies the procedure pointer under the mutex and calls it after release, since a procedure may
// itself call functions that take that mutex. A dead handle answers 0.
LRESULT callProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC procedure;
    {
        std::lock_guard lock(state().mutex);
        Window* w = find(window);
        if (w == nullptr) {
            return 0;
        }
        procedure = w->procedure;
    }
    return procedure != nullptr ? procedure(window, message, wParam, lParam) : 0;
}

} // namespace platform::wm

using namespace platform::wm;

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
    if (!IsWindow(window)) {
        return FALSE;
    }
    // Goes through SendMessageW, so the window's own thread handles the text even when another
    // thread calls.
    return SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0 ? TRUE : FALSE;
}

int GetWindowTextW(HWND window, LPWSTR buffer, int bufferMax) {
    if (buffer == nullptr || bufferMax <= 0 || !IsWindow(window)) {
        return 0;
    }
    // Leaves an empty string behind if the window's procedure writes nothing.
    buffer[0] = 0;
    return static_cast<int>(
        SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(bufferMax), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthW(HWND window) {
    return static_cast<int>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
}
