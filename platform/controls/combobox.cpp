// The "COMBOBOX" class as a drop-down list: a field showing the chosen row, whose list opens
// below it on a tap and closes on a choice or a tap elsewhere.
#include "platform/controls/controls.h"
#include "platform/controls/menu.h"
#include "platform/gdi/gdi.h"
#include "platform/wm/presenter.h"

#include <algorithm>

namespace {

// Draws a combo box as a closed field and runs its open list in a pop-up window of its own.
// Messages reach comboBoxWindowProc, which offers them to answerCommonMessage first and then reads
// or changes the ComboState kept in `combos` for that window. A tap or CB_SHOWDROPDOWN leads to
// dropDown, which stays in a nested message loop until the list closes, then stores the choice and
// notifies the parent. The list window holds no rows itself: it paints those of droppedOwner,
// which must be set before the list is shown. That single variable also keeps a second list from
// opening.
constexpr WCHAR DroppedListClassName[] = u"ComboLBox";
constexpr int ButtonWidth = 13;

struct ComboState : platform::ControlRows {
    HFONT font = nullptr;
    int rowHeight = platform::fontHeight(nullptr);
    int droppedHeight = 0; // the whole height the template gave, the open list included
    // Set from the creation of the list until dropDown has left its loop; CB_GETDROPPEDSTATE
    // answers from it.
    HWND dropped = nullptr;
    std::size_t limit = 0;
};

platform::ControlStates<ComboState> combos;
HWND droppedOwner = nullptr; // the combo box whose list is open

int fieldHeight(const ComboState& state) {
    return state.rowHeight + 6;
}

// Changes the height alone: the present width is passed back in and the flags keep place, order
// and activation.
void fitField(HWND window, ComboState& state) {
    SetWindowPos(
        window, nullptr, 0, 0,
        [&] {
            RECT client;
            GetClientRect(window, &client);
            return client.right - client.left;
        }(),
        fieldHeight(state), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void paintField(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    ComboState& state = combos.of(window);
    RECT client;
    GetClientRect(window, &client);
    bool enabled = IsWindowEnabled(window) != 0;
    COLORREF ink = enabled ? platform::ControlText : platform::ControlGreyText;
    platform::fillSolid(dc, client, platform::ControlFace);
    platform::frameSolid(dc, client, ink);
    // In a field 100 pixels wide the button starts at 87, its dividing line fills column 87, and
    // the text ends before 86.
    RECT button{client.right - ButtonWidth, client.top, client.right, client.bottom};
    platform::fillSolid(dc, {button.left, button.top, button.left + 1, button.bottom}, ink);
    int cx = (button.left + button.right) / 2;
    int cy = (button.top + button.bottom) / 2 - 1;
    // The arrow is three lines, each a pixel shorter at both ends: 5, 3 and 1 pixels wide, since
    // the right edge of a rectangle is not filled.
    for (int i = 0; i < 3; ++i) {
        platform::fillSolid(dc, {cx - 2 + i, cy + i, cx + 3 - i, cy + i + 1}, ink);
    }
    // A selection of -1 means no row is chosen, and the field stays blank.
    if (state.selection >= 0) {
        RECT text{client.left + 3, client.top + 1, button.left - 1, client.bottom - 1};
        platform::drawLabel(dc, state.font, state.rows[static_cast<std::size_t>(state.selection)].text, text,
                            DT_LEFT | DT_SINGLELINE | DT_VCENTER, ink);
    }
    platform::drawFocus(window, dc, {client.left + 2, client.top + 2, button.left - 1, client.bottom - 2});
    EndPaint(window, &paint);
}

void paintDropped(HWND list) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(list, &paint);
    RECT client;
    GetClientRect(list, &client);
    platform::fillSolid(dc, client, platform::ControlFace);
    platform::frameSolid(dc, client, platform::ControlText);
    if (droppedOwner != nullptr) {
        ComboState& state = combos.of(droppedOwner);
        for (int i = 0; i < state.count(); ++i) {
            RECT row{1, 1 + i * state.rowHeight, client.right - 1, 1 + (i + 1) * state.rowHeight};
            // The list does not scroll: painting ends at the first row that would start on the
            // bottom frame line. With rows 13 high and a window 41 high, rows start at 1, 14 and
            // 27, and a fourth at 40 is left out.
            if (row.top >= client.bottom - 1) {
                break;
            }
            bool selected = i == state.selection;
            if (selected) {
                platform::fillSolid(dc, row, platform::ControlHighlight);
            }
            platform::drawLabel(dc, state.font, state.rows[static_cast<std::size_t>(i)].text,
                                {row.left + 2, row.top, row.right - 1, row.bottom},
                                DT_LEFT | DT_SINGLELINE | DT_VCENTER,
                                selected ? platform::ControlHighlightText : platform::ControlText);
        }
    }
    EndPaint(list, &paint);
}

LRESULT droppedListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        paintDropped(window);
        return 0;
    }
    // Claims the background as erased, because WM_PAINT fills the whole client area.
    if (message == WM_ERASEBKGND) {
        return 1;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void registerDroppedListClass() {
    static bool registered = false;
    if (!registered) {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = droppedListProc;
        windowClass.lpszClassName = DroppedListClassName;
        // A failed registration leaves the flag false, so the next opening tries again.
        registered = RegisterClassW(&windowClass) != 0;
    }
}

// Opens the list, waits in runPopupLoop for a choice or a dismissal, and reports the outcome.
// Messages are handled during that wait, so the combo box may change or be destroyed before the
// loop returns.
void dropDown(HWND window, ComboState& state) {
    if (state.dropped != nullptr || droppedOwner != nullptr) {
        return;
    }
    registerDroppedListClass();
    // Sent before the rows are counted, so that rows added by then take part in the height.
    platform::notifyParent(window, CBN_DROPDOWN);
    RECT field;
    GetWindowRect(window, &field);
    // The template's height less the field and the two frame lines is the room for rows. With 100
    // given and rows 13 high, the field takes 19, 79 remain and 6 rows fit, making the window 80
    // high. An empty list still gets one blank row, and the inner max keeps clamp's upper bound
    // from falling below its lower one.
    int room = std::max(state.rowHeight, state.droppedHeight - fieldHeight(state) - 2);
    int rows = std::clamp(state.count(), 1, std::max(1, room / std::max(1, state.rowHeight)));
    int height = rows * state.rowHeight + 2;
    int top = field.bottom;
    // A list that would pass the bottom of the screen opens above the field instead, but no higher
    // than the screen's top edge.
    if (top + height > platform::ScreenHeight) {
        top = std::max(0, static_cast<int>(field.top) - height);
    }
    state.dropped =
        CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE, DroppedListClassName, u"", WS_POPUP, field.left,
                        top, field.right - field.left, height, GetParent(window) ? GetParent(window) : window,
                        nullptr, nullptr, nullptr);
    if (state.dropped == nullptr) {
        return;
    }
    // Set while the list is still hidden, so that its first painting finds the rows.
    droppedOwner = window;
    // A copy of the handle, because `state` may be gone once the loop returns.
    HWND list = state.dropped;
    SetWindowPos(list, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);

    int chosen = -1;
    bool picked = platform::runPopupLoop(list, [&](POINT at) {
        ComboState& now = combos.of(window);
        int index = (at.y - 1) / std::max(1, now.rowHeight);
        // The test for y below 1 is needed because division rounds towards zero: y = 0 gives (0 -
        // 1) / 13 = 0 and would choose the first row. A tap at y = 30 gives 29 / 13 = 2, the third
        // row.
        if (at.y < 1 || index >= now.count()) {
            return false;
        }
        chosen = index;
        return true;
    });
    DestroyWindow(list);
    droppedOwner = nullptr;
    // If the combo box was destroyed during the loop, its state was dropped with it; asking
    // `combos` now would make a new record for a dead window.
    if (!IsWindow(window)) {
        return;
    }
    ComboState& now = combos.of(window);
    now.dropped = nullptr;
    if (picked) {
        // Compared before the selection is overwritten: choosing the same row again sends
        // CBN_SELENDOK but no CBN_SELCHANGE.
        bool changed = chosen != now.selection;
        now.selection = chosen;
        InvalidateRect(window, nullptr, FALSE);
        platform::notifyParent(window, CBN_SELENDOK);
        if (changed) {
            platform::notifyParent(window, CBN_SELCHANGE);
        }
    } else {
        platform::notifyParent(window, CBN_SELENDCANCEL);
    }
    platform::notifyParent(window, CBN_CLOSEUP);
}

LRESULT insertRow(HWND window, ComboState& state, int index, const WCHAR* text) {
    const int at = state.insert(index, text);
    InvalidateRect(window, nullptr, FALSE);
    return at;
}

// Up and Down choose the row above or below, Home and End the first and last, as on the list.
bool chooseByKey(HWND window, WPARAM key) {
    ComboState& state = combos.of(window);
    const int next = state.rowForKey(key);
    if (next < 0) {
        return false;
    }
    // A key that leads to the row already chosen still counts as handled, but sends no
    // notification.
    if (next != state.selection) {
        state.selection = next;
        InvalidateRect(window, nullptr, FALSE);
        platform::notifyParent(window, CBN_SELCHANGE);
    }
    return true;
}

} // namespace

