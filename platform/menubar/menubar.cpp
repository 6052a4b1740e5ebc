// The menu bar across the bottom of the screen: text buttons that open pop-up menus, image
// buttons that send their command, separators, and the empty bar of a dialog.
#include "platform/controls/controls.h"
#include "platform/controls/dialog.h"
#include "platform/controls/menu.h"
#include "platform/gdi/gdi.h"
#include "platform/menubar/keys.h"
#include "platform/menubar/shell.h"
#include "platform/system/announce.h"
#include "platform/system/resource.h"
#include "platform/wm/keyboard.h"
#include "platform/wm/presenter.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

constexpr int ImageSize = 16;
// The 16-pixel image sits in the middle of these 26, with 5 pixels free on each side.
constexpr int ImageButtonWidth = 26;
constexpr int SeparatorWidth = 7;
// Added on both sides of a caption: a text 30 pixels wide makes a button of 30 + 2 * 9 = 48.
constexpr int TextPadding = 9;
constexpr COLORREF BarFace = RGB(222, 222, 222);
constexpr COLORREF BarEdge = RGB(128, 128, 128);
constexpr COLORREF BarGrey = RGB(150, 150, 150);

// One entry of the bar. `layout` stays as the resource gave it; `enabled` is the live state, which
// TB_ENABLEBUTTON changes and TB_GETSTATE merges back into the layout's state bits.
struct Button {
    SHMENUBARBUTTON layout{};
    std::u16string caption;
    RECT place{}; // client pixels
    bool enabled = true;
};

// The record behind one bar window, owned by `bars` once the window has it. `menu` points at the
// loaded resource and is not freed here; `images` belongs to the bar and has to be deleted by
// hand, because the struct has no destructor of its own.
struct MenuBar {
    HWND owner = nullptr;
    std::vector<Button> buttons;
    const MENUTEMPLATEW* menu = nullptr;
    HBITMAP images = nullptr;
    int imageCount = 0;
    // An index into `buttons`, -1 when none is lit. It is also set for a text button while its
    // pop-up is open.
    int pressed = -1; // the image button under the pen
};

// Window thread only.
std::unordered_map<HWND, std::unique_ptr<MenuBar>> bars;
// From the parent window to its bar. An entry can name a window that no longer exists, so read it
// through menuBarOf, which checks.
std::unordered_map<HWND, HWND> barOfOwner;
// Hands the record from SHCreateMenuBar to menuBarProc while CreateWindowExW runs, since messages
// arrive before the window's handle is known to the caller.
MenuBar* creating = nullptr;
// One entry for a key at most, shared by the bars of all windows.
std::vector<std::pair<UINT, WORD>> menuBarKeys; // Ctrl+key, command

// The pointer is borrowed and dies with the window. After anything that runs a message loop, ask
// again instead of keeping the old pointer.
MenuBar* barOf(HWND window) {
    auto found = bars.find(window);
    return found == bars.end() ? nullptr : found->second.get();
}

bool isSeparator(const Button& button) {
    return (button.layout.style & TBSTYLE_SEP) != 0;
}
// Image 0 is a real image, the first of the strip; a negative number such as I_IMAGENONE marks a
// text button.
bool hasImage(const Button& button) {
    return button.layout.image >= 0;
}

// Places the buttons from left to right without gaps. A 48-pixel text button, a separator and an
// image button take 0 to 48, 48 to 55 and 55 to 81. Painting and hit testing both read these
// rectangles.
void layOut(MenuBar& bar) {
    int x = 0;
    for (Button& button : bar.buttons) {
        int width = SeparatorWidth;
        if (!isSeparator(button)) {
            width = hasImage(button)
                        ? ImageButtonWidth
                        : platform::textWidth(platform::shellFont(), button.caption) + 2 * TextPadding;
        }
        // The buttons start at row 1 because paintBar draws the bar's edge line in row 0.
        button.place = {x, 1, x + width, platform::MenuBarHeight};
        x += width;
    }
}

