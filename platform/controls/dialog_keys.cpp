// The dialog manager's keys: the focus moves by Tab among the tab stops in template order and by
// the arrows within a group of radio buttons; Space presses, Enter answers, Escape cancels.
#include "platform/controls/controls.h"
#include "platform/controls/dialog.h"
#include "platform/gdi/gdi.h"
#include "platform/wm/keyboard.h"

#include <algorithm>
#include <vector>

namespace {

DWORD styleOf(HWND window) {
    return static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
}

UINT codeOf(HWND control) {
    return control != nullptr ? static_cast<UINT>(SendMessageW(control, WM_GETDLGCODE, 0, 0)) : 0;
}

bool canTakeFocus(HWND control) {
    return IsWindowVisible(control) && IsWindowEnabled(control);
}

std::vector<HWND> controlsOf(HWND dialog) {
    std::vector<HWND> controls;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        controls.push_back(child);
    }
    return controls;
}

// The next control after `from` (or before it, backwards) that `fits`, going round the end;
// null when none does.
template <class Fits> HWND nextOf(const std::vector<HWND>& controls, HWND from, bool backwards, Fits fits) {
    const auto count = static_cast<int>(controls.size());
    const int at = static_cast<int>(std::find(controls.begin(), controls.end(), from) - controls.begin());
    const int start = at < count ? at : (backwards ? 0 : count - 1);
    for (int step = 1; step <= count; ++step) {
        const int i = ((start + (backwards ? -step : step)) % count + count) % count;
        if (fits(controls[static_cast<std::size_t>(i)])) {
            return controls[static_cast<std::size_t>(i)];
        }
    }
    return nullptr;
}

void command(HWND dialog, int id) {
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

bool tabKey(HWND dialog, HWND focus, bool backwards) {
    HWND next = nextOf(controlsOf(dialog), focus, backwards, [](HWND control) {
        return (styleOf(control) & WS_TABSTOP) != 0 && canTakeFocus(control);
    });
    if (next != nullptr) {
        SetFocus(next);
        platform::announceControl(next);
    }
    return true;
}

// An arrow on a radio button goes to the next one of its group and selects it.
bool arrowKey(HWND focus, WPARAM key) {
    if ((codeOf(focus) & DLGC_RADIOBUTTON) == 0) {
        return false;
    }
    const std::vector<HWND> group = platform::groupOf(focus);
    HWND next = nextOf(group, focus, key == VK_UP || key == VK_LEFT, [](HWND control) {
        return (codeOf(control) & DLGC_RADIOBUTTON) != 0 && canTakeFocus(control);
    });
    if (next != nullptr && next != focus) {
        SetFocus(next);
        SendMessageW(next, BM_CLICK, 0, 0);
        platform::announceControl(next);
    }
    return true;
}

} // namespace

namespace platform {

bool dialogKey(HWND dialog, const MSG& msg) {
    if (msg.message != WM_KEYDOWN || (msg.hwnd != dialog && GetParent(msg.hwnd) != dialog)) {
        return false;
    }
    HWND focus = GetFocus();
    if (focus != nullptr && GetParent(focus) != dialog) {
        focus = nullptr;
    }
    const UINT code = codeOf(focus);
    switch (msg.wParam) {
    case VK_TAB:
        return tabKey(dialog, focus, (GetKeyState(VK_SHIFT) & 0x8000) != 0);
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_HOME:
    case VK_END:
        if (msg.wParam != VK_HOME && msg.wParam != VK_END && arrowKey(focus, msg.wParam)) {
            return true;
        }
        if ((code & DLGC_WANTARROWS) != 0) {
            // A list's row changes under the key: the row it comes to is said.
            DispatchMessageW(&msg);
            platform::announceControl(focus);
            return true;
        }
        return false;
    case VK_SPACE:
        if ((code & DLGC_BUTTON) != 0) {
            SendMessageW(focus, BM_CLICK, 0, 0);
            // A choice that stays on the screen is said in its new state.
            if ((code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) == 0 && IsWindow(focus) &&
                GetFocus() == focus) {
                platform::announceControl(focus);
            }
            return true;
        }
        return false;
    case VK_RETURN:
        // A push button with the focus is the default one while it has it.
        if ((code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0) {
            SendMessageW(focus, BM_CLICK, 0, 0);
        } else {
            command(dialog, IDOK);
        }
        return true;
    case VK_ESCAPE:
        command(dialog, IDCANCEL);
        return true;
    default:
        return false;
    }
}

std::vector<HWND> groupOf(HWND control) {
    std::vector<HWND> group;
    bool found = false;
    for (HWND child : controlsOf(GetParent(control))) {
        if ((styleOf(child) & WS_GROUP) != 0 && !group.empty()) {
            if (found) {
                break;
            }
            group.clear();
        }
        group.push_back(child);
        found = found || child == control;
    }
    return group;
}

void drawFocus(HWND control, HDC dc, const RECT& rect) {
    if (GetFocus() == control) {
        DrawFocusRect(dc, &rect);
    }
}

} // namespace platform
