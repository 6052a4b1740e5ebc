// The "LISTBOX" class: a column of text rows with one selection, scrolled by a bar at its right
// when the rows do not fit.
#include "platform/controls/controls.h"
#include "platform/gdi/gdi.h"
#include "platform/system/crt.h"

#include <algorithm>

namespace {

constexpr int ScrollBarWidth = 11;

struct ListState : platform::ControlRows {
    int top = 0;
    HFONT font = nullptr;
    int rowHeight = platform::fontHeight(nullptr);
};

platform::ControlStates<ListState> lists;

DWORD styleOf(HWND window) {
    return static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
}

// The rows' area inside the border.
RECT rowArea(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    if ((styleOf(window) & WS_BORDER) != 0) {
        InflateRect(&client, -1, -1);
    }
    return client;
}

int visibleRows(HWND window, const ListState& state) {
    RECT area = rowArea(window);
    return std::max(1, (area.bottom - area.top) / std::max(1, state.rowHeight));
}

bool hasScrollBar(HWND window, const ListState& state) {
    return (styleOf(window) & WS_VSCROLL) != 0 &&
           (state.count() > visibleRows(window, state) || (styleOf(window) & LBS_DISABLENOSCROLL) != 0);
}

int maxTop(HWND window, const ListState& state) {
    return std::max(0, state.count() - visibleRows(window, state));
}

void setTop(HWND window, ListState& state, int top) {
    top = std::clamp(top, 0, maxTop(window, state));
    if (top != state.top) {
        state.top = top;
        InvalidateRect(window, nullptr, FALSE);
    }
}

void ensureVisible(HWND window, ListState& state, int index) {
    if (index < 0) {
        return;
    }
    if (index < state.top) {
        setTop(window, state, index);
    } else if (index >= state.top + visibleRows(window, state)) {
        setTop(window, state, index - visibleRows(window, state) + 1);
    }
}

struct ScrollParts {
    RECT bar, up, down, thumb;
};

ScrollParts scrollParts(HWND window, const ListState& state) {
    RECT area = rowArea(window);
    ScrollParts parts{};
    parts.bar = {area.right - ScrollBarWidth, area.top, area.right, area.bottom};
    int arrow = std::min(ScrollBarWidth, (area.bottom - area.top) / 3);
    parts.up = {parts.bar.left, area.top, area.right, area.top + arrow};
    parts.down = {parts.bar.left, area.bottom - arrow, area.right, area.bottom};
    int track = parts.down.top - parts.up.bottom;
    int total = std::max(1, state.count());
    int shown = std::min(total, visibleRows(window, state));
    int thumbHeight = std::max(4, track * shown / total);
    int range = std::max(1, maxTop(window, state));
    int thumbTop = parts.up.bottom + (track - thumbHeight) * state.top / range;
    parts.thumb = {parts.bar.left + 1, thumbTop, area.right - 1, thumbTop + thumbHeight};
    return parts;
}

void drawArrow(HDC dc, RECT box, bool up, COLORREF colour) {
    int cx = (box.left + box.right) / 2;
    int cy = (box.top + box.bottom) / 2;
    for (int i = 0; i < 3; ++i) {
        int y = up ? cy - 1 + i : cy + 1 - i;
        platform::fillSolid(dc, {cx - i, y, cx + i + 1, y + 1}, colour);
    }
}

void paintList(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    ListState& state = lists.of(window);
    RECT client;
    GetClientRect(window, &client);
    platform::fillSolid(dc, client, platform::ControlFace);
    if ((styleOf(window) & WS_BORDER) != 0) {
        platform::frameSolid(dc, client, platform::ControlText);
    }
    bool enabled = IsWindowEnabled(window) != 0;
    RECT area = rowArea(window);
    bool scrolling = hasScrollBar(window, state);
    if (scrolling) {
        area.right -= ScrollBarWidth;
    }
    for (int i = state.top; i < state.count(); ++i) {
        int y = area.top + (i - state.top) * state.rowHeight;
        if (y >= area.bottom) {
            break;
        }
        RECT row{area.left, y, area.right, std::min(area.bottom, y + state.rowHeight)};
        bool selected = i == state.selection;
        if (selected) {
            platform::fillSolid(dc, row, enabled ? platform::ControlHighlight : platform::ControlGreyText);
        }
        RECT text{row.left + 2, row.top, row.right - 1, row.bottom};
        COLORREF ink = selected ? platform::ControlHighlightText
                                : (enabled ? platform::ControlText : platform::ControlGreyText);
        platform::drawFittedLabel(dc, state.font, state.rows[static_cast<std::size_t>(i)].text, text,
                                  DT_LEFT | DT_SINGLELINE | DT_VCENTER, ink);
    }
    // The focus is on the selected row, else on the first one shown.
    int focusRow = state.selection >= state.top ? state.selection : state.top;
    int focusTop = area.top + (focusRow - state.top) * state.rowHeight;
    if (focusTop < area.bottom) {
        platform::drawFocus(
            window, dc, {area.left, focusTop, area.right, std::min(area.bottom, focusTop + state.rowHeight)});
    }
    if (scrolling) {
        ScrollParts parts = scrollParts(window, state);
        COLORREF ink = enabled ? platform::ControlText : platform::ControlGreyText;
        platform::fillSolid(dc, parts.bar, RGB(232, 232, 232));
        platform::fillSolid(dc, {parts.bar.left, parts.bar.top, parts.bar.left + 1, parts.bar.bottom}, ink);
        platform::frameSolid(dc, parts.up, ink);
        platform::frameSolid(dc, parts.down, ink);
        drawArrow(dc, parts.up, true, ink);
        drawArrow(dc, parts.down, false, ink);
        platform::fillSolid(dc, parts.thumb, RGB(150, 150, 150));
    }
    EndPaint(window, &paint);
}

void tap(HWND window, ListState& state, POINT at) {
    if (hasScrollBar(window, state)) {
        ScrollParts parts = scrollParts(window, state);
        if (PtInRect(&parts.bar, at)) {
            int page = visibleRows(window, state);
            if (PtInRect(&parts.up, at)) {
                setTop(window, state, state.top - 1);
            } else if (PtInRect(&parts.down, at)) {
                setTop(window, state, state.top + 1);
            } else if (at.y < parts.thumb.top) {
                setTop(window, state, state.top - page);
            } else if (at.y >= parts.thumb.bottom) {
                setTop(window, state, state.top + page);
            }
            return;
        }
    }
    RECT area = rowArea(window);
    if (!PtInRect(&area, at)) {
        return;
    }
    int index = state.top + (at.y - area.top) / std::max(1, state.rowHeight);
    if (index >= state.count() || (styleOf(window) & LBS_NOSEL) != 0) {
        return;
    }
    if (index != state.selection) {
        state.selection = index;
        InvalidateRect(window, nullptr, FALSE);
    }
    ensureVisible(window, state, index);
    if ((styleOf(window) & LBS_NOTIFY) != 0) {
        platform::notifyParent(window, LBN_SELCHANGE);
    }
}

LRESULT insertRow(HWND window, ListState& state, int index, const WCHAR* text) {
    const int at = state.insert(index, text);
    InvalidateRect(window, nullptr, FALSE);
    return at;
}

int sortedPosition(const ListState& state, const WCHAR* text) {
    int i = 0;
    for (; i < state.count(); ++i) {
        if (_wcsicmp(state.rows[static_cast<std::size_t>(i)].text.c_str(), text != nullptr ? text : u"") >
            0) {
            break;
        }
    }
    return i;
}

bool isListMessage(UINT message) {
    return message >= LB_ADDSTRING && message <= LB_GETITEMHEIGHT;
}

// The row messages: filling, emptying and reading the rows.
bool answerRowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    ListState& state = lists.of(window);
    switch (message) {
    case LB_ADDSTRING: {
        const auto* text = reinterpret_cast<const WCHAR*>(lParam);
        int at = (styleOf(window) & LBS_SORT) != 0 ? sortedPosition(state, text) : state.count();
        result = insertRow(window, state, at, text);
        return true;
    }
    case LB_INSERTSTRING: {
        auto index = static_cast<int>(static_cast<INT_PTR>(wParam));
        result = index > state.count()
                     ? LB_ERR
                     : insertRow(window, state, index, reinterpret_cast<const WCHAR*>(lParam));
        return true;
    }
    case LB_DELETESTRING:
        if (!state.erase(wParam)) {
            result = LB_ERR;
            return true;
        }
        setTop(window, state, state.top);
        InvalidateRect(window, nullptr, FALSE);
        result = state.count();
        return true;
    case LB_RESETCONTENT:
        state.clear();
        state.top = 0;
        InvalidateRect(window, nullptr, FALSE);
        result = 0;
        return true;
    case LB_GETCOUNT:
        result = state.count();
        return true;
    case LB_GETTEXT:
        result = state.copyText(wParam, reinterpret_cast<WCHAR*>(lParam));
        return true;
    case LB_GETTEXTLEN:
        result = state.textLength(wParam);
        return true;
    case LB_FINDSTRING: {
        const auto* prefix = reinterpret_cast<const WCHAR*>(lParam);
        std::size_t length = prefix != nullptr ? wcslen(prefix) : 0;
        int start = static_cast<int>(static_cast<INT_PTR>(wParam));
        result = LB_ERR;
        for (int n = 0; n < state.count(); ++n) {
            int i = (start + 1 + n + state.count()) % state.count();
            std::u16string head = state.rows[static_cast<std::size_t>(i)].text.substr(0, length);
            if (head.size() == length && _wcsicmp(head.c_str(), prefix != nullptr ? prefix : u"") == 0) {
                result = i;
                break;
            }
        }
        return true;
    }
    case LB_GETITEMDATA:
        result = state.valid(wParam) ? state.rows[wParam].data : LB_ERR;
        return true;
    case LB_SETITEMDATA:
        if (!state.valid(wParam)) {
            result = LB_ERR;
            return true;
        }
        state.rows[wParam].data = lParam;
        result = 0;
        return true;
    default:
        return false;
    }
}

