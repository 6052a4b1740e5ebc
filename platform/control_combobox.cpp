// The "COMBOBOX" class as a drop-down list: a field showing the chosen row, whose list opens
// below it on a tap and closes on a choice or a tap elsewhere.
#include "platform/controls.h"
#include "platform/gdi.h"
#include "platform/menu.h"
#include "platform/presenter.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

// Keeps one state per combo box window and answers the CB_ messages by reading or changing its
// rows and selection. A tap or CB_SHOWDROPDOWN enters dropDown, which creates a pop-up window,
// waits in runPopupLoop until the list closes, and only then stores the choice and notifies the
// parent. The pop-up has no state of its own: droppedOwner tells paintDropped whose rows to draw,
// so at most one list is open at a time. The combo box may be destroyed during that wait, so the
// code after the loop looks its state up again.
constexpr WCHAR DroppedListClassName[] = u"ComboLBox";
constexpr int ButtonWidth = 13;

// selection is either -1, for no choice, or a valid index into rows; whatever changes the rows has
// to keep it so, because paintField indexes with it unchecked. The font is borrowed: nothing here
// deletes it.
struct ComboState {
    std::vector<std::u16string> rows;
    int selection = -1;
    HFONT font = nullptr;
    // Follows the font. The field is this plus 6 pixels high, and the open list is a whole number
    // of rows plus 2 pixels for its frame.
    int rowHeight = 0;
    int droppedHeight = 0; // the whole height the template gave, the open list included
    HWND dropped = nullptr;
    std::size_t limit = 0;
};

std::unordered_map<HWND, std::unique_ptr<ComboState>> combos; // window thread only
HWND droppedOwner = nullptr;                                  // the combo box whose list is open

// Creates the state on first use, so a message that comes before WM_SETFONT already finds a row
// height. The reference holds until WM_DESTROY erases the entry; a call for the same window after
// that would make a new, empty state.
ComboState& stateOf(HWND window) {
    auto& slot = combos[window];
    if (!slot) {
        slot = std::make_unique<ComboState>();
        slot->rowHeight = platform::fontHeight(nullptr);
    }
    return *slot;
}

int count(const ComboState& state) {
    return static_cast<int>(state.rows.size());
}
int fieldHeight(const ComboState& state) {
    return state.rowHeight + 6;
}

// Shrinks or grows the window to the field alone and keeps its width. SWP_NOMOVE makes the two
// zeros for the position count for nothing.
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
    ComboState& state = stateOf(window);
    RECT client;
    GetClientRect(window, &client);
    bool enabled = IsWindowEnabled(window) != 0;
    COLORREF ink = enabled ? platform::ControlText : platform::ControlGreyText;
    platform::fillSolid(dc, client, platform::ControlFace);
    platform::frameSolid(dc, client, ink);
    RECT button{client.right - ButtonWidth, client.top, client.right, client.bottom};
    platform::fillSolid(dc, {button.left, button.top, button.left + 1, button.bottom}, ink);
    int cx = (button.left + button.right) / 2;
    int cy = (button.top + button.bottom) / 2 - 1;
    // Draws an arrow pointing down in three strips of 5, 3 and 1 pixels. With client.right at 100
    // the button spans 87 to 100 and cx is 93, so the strips run 91 to 96, 92 to 95 and 93 to 94.
    for (int i = 0; i < 3; ++i) {
        platform::fillSolid(dc, {cx - 2 + i, cy + i, cx + 3 - i, cy + i + 1}, ink);
    }
    if (state.selection >= 0) {
        RECT text{client.left + 3, client.top + 1, button.left - 1, client.bottom - 1};
        platform::drawLabel(dc, state.font, state.rows[static_cast<std::size_t>(state.selection)], text,
                            DT_LEFT | DT_SINGLELINE | DT_VCENTER, ink);
    }
    EndPaint(window, &paint);
}

