// Pop-up menus and the modal loop that every pop-up window runs.
#include "platform/controls/controls.h"
#include "platform/controls/menu.h"
#include "platform/gdi/gdi.h"
#include "platform/system/announce.h"
#include "platform/wm/presenter.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Lays out, paints and runs one pop-up menu at a time. trackPopupMenu turns the template into a
// column of client rectangles, puts them in openMenu, creates the window and hands control to
// runPopupLoop with two callbacks, which turn taps and keys into a chosen id. Painting, hit
// testing, lighting and popupMenuItemRect share openMenu, so it is filled before the window exists
// and cleared once the window is destroyed. runPopupLoop itself never touches openMenu, which lets
// it serve other pop-up windows.
constexpr int SeparatorHeight = 7;
constexpr int TextIndent = 10;

struct OpenMenu {
    HWND window = nullptr;
    // Borrowed from trackPopupMenu's caller; it stays valid because that call blocks until
    // openMenu is cleared.
    const MENUPOPUPTEMPLATEW* popup = nullptr;
    // Parallel to popup->items: the same index names an item and its rectangle, separators
    // included.
    std::vector<RECT> items; // client pixels
    int lit = -1;            // the item the keys have lit
};

OpenMenu openMenu; // window thread only; one pop-up menu at a time

int itemHeight() {
    return platform::fontHeight(platform::shellFont()) + 8;
}

void paintMenu(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    platform::fillSolid(dc, client, platform::ControlFace);
    platform::frameSolid(dc, client, platform::ControlText);
    // The handle is stored only after CreateWindowExW returns, so a paint during creation draws
    // just the face and frame.
    if (openMenu.window == window) {
        for (WORD i = 0; i < openMenu.popup->count; ++i) {
            const MENUITEMTEMPLATEW& item = openMenu.popup->items[i];
            const RECT& place = openMenu.items[i];
            if ((item.flags & MF_SEPARATOR) != 0) {
                // A one-pixel line through the middle of the row: a separator from 21 to 28 gets
                // its line at y = 24.
                int y = (place.top + place.bottom) / 2;
                platform::fillSolid(dc, {place.left + 4, y, place.right - 4, y + 1},
                                    platform::ControlGreyText);
                continue;
            }
            bool grey = (item.flags & (MF_GRAYED | MF_DISABLED)) != 0;
            bool lit = i == openMenu.lit;
            if (lit) {
                platform::fillSolid(dc, place, platform::ControlHighlight);
            }
            RECT text{place.left + TextIndent, place.top, place.right - 4, place.bottom};
            platform::drawLabel(dc, platform::shellFont(), item.text ? item.text : u"", text,
                                DT_LEFT | DT_VCENTER | DT_SINGLELINE,
                                grey  ? platform::ControlGreyText
                                : lit ? platform::ControlHighlightText
                                      : platform::ControlText);
        }
    }
    EndPaint(window, &paint);
}

LRESULT popupMenuProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
        paintMenu(window);
        return 0;
    // Claims the erasing as done; paintMenu fills the whole client area itself.
    case WM_ERASEBKGND:
        return 1;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

void registerPopupMenuClass() {
    static bool registered = false;
    if (!registered) {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = popupMenuProc;
        windowClass.lpszClassName = platform::PopupMenuClassName;
        // Set only on success, so a failed registration is tried again when the next menu opens.
        registered = RegisterClassW(&windowClass) != 0;
    }
}

bool choosable(const MENUITEMTEMPLATEW& item) {
    return (item.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED)) == 0;
}

// The next choosable item after `from` going up or down, round the ends; -1 when none is.
int nextItem(const MENUPOPUPTEMPLATEW& popup, int from, int step) {
    const int count = popup.count;
    if (from < 0) {
        from = step < 0 ? count : -1; // nothing lit: from the end the key comes from
    }
    // Runs up to n == count, so the starting item is tested last and a sole choosable item is
    // found again. With a count of 0 the loop never runs, which avoids a remainder by zero.
    for (int n = 1; n <= count; ++n) {
        // The remainder of a negative number is negative in C++, hence the added count: from 0
        // with step -1 and 4 items gives -1, then 3, the last item.
        const int i = ((from + step * n) % count + count) % count;
        if (choosable(popup.items[i])) {
            return i;
        }
    }
    return -1;
}

// The lit item in words, for a screen reader.
void sayLit() {
    if (openMenu.lit < 0) {
        return;
    }
    const MENUITEMTEMPLATEW& item = openMenu.popup->items[openMenu.lit];
    std::u16string words = platform::withoutPrefix(item.text ? item.text : u"");
    // Without a tab, find returns npos and substr keeps the whole text.
    words = words.substr(0, words.find(u'\t')); // an accelerator's name is not said
    if ((item.flags & (MF_GRAYED | MF_DISABLED)) != 0) {
        words += u", unavailable";
    }
    platform::announce(words.c_str());
}

void light(int item) {
    // Lighting the same item again neither repaints nor repeats the announcement.
    if (item != openMenu.lit) {
        openMenu.lit = item;
        InvalidateRect(openMenu.window, nullptr, FALSE);
        sayLit();
    }
}

// Moves and releases count too, so that runPopupLoop swallows them instead of dispatching them to
// a window.
bool isTap(UINT message) {
    return message == WM_LBUTTONDOWN || message == WM_LBUTTONUP || message == WM_MOUSEMOVE;
}

} // namespace

