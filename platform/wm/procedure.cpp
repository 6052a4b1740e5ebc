// Calling a window's procedure: the one way every message reaches a window.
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