namespace platform {

LRESULT comboBoxWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto fitToFont = [](HWND combo, ComboState& state) {
        // The row height must be set first, as fitField works out the new field height from it.
        state.rowHeight = fontHeight(state.font);
        fitField(combo, state);
    };
    // The unary plus turns the lambda into a plain function pointer; the template could not deduce
    // its State parameter from the lambda itself.
    if (LRESULT result = 0;
        answerCommonMessage(combos, window, message, wParam, lParam, result, +fitToFont)) {
        return result;
    }
    switch (message) {
    case WM_CREATE: {
        ComboState& state = combos.of(window);
        RECT client;
        GetClientRect(window, &client);
        // The window still has its full template height here. It must be saved before fitField
        // shrinks the window to the closed field.
        state.droppedHeight = client.bottom - client.top;
        fitField(window, state);
        return 0;
    }
    case WM_DESTROY: {
        ComboState& state = combos.of(window);
        if (state.dropped != nullptr) {
            DestroyWindow(state.dropped); // the pop-up loop ends with it
        }
        combos.drop(window);
        return 0;
    }
    case CB_ADDSTRING:
        return insertRow(window, combos.of(window), -1, reinterpret_cast<const WCHAR*>(lParam));
    case CB_INSERTSTRING: {
        ComboState& state = combos.of(window);
        // Read as signed, so that -1 reaches insert as -1 and appends. An index equal to the count
        // also appends; a greater one is refused.
        auto index = static_cast<int>(static_cast<INT_PTR>(wParam));
        if (index > state.count()) {
            return CB_ERR;
        }
        return insertRow(window, state, index, reinterpret_cast<const WCHAR*>(lParam));
    }
    case CB_DELETESTRING: {
        ComboState& state = combos.of(window);
        if (!state.erase(wParam)) {
            return CB_ERR;
        }
        InvalidateRect(window, nullptr, FALSE);
        return state.count();
    }
    case CB_RESETCONTENT: {
        ComboState& state = combos.of(window);
        state.clear();
        InvalidateRect(window, nullptr, FALSE);
        return CB_OKAY;
    }
    case CB_LIMITTEXT:
        // A drop-down list has no edit field; the limit is kept for an asking caller only.
        combos.of(window).limit = static_cast<std::size_t>(wParam);
        return TRUE;
    case CB_SETCURSEL: {
        ComboState& state = combos.of(window);
        // The index is compared unsigned, so -1 fails the test: it clears the selection and
        // returns CB_ERR even when clearing was the intention. The parent is not notified of a
        // selection set by message.
        if (!state.valid(wParam)) {
            state.selection = -1;
            InvalidateRect(window, nullptr, FALSE);
            return CB_ERR;
        }
        state.selection = static_cast<int>(wParam);
        InvalidateRect(window, nullptr, FALSE);
        return state.selection;
    }
    case CB_GETCURSEL:
        return combos.of(window).selection;
    case CB_GETCOUNT:
        return combos.of(window).count();
    // The message carries no buffer size, so the caller must provide room for the text and its
    // terminator.
    case CB_GETLBTEXT:
        return combos.of(window).copyText(wParam, reinterpret_cast<WCHAR*>(lParam));
    case CB_GETLBTEXTLEN:
        return combos.of(window).textLength(wParam);
    case CB_GETDROPPEDSTATE:
        return combos.of(window).dropped != nullptr ? TRUE : FALSE;
    case CB_GETDROPPEDCONTROLRECT: {
        auto* rect = reinterpret_cast<RECT*>(lParam);
        if (rect == nullptr) {
            return CB_ERR;
        }
        GetWindowRect(window, rect);
        // Gives the full template height from the field's top, whether or not the list is open and
        // however few rows it has: top 40 and height 100 give bottom 140.
        rect->bottom = rect->top + combos.of(window).droppedHeight;
        return CB_OKAY;
    }
    // dropDown returns after the list has closed, so the sender of this message waits until then.
    case CB_SHOWDROPDOWN:
        if (wParam != 0 && IsWindowEnabled(window)) {
            dropDown(window, combos.of(window));
        }
        return TRUE;
    case WM_LBUTTONDOWN:
        if (IsWindowEnabled(window)) {
            SetFocus(window);
            dropDown(window, combos.of(window));
        }
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
    case ControlKindQuery:
        return static_cast<LRESULT>(ControlKind::ComboBox);
    case WM_KEYDOWN:
        return chooseByKey(window, wParam) ? 0 : DefWindowProcW(window, message, wParam, lParam);
    case WM_PAINT:
        paintField(window);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace platform