// Draws image `index` of the strip at (x, y); greyed, every drawn pixel becomes one grey.
void drawImage(HDC dc, const MenuBar& bar, int index, int x, int y, bool grey) {
    int width = 0;
    int height = 0;
    const std::uint32_t* pixels = bar.images ? platform::bitmapPixels(bar.images, &width, &height) : nullptr;
    // The count comes from the caller and the width from the bitmap, so both are checked. In a
    // strip 48 pixels wide image 2 ends exactly at 48 and is drawn; image 3 would need 64 and is
    // left out.
    if (pixels == nullptr || index < 0 || index >= bar.imageCount || (index + 1) * ImageSize > width) {
        return;
    }
    // This pixel's colour counts as transparent for its own image only; for image 2 it is pixel 32
    // of the first row.
    std::uint32_t clear = pixels[static_cast<std::size_t>(index) * ImageSize]; // top-left pixel of the image
    for (int row = 0; row < ImageSize && row < height; ++row) {
        for (int column = 0; column < ImageSize; ++column) {
            std::uint32_t pixel = pixels[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
                                         static_cast<std::size_t>(index * ImageSize + column)];
            if (pixel == clear) {
                continue;
            }
            // The bitmap keeps red in bits 16 to 23 while a COLORREF keeps it in the lowest byte,
            // so the channels are taken apart and put together again.
            COLORREF colour = grey ? BarGrey
                                   : RGB(static_cast<BYTE>(pixel >> 16), static_cast<BYTE>(pixel >> 8),
                                         static_cast<BYTE>(pixel));
            SetPixel(dc, x + column, y + row, colour);
        }
    }
}

// WM_ERASEBKGND paints nothing, so the whole client area has to be filled here, also for a bar
// without buttons.
void paintBar(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    platform::fillSolid(dc, client, BarFace);
    platform::fillSolid(dc, {client.left, client.top, client.right, client.top + 1}, BarEdge);
    if (MenuBar* bar = barOf(window)) {
        for (std::size_t i = 0; i < bar->buttons.size(); ++i) {
            const Button& button = bar->buttons[i];
            const RECT& place = button.place;
            if (isSeparator(button)) {
                // A line one pixel wide in the middle of the gap: a separator from 48 to 55 draws
                // it at 51.
                int x = (place.left + place.right) / 2;
                platform::fillSolid(dc, {x, place.top + 5, x + 1, place.bottom - 5}, BarEdge);
                continue;
            }
            bool down = bar->pressed == static_cast<int>(i);
            // Filled before the image is drawn: drawImage skips the transparent pixels, and the
            // highlight shows through them.
            if (down) {
                platform::fillSolid(dc, place, platform::ControlHighlight);
            }
            if (hasImage(button)) {
                int x = place.left + (place.right - place.left - ImageSize) / 2;
                int y = place.top + (place.bottom - place.top - ImageSize) / 2;
                drawImage(dc, *bar, button.layout.image, x, y, !button.enabled);
            } else {
                // Disabled goes before pressed, so a greyed caption keeps its grey even while lit.
                COLORREF ink = !button.enabled ? BarGrey
                               : down          ? platform::ControlHighlightText
                                               : platform::ControlText;
                platform::drawLabel(dc, platform::shellFont(), button.caption, place,
                                    DT_CENTER | DT_VCENTER | DT_SINGLELINE, ink);
            }
        }
    }
    EndPaint(window, &paint);
}