void paintDropped(HWND list) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(list, &paint);
    RECT client;
    GetClientRect(list, &client);
    platform::fillSolid(dc, client, platform::ControlFace);
    platform::frameSolid(dc, client, platform::ControlText);
    // Without an owner there are no rows to ask for, and the list is painted as an empty frame.
    if (droppedOwner != nullptr) {
        ComboState& state = stateOf(droppedOwner);
        for (int i = 0; i < count(state); ++i) {
            // Rows start one pixel down, inside the frame. dropDown turns a tap into a row by the
            // same arithmetic, so the two have to change together.
            RECT row{1, 1 + i * state.rowHeight, client.right - 1, 1 + (i + 1) * state.rowHeight};
            if (row.top >= client.bottom - 1) {
                break;
            }
            bool selected = i == state.selection;
            if (selected) {
                platform::fillSolid(dc, row, platform::ControlHighlight);
            }
            platform::drawLabel(dc, state.font, state.rows[static_cast<std::size_t>(i)],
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
    if (message == WM_ERASEBKGND) {
        // Reports the background as done, since paintDropped fills the whole client area itself.
        return 1;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void registerDroppedListClass() {
    // Stays false when RegisterClassW fails, so the next opening tries again.
    static bool registered = false;
    if (!registered) {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = droppedListProc;
        windowClass.lpszClassName = DroppedListClassName;
        registered = RegisterClassW(&windowClass) != 0;
    }
}

// Opens the list and does not return until it is closed. The state passed in is good only up to
// the loop, as the combo box can be destroyed while the list is open.
void dropDown(HWND window, ComboState& state) {
    if (state.dropped != nullptr || droppedOwner != nullptr) {
        return;
    }
    registerDroppedListClass();
    platform::notifyParent(window, CBN_DROPDOWN);
    RECT field;
    GetWindowRect(window, &field);
    // The room for rows is what the template's height leaves after the field and the list's frame,
    // but at least one row. With rows of 12 and a whole height of 100 the field takes 18, leaving
    // 80, so at most 6 rows fit: ten rows give a list 74 high, and an empty combo box still gets
    // one blank row, 14 high.
    int room = std::max(state.rowHeight, state.droppedHeight - fieldHeight(state) - 2);
    int rows = std::clamp(count(state), 1, std::max(1, room / std::max(1, state.rowHeight)));
    int height = rows * state.rowHeight + 2;
    int top = field.bottom;
    // A list that would run off the bottom of the screen opens above the field instead, and is
    // held at the top edge when there is too little space there as well.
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
    // Set before the list is shown, because paintDropped finds the rows through it.
    droppedOwner = window;
    HWND list = state.dropped;
    SetWindowPos(list, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);

    int chosen = -1;
    bool picked = platform::runPopupLoop(list, [&](POINT at) {
        ComboState& now = stateOf(window);
        int index = (at.y - 1) / std::max(1, now.rowHeight);
        // The test for at.y below 1 is needed besides the index: integer division rounds towards
        // zero, so with rows of 12 a tap at 0 would give -1 / 12 = 0 and choose the first row.
        // Taps at 1 to 12 give row 0, and 13 gives row 1.
        if (at.y < 1 || index >= count(now)) {
            return false;
        }
        chosen = index;
        return true;
    });
    DestroyWindow(list);
    droppedOwner = nullptr;
    // WM_DESTROY has erased the state by now if the window went away during the loop; stateOf
    // would make a new one for a dead window.
    if (!IsWindow(window)) {
        return;
    }
    ComboState& now = stateOf(window);
    now.dropped = nullptr;
    if (picked) {
        // The new selection is stored before the parent is told, so a parent that answers with
        // CB_GETCURSEL gets the new row. Choosing the same row again sends CBN_SELENDOK but no
        // CBN_SELCHANGE.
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

// An index outside 0 to the row count means the end, which is how CB_ADDSTRING appends by passing
// -1. A null text becomes an empty row. Returns the index the row really got.
LRESULT insertRow(HWND window, ComboState& state, int index, const WCHAR* text) {
    if (index < 0 || index > count(state)) {
        index = count(state);
    }
    state.rows.insert(state.rows.begin() + index, text != nullptr ? std::u16string(text) : std::u16string());
    // Keeps the same row chosen when it moves down: with row 2 chosen, an insertion at 1 makes the
    // selection 3. A selection of -1 is below every index and stays.
    if (state.selection >= index) {
        ++state.selection;
    }
    InvalidateRect(window, nullptr, FALSE);
    return index;
}

// WPARAM is unsigned, so a caller's -1 arrives as a huge number and fails this one comparison.
bool validIndex(const ComboState& state, WPARAM index) {
    return static_cast<std::size_t>(index) < state.rows.size();
}

} // namespace

namespace platform {

LRESULT comboBoxWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        ComboState& state = stateOf(window);
        RECT client;
        GetClientRect(window, &client);
        // Has to be read before fitField, which cuts the window down to the field and so loses the
        // template's height.
        state.droppedHeight = client.bottom - client.top;
        fitField(window, state);
        return 0;
    }
    case WM_DESTROY: {
        ComboState& state = stateOf(window);
        if (state.dropped != nullptr) {
            DestroyWindow(state.dropped); // the pop-up loop ends with it
        }
        combos.erase(window);
        return 0;
    }
    case WM_SETFONT: {
        ComboState& state = stateOf(window);
        state.font = reinterpret_cast<HFONT>(wParam);
        // A new font changes the row height and with it the field, so the window is fitted again
        // even when lParam asks for no repaint.
        state.rowHeight = fontHeight(state.font);
        fitField(window, state);
        if (lParam != 0) {
            InvalidateRect(window, nullptr, FALSE);
        }
        return 0;
    }
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(stateOf(window).font);
    case WM_ENABLE:
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    case CB_ADDSTRING:
        return insertRow(window, stateOf(window), -1, reinterpret_cast<const WCHAR*>(lParam));
    case CB_INSERTSTRING: {
        ComboState& state = stateOf(window);
        // Goes through a signed type so that -1 stays negative and insertRow appends; only an
        // index past the end is refused.
        auto index = static_cast<int>(static_cast<INT_PTR>(wParam));
        if (index > count(state)) {
            return CB_ERR;
        }
        return insertRow(window, state, index, reinterpret_cast<const WCHAR*>(lParam));
    }
    case CB_DELETESTRING: {
        ComboState& state = stateOf(window);
        if (!validIndex(state, wParam)) {
            return CB_ERR;
        }
        auto index = static_cast<int>(wParam);
        state.rows.erase(state.rows.begin() + index);
        // Deleting the chosen row leaves no choice, and deleting one above it moves the selection
        // up: with row 3 chosen, deleting row 1 makes it 2. The parent is not notified.
        if (state.selection == index) {
            state.selection = -1;
        } else if (state.selection > index) {
            --state.selection;
        }
        InvalidateRect(window, nullptr, FALSE);
        return count(state);
    }
    case CB_RESETCONTENT: {
        ComboState& state = stateOf(window);
        state.rows.clear();
        state.selection = -1;
        InvalidateRect(window, nullptr, FALSE);
        return CB_OKAY;
    }
    case CB_LIMITTEXT:
        // A drop-down list has no edit field; the limit is kept for an asking caller only.
        stateOf(window).limit = static_cast<std::size_t>(wParam);
        return TRUE;
    case CB_SETCURSEL: {
        ComboState& state = stateOf(window);
        // A bad index, -1 included, is the way to clear the choice; it returns CB_ERR although the
        // clearing has been done.
        if (!validIndex(state, wParam)) {
            state.selection = -1;
            InvalidateRect(window, nullptr, FALSE);
            return CB_ERR;
        }
        state.selection = static_cast<int>(wParam);
        InvalidateRect(window, nullptr, FALSE);
        return state.selection;
    }
    case CB_GETCURSEL:
        return stateOf(window).selection;
    case CB_GETCOUNT:
        return count(stateOf(window));
    case CB_GETLBTEXT: {
        ComboState& state = stateOf(window);
        auto* buffer = reinterpret_cast<WCHAR*>(lParam);
        if (!validIndex(state, wParam) || buffer == nullptr) {
            return CB_ERR;
        }
        const std::u16string& text = state.rows[wParam];
        // Copies without a limit, so the caller's buffer has to hold the text and its terminating
        // zero: one more than CB_GETLBTEXTLEN returns.
        std::copy(text.begin(), text.end(), buffer);
        buffer[text.size()] = 0;
        return static_cast<LRESULT>(text.size());
    }
    case CB_GETLBTEXTLEN: {
        ComboState& state = stateOf(window);
        return validIndex(state, wParam) ? static_cast<LRESULT>(state.rows[wParam].size()) : CB_ERR;
    }
    case CB_GETDROPPEDSTATE:
        return stateOf(window).dropped != nullptr ? TRUE : FALSE;
    case CB_GETDROPPEDCONTROLRECT: {
        auto* rect = reinterpret_cast<RECT*>(lParam);
        if (rect == nullptr) {
            return CB_ERR;
        }
        GetWindowRect(window, rect);
        // The window itself is only as high as the field, so the bottom is worked out from the
        // template's height.
        rect->bottom = rect->top + stateOf(window).droppedHeight;
        return CB_OKAY;
    }
    case CB_SHOWDROPDOWN:
        if (wParam != 0 && IsWindowEnabled(window)) {
            dropDown(window, stateOf(window));
        }
        return TRUE;
    case WM_LBUTTONDOWN:
        if (IsWindowEnabled(window)) {
            SetFocus(window);
            // Returns only after the list has closed, and the window may be gone by then, so
            // nothing touches its state afterwards.
            dropDown(window, stateOf(window));
        }
        return 0;
    case WM_PAINT:
        paintField(window);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace platform