// The selection and scrolling messages.
bool answerViewMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    ListState& state = lists.of(window);
    switch (message) {
    case LB_SETCURSEL:
        if (!state.valid(wParam)) {
            if (static_cast<INT_PTR>(wParam) == -1 && state.selection != -1) {
                state.selection = -1;
                InvalidateRect(window, nullptr, FALSE);
            }
            result = LB_ERR;
            return true;
        }
        state.selection = static_cast<int>(wParam);
        ensureVisible(window, state, state.selection);
        InvalidateRect(window, nullptr, FALSE);
        result = state.selection;
        return true;
    case LB_GETCURSEL:
        result = state.selection;
        return true;
    case LB_GETTOPINDEX:
        result = state.top;
        return true;
    case LB_SETTOPINDEX:
        if (!state.valid(wParam)) {
            result = LB_ERR;
            return true;
        }
        setTop(window, state, static_cast<int>(wParam));
        result = 0;
        return true;
    case LB_GETITEMHEIGHT:
        result = state.rowHeight;
        return true;
    case LB_GETITEMRECT: {
        auto* rect = reinterpret_cast<RECT*>(lParam);
        if (!state.valid(wParam) || rect == nullptr) {
            result = LB_ERR;
            return true;
        }
        RECT area = rowArea(window);
        if (hasScrollBar(window, state)) {
            area.right -= ScrollBarWidth;
        }
        int y = area.top + (static_cast<int>(wParam) - state.top) * state.rowHeight;
        *rect = {area.left, y, area.right, y + state.rowHeight};
        result = 1;
        return true;
    }
    default:
        return false;
    }
}