// Gives -1 for a separator or a point beside the buttons, which `listens` then turns down.
int buttonAt(const MenuBar& bar, POINT at) {
    for (std::size_t i = 0; i < bar.buttons.size(); ++i) {
        if (!isSeparator(bar.buttons[i]) && PtInRect(&bar.buttons[i].place, at)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Only the low 16 bits of the command are compared, and the first match wins when two buttons send
// the same command. Separators never match, whatever command their record holds.
Button* buttonFor(MenuBar& bar, WPARAM command) {
    for (Button& button : bar.buttons) {
        if (!isSeparator(button) && button.layout.command == static_cast<WORD>(command)) {
            return &button;
        }
    }
    return nullptr;
}

// A bar is deaf while its window is disabled behind a modal dialog, and so are disabled buttons.
bool listens(const MenuBar& bar, int index) {
    // The index is tested first because -1 must not reach the vector. There is no upper check:
    // callers pass an index taken from this same bar.
    return index >= 0 && bar.buttons[static_cast<std::size_t>(index)].enabled &&
           (bar.owner == nullptr || IsWindowEnabled(bar.owner));
}

// The halves are read as signed numbers. While the mouse is captured the pen can be left of or
// above the bar, and 0xFFFB then means -5, not 65531.
POINT pointOf(LPARAM lParam) {
    return {static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lParam))),
            static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lParam)))};
}

// Opens the button's pop-up above it; returns -1 or +1 when the keys left it for the button
// beside it, else 0.
int openPopup(HWND window, MenuBar& bar, int index, bool byKeys = false) {
    const Button& button = bar.buttons[static_cast<std::size_t>(index)];
    if (bar.menu == nullptr || button.layout.popup >= bar.menu->count) {
        return 0;
    }
    bar.pressed = index;
    InvalidateRect(window, &button.place, FALSE);
    // Client row 0 is the bar's top edge, where the pop-up has to end.
    POINT corner{button.place.left, 0};
    ClientToScreen(window, &corner);
    HWND owner = bar.owner;
    platform::PopupByKeys keys{.lightFirst = byKeys};
    platform::trackPopupMenu(bar.menu->popups[button.layout.popup], corner.x, corner.y, owner, &keys);
    // The bar may be gone by the time the pop-up closes, so `bar` and `button` are not touched
    // after the call; the window is looked up afresh.
    if (MenuBar* still = barOf(window)) {
        still->pressed = -1;
        InvalidateRect(window, nullptr, FALSE);
    }
    return keys.sideways;
}

// The next button that takes a tap, beside `from` in the direction `step`, round the ends.
int nextButton(const MenuBar& bar, int from, int step) {
    const auto count = static_cast<int>(bar.buttons.size());
    for (int n = 1; n <= count; ++n) {
        // The double modulo keeps the index in range when going left: with 4 buttons, from 0 by
        // -1, it is (-1 + 4) % 4 = 3. Starting from -1 by +1 gives button 0. The last round comes
        // back to `from` itself, so a lone button finds itself.
        const int i = ((from + step * n) % count + count) % count;
        if (!isSeparator(bar.buttons[static_cast<std::size_t>(i)]) && listens(bar, i)) {
            return i;
        }
    }
    // Also the answer for an empty bar, where the loop never runs and nothing is divided by zero.
    return -1;
}

