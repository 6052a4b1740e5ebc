// The "STATIC" class: text (left, centred or right, wrapped) and icons, with an optional border.
#include "platform/controls/controls.h"
#include "platform/gdi/gdi.h"

namespace {

// Draws a label or an icon in a child window and answers its messages. staticWindowProc offers
// every message to answerCommonMessage first and handles what that leaves, while `statics` keeps
// the font and icon per window until WM_DESTROY. Style, text and enabled state are read afresh at
// each paint, so they are not stored. The icon handle is only borrowed: STM_SETICON swaps it and
// hands back the old one, and the code here does not destroy it.
struct StaticState {
    HFONT font = nullptr;
    HICON icon = nullptr;
};

platform::ControlStates<StaticState> statics;

DWORD styleOf(HWND window) {
    return static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
}

void paintStatic(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    StaticState& state = statics.of(window);
    DWORD style = styleOf(window);
    RECT client;
    GetClientRect(window, &client);
    platform::fillSolid(dc, client, platform::ControlFace);
    bool enabled = IsWindowEnabled(window) != 0;
    COLORREF ink = enabled ? platform::ControlText : platform::ControlGreyText;
    RECT inside = client;
    if ((style & WS_BORDER) != 0) {
        platform::frameSolid(dc, client, platform::ControlText);
        InflateRect(&inside, -1, -1);
    }
    // The type is a number in the low style bits and not a set of flags, so it is masked out and
    // compared whole.
    DWORD type = style & SS_TYPEMASK;
    if (type == SS_ICON) {
        if (state.icon != nullptr) {
            DrawIcon(dc, inside.left, inside.top, state.icon);
        }
    } else {
        std::u16string text = platform::windowText(window);
        if ((style & SS_NOPREFIX) == 0) {
            text = platform::withoutPrefix(text);
        }
        // Types without a branch below are drawn as wrapped text on the left.
        UINT format = DT_WORDBREAK | DT_LEFT;
        if (type == SS_CENTER) {
            format = DT_WORDBREAK | DT_CENTER;
        } else if (type == SS_RIGHT) {
            format = DT_WORDBREAK | DT_RIGHT;
        } else if (type == SS_LEFTNOWORDWRAP) {
            format = DT_LEFT | DT_SINGLELINE;
        }
        if ((style & WS_BORDER) != 0) {
            inside.left += 1;
        }
        platform::drawLabel(dc, state.font, text, inside, format, ink);
    }
    EndPaint(window, &paint);
}

} // namespace

namespace platform {

LRESULT staticWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Has to come first: a message answered here never reaches the switch.
    if (LRESULT result = 0; answerCommonMessage(statics, window, message, wParam, lParam, result)) {
        return result;
    }
    switch (message) {
    case WM_CREATE:
        statics.of(window);
        return 0;
    case WM_DESTROY:
        statics.drop(window);
        return 0;
    case STM_SETICON: {
        StaticState& state = statics.of(window);
        HICON old = state.icon;
        state.icon = reinterpret_cast<HICON>(wParam);
        InvalidateRect(window, nullptr, FALSE);
        return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETICON:
        return reinterpret_cast<LRESULT>(statics.of(window).icon);
    case ControlSeeThrough:
        // Uses the same SS_NOTIFY test as the tap cases below, so the answer agrees with what
        // happens to a tap.
        return (styleOf(window) & SS_NOTIFY) == 0 ? 1 : 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        if ((styleOf(window) & SS_NOTIFY) == 0) {
            passTapThrough(window, message, wParam, lParam);
        } else if (message == WM_LBUTTONUP && IsWindowEnabled(window)) {
            // The click is reported on release, and a disabled static swallows it silently.
            notifyParent(window, STN_CLICKED);
        }
        return 0;
    case WM_PAINT:
        paintStatic(window);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace platform