namespace platform {

bool runPopupLoop(HWND popup, const std::function<bool(POINT)>& tapped,
                  const std::function<PopupKey(WPARAM)>& keyed) {
    MSG msg;
    // Checked again after each dispatched message, since a handler may have destroyed the pop-up.
    while (IsWindow(popup)) {
        if (!GetMessageW(&msg, nullptr, 0, 0)) {
            PostQuitMessage(static_cast<int>(msg.wParam)); // for the loop outside
            return false;
        }
        if (isTap(msg.message)) {
            if (msg.message != WM_LBUTTONDOWN) {
                continue; // the rest of a tap belongs to its beginning
            }
            if (msg.hwnd != popup) {
                return false; // a tap elsewhere closes the pop-up and goes no further
            }
            // The casts to SHORT keep the sign: a low word of 0xFFFF means x = -1, not 65535.
            POINT at{static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(msg.lParam))),
                     static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(msg.lParam)))};
            if (tapped(at)) {
                return true;
            }
            continue;
        }
        // Asked before the Escape test, so `keyed` can take over Escape; Ignored lets the key fall
        // through to the normal handling below.
        if (msg.message == WM_KEYDOWN && keyed) {
            const PopupKey answer = keyed(msg.wParam);
            if (answer == PopupKey::Chosen || answer == PopupKey::Closed) {
                return answer == PopupKey::Chosen;
            }
            if (answer == PopupKey::Handled) {
                continue;
            }
        }
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
            return false;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return false;
}

WORD trackPopupMenu(const MENUPOPUPTEMPLATEW& popup, int left, int bottom, HWND owner, PopupByKeys* keys) {
    // Messages dispatched by the loop can lead back here while a menu is open; a second one would
    // overwrite openMenu, so it is refused with 0, as if dismissed.
    if (openMenu.window != nullptr || popup.count == 0) {
        return 0;
    }
    registerPopupMenuClass();
    int width = 80;
    for (WORD i = 0; i < popup.count; ++i) {
        if (popup.items[i].text != nullptr) {
            width = std::max(width, textWidth(shellFont(), popup.items[i].text) + 2 * TextIndent);
        }
    }
    // Also keeps the upper bound of the clamp below from going negative, which std::clamp does not
    // allow.
    width = std::min(width, ScreenWidth);
    std::vector<RECT> items;
    // Starts at 1 to leave room for the frame. With items 20 high, item, separator, item take
    // 1-21, 21-28 and 28-48, and the window is 49 high.
    int y = 1;
    for (WORD i = 0; i < popup.count; ++i) {
        int height = (popup.items[i].flags & MF_SEPARATOR) != 0 ? SeparatorHeight : itemHeight();
        items.push_back({1, y, width - 1, y + height});
        y += height;
    }
    int height = y + 1;
    left = std::clamp(left, 0, ScreenWidth - width);
    // With bottom 300 and height 49 the top is 251; a menu taller than the space above `bottom`
    // starts at 0 and reaches below it.
    int top = std::max(0, bottom - height);

    openMenu.popup = &popup;
    openMenu.items = items;
    // Starting from -1 finds the first choosable item, which need not be item 0.
    openMenu.lit = keys != nullptr && keys->lightFirst ? nextItem(popup, -1, 1) : -1;
    openMenu.window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE, PopupMenuClassName, u"", WS_POPUP,
                                      left, top, width, height, owner, nullptr, nullptr, nullptr);
    if (openMenu.window == nullptr) {
        openMenu = {};
        return 0;
    }
    HWND window = openMenu.window;
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // The first lit item was set without light(), so it is announced here; nothing is said when
    // none is lit.
    sayLit();

    WORD chosen = 0;
    auto tapped = [&](POINT at) {
        for (WORD i = 0; i < popup.count; ++i) {
            if (PtInRect(&openMenu.items[i], at)) {
                if (!choosable(popup.items[i])) {
                    // A tap on a separator or greyed item leaves the menu open.
                    return false;
                }
                chosen = popup.items[i].id;
                return true;
            }
        }
        return false;
    };
    auto keyed = [&](WPARAM key) {
        switch (key) {
        case VK_UP:
        case VK_DOWN:
            light(nextItem(popup, openMenu.lit, key == VK_UP ? -1 : 1));
            return PopupKey::Handled;
        case VK_RETURN:
        case VK_SPACE:
            if (openMenu.lit < 0) {
                return PopupKey::Handled;
            }
            // No choosable() test is needed: `lit` comes only from nextItem, which skips
            // separators and greyed items.
            chosen = popup.items[openMenu.lit].id;
            return PopupKey::Chosen;
        case VK_LEFT:
        case VK_RIGHT:
            if (keys == nullptr) {
                return PopupKey::Handled;
            }
            // Written only here, so a caller that reuses the struct must reset `sideways` before
            // opening another menu.
            keys->sideways = key == VK_LEFT ? -1 : 1;
            return PopupKey::Closed;
        default:
            return PopupKey::Ignored;
        }
    };
    // The result is not needed: `chosen` stays 0 unless an item was picked, so an item with id 0
    // looks like a dismissal.
    runPopupLoop(window, tapped, keyed);
    DestroyWindow(window);
    openMenu = {};
    // The command comes after the menu has gone, as a message of its own.
    if (chosen != 0 && owner != nullptr && IsWindow(owner)) {
        // Posted rather than sent, so the owner handles the command from its queue, not inside
        // this call.
        PostMessageW(owner, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
    }
    return chosen;
}

HWND activePopupMenu() {
    return openMenu.window;
}

RECT popupMenuItemRect(int index) {
    if (openMenu.window == nullptr || index < 0 || index >= static_cast<int>(openMenu.items.size())) {
        return {0, 0, 0, 0};
    }
    // A copy, so the offset to screen pixels leaves the stored client rectangle alone: with the
    // client origin at y = 251, a top of 21 becomes 272.
    RECT place = openMenu.items[static_cast<std::size_t>(index)];
    POINT origin{0, 0};
    ClientToScreen(openMenu.window, &origin);
    OffsetRect(&place, origin.x, origin.y);
    return place;
}

} // namespace platform