// Up and Down move the selection a row, Home and End to the first and last; false for other keys.
bool moveSelection(HWND window, WPARAM key) {
    ListState& state = lists.of(window);
    const int next = state.rowForKey(key);
    if (next < 0) {
        return false;
    }
    if (next != state.selection) {
        state.selection = next;
        ensureVisible(window, state, next);
        InvalidateRect(window, nullptr, FALSE);
        if ((styleOf(window) & LBS_NOTIFY) != 0) {
            platform::notifyParent(window, LBN_SELCHANGE);
        }
    }
    return true;
}

} // namespace

namespace platform {

LRESULT listBoxWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto fitRows = [](HWND, ListState& state) { state.rowHeight = fontHeight(state.font); };
    if (LRESULT result = 0; answerCommonMessage(lists, window, message, wParam, lParam, result, +fitRows)) {
        return result;
    }
    if (message == WM_DESTROY) {
        lists.drop(window);
        return 0;
    }
    if (LRESULT result = 0;
        isListMessage(message) && (answerRowMessage(window, message, wParam, lParam, result) ||
                                   answerViewMessage(window, message, wParam, lParam, result))) {
        return result;
    }
    switch (message) {
    case WM_CREATE:
        lists.of(window);
        return 0;
    case WM_LBUTTONDOWN:
        if (IsWindowEnabled(window)) {
            SetFocus(window);
            tap(window, lists.of(window),
                {static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lParam))),
                 static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lParam)))});
        }
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
    case ControlKindQuery:
        return static_cast<LRESULT>(ControlKind::ListBox);
    case WM_KEYDOWN:
        return moveSelection(window, wParam) ? 0 : DefWindowProcW(window, message, wParam, lParam);
    case WM_PAINT:
        paintList(window);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace platform