// F10: along the bar by keys, from its first button, until a choice, Escape or a tap.
void runBarByKeys(HWND window) {
    MenuBar* bar = barOf(window);
    int index = bar != nullptr ? nextButton(*bar, -1, 1) : -1;
    while (bar != nullptr && index >= 0) {
        int step = 0;
        if (bar->buttons[static_cast<std::size_t>(index)].layout.popup != NOMENU) {
            const std::u16string menu =
                platform::withoutPrefix(bar->buttons[static_cast<std::size_t>(index)].caption);
            platform::announce((menu + u" menu").c_str());
            step = openPopup(window, *bar, index, true);
        } else {
            // An image button is lit as under the pen and waits for its key.
            bar->pressed = index;
            InvalidateRect(window, nullptr, FALSE);
            bool press = false;
            platform::runPopupLoop(
                window, [](POINT) { return false; },
                [&](WPARAM key) {
                    // Left and Right close the wait as Escape does, but with `step` set, which
                    // moves the light on. Keys without a meaning here are swallowed, so they do
                    // not reach the window below.
                    switch (key) {
                    case VK_LEFT:
                    case VK_RIGHT:
                        step = key == VK_LEFT ? -1 : 1;
                        return platform::PopupKey::Closed;
                    case VK_RETURN:
                    case VK_SPACE:
                        press = true;
                        return platform::PopupKey::Chosen;
                    case VK_ESCAPE:
                        return platform::PopupKey::Closed;
                    default:
                        return platform::PopupKey::Handled;
                    }
                });
            // The window may have been destroyed during the wait, so the old pointer is not used
            // again.
            bar = barOf(window);
            if (bar == nullptr) {
                return;
            }
            bar->pressed = -1;
            InvalidateRect(window, nullptr, FALSE);
            // Asked again because the button or its owner may have been disabled during the wait.
            // The command is posted, so the owner handles it from its queue and not inside this
            // loop.
            if (press && listens(*bar, index)) {
                PostMessageW(bar->owner, WM_COMMAND,
                             MAKEWPARAM(bar->buttons[static_cast<std::size_t>(index)].layout.command, 0), 0);
            }
        }
        // Both branches can have outlived the bar; without this lookup nextButton could walk a
        // freed record.
        bar = barOf(window);
        index = step != 0 && bar != nullptr ? nextButton(*bar, index, step) : -1;
    }
}

// The keys a window leaves to its menu bar: F10, and the Ctrl keys the program gave its buttons.
bool menuBarKey(HWND owner, UINT key, bool control) {
    HWND window = platform::menuBarOf(owner);
    MenuBar* bar = window != nullptr ? barOf(window) : nullptr;
    if (bar == nullptr) {
        return false;
    }
    if (!control && key == VK_F10) {
        runBarByKeys(window);
        return true;
    }
    for (const auto& [bound, command] : menuBarKeys) {
        if (control && key == bound) {
            for (std::size_t i = 0; i < bar->buttons.size(); ++i) {
                if (!isSeparator(bar->buttons[i]) && bar->buttons[i].layout.command == command &&
                    listens(*bar, static_cast<int>(i))) {
                    PostMessageW(bar->owner, WM_COMMAND, MAKEWPARAM(command, 0), 0);
                }
            }
            // A bound key is used up even when no button took it, for example because the button
            // is disabled.
            return true;
        }
    }
    return false;
}

LRESULT menuBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MenuBar* bar = barOf(window);
    // The first message during creation finds no record under its window and adopts the waiting
    // one. From here `bars` owns it, and the cleared `creating` tells SHCreateMenuBar so.
    if (bar == nullptr && creating != nullptr) {
        bars[window] = std::unique_ptr<MenuBar>(creating);
        bar = creating;
        creating = nullptr;
    }
    switch (message) {
    case WM_PAINT:
        paintBar(window);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_LBUTTONDOWN: {
        if (bar == nullptr) {
            return 0;
        }
        int index = buttonAt(*bar, pointOf(lParam));
        // Covers a miss too, as buttonAt gives -1.
        if (!listens(*bar, index)) {
            return 0;
        }
        if (bar->buttons[static_cast<std::size_t>(index)].layout.popup != NOMENU) {
            openPopup(window, *bar, index);
        } else {
            // An image button acts on release. The capture makes the release arrive here even when
            // the pen is lifted outside the bar.
            bar->pressed = index;
            SetCapture(window);
            InvalidateRect(window, nullptr, FALSE);
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        if (bar == nullptr || bar->pressed < 0) {
            return 0;
        }
        int index = bar->pressed;
        bar->pressed = -1;
        if (GetCapture() == window) {
            ReleaseCapture();
        }
        InvalidateRect(window, nullptr, FALSE);
        // Sliding off the button before lifting the pen cancels the tap.
        if (buttonAt(*bar, pointOf(lParam)) == index && listens(*bar, index)) {
            WORD command = bar->buttons[static_cast<std::size_t>(index)].layout.command;
            PostMessageW(bar->owner, WM_COMMAND, MAKEWPARAM(command, 0), 0);
        }
        return 0;
    }
    case TB_ENABLEBUTTON: {
        Button* button = bar ? buttonFor(*bar, wParam) : nullptr;
        if (button == nullptr) {
            return FALSE;
        }
        bool enable = LOWORD(static_cast<DWORD_PTR>(lParam)) != 0;
        if (button->enabled != enable) {
            button->enabled = enable;
            InvalidateRect(window, &button->place, FALSE);
        }
        return TRUE;
    }
    case TB_ISBUTTONENABLED: {
        Button* button = bar ? buttonFor(*bar, wParam) : nullptr;
        // An unknown command and a disabled button both give FALSE; TB_GETSTATE tells them apart
        // with -1.
        return button != nullptr && button->enabled ? TRUE : FALSE;
    }
    case TB_GETSTATE: {
        Button* button = bar ? buttonFor(*bar, wParam) : nullptr;
        if (button == nullptr) {
            return -1;
        }
        // The live flag decides the enabled bit and the other bits come from the layout: a state
        // of 0x04 reads 0x00 once the button is disabled.
        return button->enabled ? (button->layout.state | TBSTATE_ENABLED)
                               : (button->layout.state & ~TBSTATE_ENABLED);
    }
    case TB_BUTTONCOUNT:
        return bar ? static_cast<LRESULT>(bar->buttons.size()) : 0;
    case WM_DESTROY:
        // The order matters: the bitmap and the owner are read from the record, and erasing it
        // from `bars` frees it.
        if (bar != nullptr) {
            if (bar->images != nullptr) {
                DeleteObject(bar->images);
            }
            auto owned = barOfOwner.find(bar->owner);
            if (owned != barOfOwner.end() && owned->second == window) {
                barOfOwner.erase(owned);
            }
            bars.erase(window);
        }
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

void registerMenuBarClass() {
    // Stays false when registration fails, so the next bar tries again.
    static bool registered = false;
    if (!registered) {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = menuBarProc;
        windowClass.lpszClassName = platform::MenuBarClassName;
        registered = RegisterClassW(&windowClass) != 0;
    }
}

// Reads the layout and its resources into `bar`; false when the layout is missing or broken.
bool loadLayout(const SHMENUBARINFO& info, MenuBar& bar) {
    HRSRC found = FindResourceW(info.hInstRes, MAKEINTRESOURCEW(info.nToolBarId), RT_RCDATA);
    const auto* layout =
        found ? static_cast<const SHMENUBARTEMPLATE*>(LoadResource(info.hInstRes, found)) : nullptr;
    // A layout with no buttons is valid even without a button array.
    if (layout == nullptr || (layout->count > 0 && layout->buttons == nullptr)) {
        return false;
    }
    HRSRC menu = FindResourceW(info.hInstRes, MAKEINTRESOURCEW(layout->menuId), RT_MENU);
    // A missing menu is no error by itself; it becomes one below when a button asks for a pop-up.
    bar.menu = menu ? static_cast<const MENUTEMPLATEW*>(LoadResource(info.hInstRes, menu)) : nullptr;
    for (WORD i = 0; i < layout->count; ++i) {
        Button button;
        button.layout = layout->buttons[i];
        button.enabled = (button.layout.state & TBSTATE_ENABLED) != 0;
        if (button.layout.captionId != 0) {
            WCHAR text[100];
            // When the string is missing the caption stays empty and the button still gets its
            // place, 18 pixels of padding.
            if (LoadStringW(info.hInstRes, button.layout.captionId, text, 100) > 0) {
                button.caption = text;
            }
        }
        if (button.layout.popup != NOMENU &&
            (bar.menu == nullptr || button.layout.popup >= bar.menu->count)) {
            return false; // a pop-up the menu does not have
        }
        bar.buttons.push_back(button);
    }
    if (info.cBmpImages > 0) {
        bar.images = LoadBitmapW(info.hInstRes, MAKEINTRESOURCEW(static_cast<UINT_PTR>(info.nBmpId)));
        // Without the bitmap the count is 0: the image buttons keep working but drawImage draws
        // nothing in them.
        bar.imageCount = bar.images != nullptr ? info.cBmpImages : 0;
    }
    return true;
}

} // namespace

// Builds the record first and the window second, so a broken layout fails before anything on the
// screen changes. `hwndMB` is cleared early and set only on success.
BOOL SHCreateMenuBar(SHMENUBARINFO* info) {
    if (info == nullptr || info->hwndParent == nullptr || !IsWindow(info->hwndParent)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    info->hwndMB = nullptr;
    auto bar = std::make_unique<MenuBar>();
    bar->owner = info->hwndParent;
    if ((info->dwFlags & SHCMBF_EMPTYBAR) == 0 && !loadLayout(*info, *bar)) {
        if (bar->images != nullptr) {
            DeleteObject(bar->images);
        }
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    layOut(*bar);
    registerMenuBarClass();
    platform::setWindowKeyHook(menuBarKey);

    platform::registerMenuBarFinder(&platform::menuBarOf); // a dialog's bar goes with it
    // A window has one menu bar: a new one replaces the old.
    if (HWND old = platform::menuBarOf(info->hwndParent)) {
        // Done only after the new layout has loaded, so a failed call leaves the old bar in place.
        // It also comes before the new entry in `barOfOwner`, which the old bar's WM_DESTROY would
        // otherwise have to leave alone.
        DestroyWindow(old);
    }
    creating = bar.get();
    HWND window =
        CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE, platform::MenuBarClassName, u"", WS_POPUP, 0,
                        platform::ScreenHeight - platform::MenuBarHeight, platform::ScreenWidth,
                        platform::MenuBarHeight, info->hwndParent, nullptr, info->hInstRes, nullptr);
    // The unique_ptr gives up the record because menuBarProc may already have put it into `bars`.
    // If `creating` still points at it, nobody has, and it is stored or freed here.
    MenuBar* raw = bar.release();
    if (creating == raw) { // no message reached it while it was made
        creating = nullptr;
        if (window != nullptr) {
            bars[window] = std::unique_ptr<MenuBar>(raw);
        } else {
            if (raw->images != nullptr) {
                DeleteObject(raw->images);
            }
            delete raw;
        }
    }
    if (window == nullptr) {
        return FALSE;
    }
    barOfOwner[info->hwndParent] = window;
    if ((info->dwFlags & SHCMBF_HIDDEN) == 0) {
        // Shown without being activated, so the focus stays where it is.
        SetWindowPos(window, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    }
    info->hwndMB = window;
    return TRUE;
}

namespace platform {

// A key bound before gets the new command in place of the old one.
void setMenuBarKey(UINT key, WORD command) {
    for (auto& [bound, bound_command] : menuBarKeys) {
        if (bound == key) {
            bound_command = command;
            return;
        }
    }
    menuBarKeys.emplace_back(key, command);
}

HWND menuBarOf(HWND owner) {
    auto found = barOfOwner.find(owner);
    if (found == barOfOwner.end()) {
        return nullptr;
    }
    // Drops an entry whose window has gone, so a dead handle is never handed out.
    if (!IsWindow(found->second)) {
        barOfOwner.erase(found);
        return nullptr;
    }
    return found->second;
}

RECT menuBarButtonRect(HWND menuBar, WORD command) {
    MenuBar* bar = barOf(menuBar);
    Button* button = bar ? buttonFor(*bar, command) : nullptr;
    if (button == nullptr) {
        return {0, 0, 0, 0};
    }
    RECT place = button->place;
    // The buttons are kept in client pixels; the screen position of the client's corner is added
    // to them.
    POINT origin{0, 0};
    ClientToScreen(menuBar, &origin);
    OffsetRect(&place, origin.x, origin.y);
    return place;
}

} // namespace platform
