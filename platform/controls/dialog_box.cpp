// Modal dialogs: making a dialog and its controls from a template, the default dialog handling,
// and the modal loop.
#include "platform/controls/controls.h"
#include "platform/controls/dialog.h"
#include "platform/gdi/gdi.h"
#include "platform/system/resource.h"
#include "platform/wm/presenter.h"

#include <atomic>
#include <unordered_map>
#include <vector>

namespace {

// Makes a dialog and its controls from a template, runs it modally and returns the value given to
// EndDialog. runDialog leads the way: it allocates a DialogState, creates the hidden window and
// its controls, sends WM_INITDIALOG and enters runModalLoop. Meanwhile dialogWindowProc looks up
// the record in `dialogs`, offers each message to the dialog's own procedure and falls back to
// defaultDialog. EndDialog merely marks the record as ended; the loop notices this, and runDialog
// then destroys the window and frees the record, in that order.
constexpr WCHAR DialogClassName[] = u"Dialog";
constexpr int DialogExtraBytes =
    3 * static_cast<int>(sizeof(LONG_PTR)); // DWL_MSGRESULT, DWL_DLGPROC, DWL_USER
constexpr COLORREF FrameColour = RGB(0, 0, 0);

// The record of one running dialog. runDialog allocates and deletes it, while `dialogs` and
// `creating` just point to it.
struct DialogState {
    DLGPROC procedure = nullptr;
    HFONT font = nullptr;
    // True for a font made for this dialog, which must be deleted with it; the stock system font
    // must not be.
    bool ownsFont = false;
    platform::DialogBaseUnits units{};
    HWND owner = nullptr;
    // May already be set during WM_INITDIALOG, before the modal loop starts.
    bool ended = false;
    INT_PTR result = 0;
    bool framed = false; // a small dialog draws its frame; a full-screen one does not need it
};

// The shell's, once it made a menu bar.
std::atomic<platform::MenuBarFinder> menuBarFinder{nullptr};

// Window thread only.
std::unordered_map<HWND, DialogState*> dialogs;
// The record for the window now being created. Messages can arrive before CreateWindowExW has
// returned the handle, so the first one takes its record from here.
DialogState* creating = nullptr;
// The dialogs whose modal loops are running, the innermost last.
std::vector<HWND> modalStack;

DialogState* stateOf(HWND dialog) {
    auto found = dialogs.find(dialog);
    return found == dialogs.end() ? nullptr : found->second;
}

void paintDialog(HWND dialog, const DialogState& state) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(dialog, &paint);
    RECT client;
    GetClientRect(dialog, &client);
    HBRUSH face = CreateSolidBrush(platform::ControlFace);
    FillRect(dc, &client, face);
    DeleteObject(face);
    RECT screen;
    GetWindowRect(dialog, &screen);
    // A dialog spanning the whole screen width goes without a frame even when its style asks for
    // one.
    bool fullWidth = screen.left <= 0 && screen.right >= platform::ScreenWidth;
    if (state.framed && !fullWidth) {
        platform::frameSolid(dc, client, FrameColour);
    }
    EndPaint(dialog, &paint);
}

// The handling left when the dialog's procedure declines a message, or when that procedure calls
// DefDlgProcW. `state` is null for a window without a record, such as one past its WM_DESTROY.
LRESULT defaultDialog(HWND dialog, DialogState* state, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
        if (state != nullptr) {
            paintDialog(dialog, *state);
            return 0;
        }
        break;
    case WM_ERASEBKGND:
        return 1; // WM_PAINT fills the whole face
    case WM_CLOSE:
        // Closing is turned into a Cancel command, so the dialog's procedure decides whether to
        // end. Nothing is destroyed here.
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
        return 0;
    case WM_SETFONT:
        if (state != nullptr) {
            state->font = reinterpret_cast<HFONT>(wParam);
        }
        return 0;
    case WM_GETFONT:
        return state != nullptr ? reinterpret_cast<LRESULT>(state->font) : 0;
    case WM_COMMAND:
    // The zero also tells runDialog not to set the focus when the procedure left WM_INITDIALOG
    // unhandled.
    case WM_INITDIALOG:
        return 0;
    default:
        break;
    }
    return DefWindowProcW(dialog, message, wParam, lParam);
}

// Messages whose result is the procedure's own return value rather than DWL_MSGRESULT.
bool returnsDirectly(UINT message) {
    return message == WM_INITDIALOG;
}

LRESULT dialogWindowProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    DialogState* state = stateOf(dialog);
    // A window without a record, while one is waiting, is taken for the dialog being created; from
    // here on it is found by its handle.
    if (state == nullptr && creating != nullptr) {
        state = creating;
        dialogs[dialog] = creating;
        creating = nullptr;
    }
    if (message == WM_DESTROY) {
        if (state != nullptr && state->procedure != nullptr) {
            state->procedure(dialog, message, wParam, lParam);
        }
        // Erased after the procedure has seen WM_DESTROY, so that calls it makes there still find
        // the record. The record itself stays alive for runDialog.
        dialogs.erase(dialog);
        return DefWindowProcW(dialog, message, wParam, lParam);
    }
    if (state != nullptr && state->procedure != nullptr) {
        INT_PTR handled = state->procedure(dialog, message, wParam, lParam);
        if (handled != 0) {
            // A handled message normally answers with what the procedure stored in DWL_MSGRESULT;
            // its return value just says that it was handled.
            return returnsDirectly(message) ? handled : GetWindowLongPtrW(dialog, DWL_MSGRESULT);
        }
    }
    return defaultDialog(dialog, state, message, wParam, lParam);
}

void registerDialogClass() {
    static bool registered = false;
    if (registered) {
        return;
    }
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = dialogWindowProc;
    windowClass.cbWndExtra = DialogExtraBytes;
    windowClass.lpszClassName = DialogClassName;
    registered = RegisterClassW(&windowClass) != 0;
}

HFONT createDialogFont(LPCDLGTEMPLATEW dialogTemplate, bool& owned) {
    owned = false;
    if ((dialogTemplate->style & DS_SETFONT) == 0 || dialogTemplate->faceName == nullptr) {
        return static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    }
    // Adding 36, half of 72, rounds to the nearest pixel: 8 points give (768 + 36) / 72 = 11. The
    // negative sign asks for a character height rather than a cell height.
    LOGFONTW font{};
    // Points to pixels at the handheld's 96 dots per inch.
    font.lfHeight = -((dialogTemplate->pointSize * 96 + 36) / 72);
    font.lfWeight = FW_NORMAL;
    // Copies at most LF_FACESIZE - 1 characters; the zeroed structure supplies the terminator, and
    // a longer name is cut.
    for (int i = 0; i < LF_FACESIZE - 1 && dialogTemplate->faceName[i] != 0; ++i) {
        font.lfFaceName[i] = dialogTemplate->faceName[i];
    }
    HFONT made = CreateFontIndirectW(&font);
    // `owned` is still false here, so the stock font used instead will not be deleted.
    if (made == nullptr) {
        return static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    }
    owned = true;
    return made;
}

// Converts dialog units to pixels, rounding to the nearest for values that are not negative: 3
// units at base 6, per 4, give (18 + 2) / 4 = 5.
int scale(int units, int base, int per) {
    return (units * base + per / 2) / per;
}

RECT toPixels(const platform::DialogBaseUnits& units, short x, short y, short cx, short cy) {
    int left = scale(x, units.x, 4);
    int top = scale(y, units.y, 8);
    // Sizes are scaled apart from positions, so items of equal width stay equal wherever they
    // stand. At base 6, x = 3 and cx = 3 give 5 to 10, whereas scaling the right edge itself would
    // give 9.
    return {left, top, left + scale(cx, units.x, 4), top + scale(cy, units.y, 8)};
}

// The first control that takes the focus by the tab key, else the first control.
HWND firstTabStop(HWND dialog) {
    HWND first = nullptr;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if (first == nullptr) {
            first = child;
        }
        auto style = static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE));
        // Reads each control's own style bits, as the dialog around it is still hidden at this
        // point.
        if ((style & WS_TABSTOP) != 0 && (style & WS_DISABLED) == 0 && (style & WS_VISIBLE) != 0) {
            return child;
        }
    }
    return first;
}

void destroyDialog(HWND dialog, DialogState& state) {
    const platform::MenuBarFinder findMenuBar = menuBarFinder.load(std::memory_order_acquire);
    // The menu bar is looked up while the dialog still exists to be asked about.
    HWND bar = findMenuBar != nullptr ? findMenuBar(dialog) : nullptr;
    if (bar != nullptr) {
        DestroyWindow(bar);
    }
    DestroyWindow(dialog);
    // Deleted after the window, whose controls were given this same font.
    if (state.ownsFont) {
        DeleteObject(state.font);
    }
}

// The dialog's screen rectangle: its template's place, centred or taken from the owner's corner.
RECT placeDialog(const DialogState& state, LPCDLGTEMPLATEW dialogTemplate, HWND owner) {
    RECT place =
        toPixels(state.units, dialogTemplate->x, dialogTemplate->y, dialogTemplate->cx, dialogTemplate->cy);
    int width = place.right - place.left;
    int height = place.bottom - place.top;
    // Centring ignores the template's x and y and uses the space between the navigation bar and
    // the menu bar. If that space ran from 26 to 294, a dialog 100 high would start at 26 + (268 -
    // 100) / 2 = 110.
    if ((dialogTemplate->style & DS_CENTER) != 0) {
        int top = platform::NavigationBarHeight;
        int bottom = platform::ScreenHeight - platform::MenuBarHeight;
        place.left = (platform::ScreenWidth - width) / 2;
        place.top = top + (bottom - top - height) / 2;
    } else if ((dialogTemplate->style & DS_ABSALIGN) == 0 && owner != nullptr) {
        // Without DS_ABSALIGN the template's place counts from the owner's client corner; with it,
        // or without an owner, it counts from the screen's.
        POINT origin{0, 0};
        ClientToScreen(owner, &origin);
        place.left += origin.x;
        place.top += origin.y;
    }
    return {place.left, place.top, place.left + width, place.top + height};
}

// The dialog window itself, hidden, with `state` as its record; null when it cannot be made.
HWND createDialogWindow(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner, DialogState* state) {
    RECT place = placeDialog(*state, dialogTemplate, owner);
    creating = state;
    // WS_VISIBLE is held back so that the dialog appears complete, when runModalLoop shows it.
    HWND dialog = CreateWindowExW(
        dialogTemplate->exStyle, DialogClassName, dialogTemplate->caption ? dialogTemplate->caption : u"",
        dialogTemplate->style & ~WS_VISIBLE, place.left, place.top, place.right - place.left,
        place.bottom - place.top, owner, nullptr, instance, nullptr);
    // Clearing the pointer also keeps a later window from picking up this record after a failed
    // creation.
    if (creating == state) { // no message reached the dialog during its creation
        creating = nullptr;
        if (dialog != nullptr) {
            dialogs[dialog] = state;
        }
    }
    return dialog;
}

// The template's controls, in template order (the tab order); false when one cannot be made.
bool createControls(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND dialog,
                    const DialogState& state) {
    for (WORD i = 0; i < dialogTemplate->itemCount; ++i) {
        const DLGITEMTEMPLATEW& item = dialogTemplate->items[i];
        RECT at = toPixels(state.units, item.x, item.y, item.cx, item.cy);
        HWND control =
            CreateWindowExW(item.exStyle, item.className, item.text ? item.text : u"", item.style | WS_CHILD,
                            at.left, at.top, at.right - at.left, at.bottom - at.top, dialog,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(item.id)), instance, nullptr);
        // Controls already made are left in place: they go when runDialog destroys the dialog.
        if (control == nullptr) {
            return false;
        }
        // FALSE asks for no repaint, which a hidden dialog does not need.
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(state.font), FALSE);
        if (item.iconId != 0) {
            HICON icon = LoadIconW(instance, MAKEINTRESOURCEW(item.iconId));
            SendMessageW(control, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
        }
    }
    return true;
}

void tellPresenter() {
    if (platform::Presenter* shown = platform::presenter()) {
        // Taken from the stack rather than from the dialog at hand, so closing an inner dialog
        // still reports the outer one as open.
        shown->setDialogOpen(!modalStack.empty());
    }
}

// Shows the dialog over its disabled owner and runs its messages until EndDialog.
void runModalLoop(HWND dialog, DialogState& state) {
    HWND owner = state.owner;
    // Remembered so that an owner that was already disabled is not enabled when this dialog ends.
    bool ownerWasEnabled = owner != nullptr && IsWindowEnabled(owner);
    if (ownerWasEnabled) {
        EnableWindow(owner, FALSE);
    }
    ShowWindow(dialog, SW_SHOW);
    SetForegroundWindow(dialog);
    platform::announceDialog(dialog);
    if (HWND focus = GetFocus(); focus != nullptr && GetParent(focus) == dialog) {
        platform::announceControl(focus);
    }

    modalStack.push_back(dialog);
    tellPresenter();
    MSG msg;
    // The loop ends on EndDialog, on the window being destroyed by other means, or on a quit
    // message. The flag is tested before each wait, so a dialog that has ended does not wait for
    // another message.
    while (!state.ended && IsWindow(dialog)) {
        if (!GetMessageW(&msg, nullptr, 0, 0)) {
            PostQuitMessage(static_cast<int>(msg.wParam)); // the outer loop must see it too
            break;
        }
        if (!platform::dialogKey(dialog, msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    modalStack.pop_back();
    tellPresenter();

    // The owner comes back before the dialog goes, so that it is the window activated.
    if (ownerWasEnabled && IsWindow(owner)) {
        EnableWindow(owner, TRUE);
    }
    if (owner != nullptr && IsWindow(owner)) {
        SetForegroundWindow(owner);
    }
}

// Does the work of both public entry points; `pixels` tells whether the template's numbers are
// screen pixels or dialog units. It returns -1 for a null template, a dead owner, or a window or
// control that cannot be made.
INT_PTR runDialog(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner, DLGPROC procedure,
                  LPARAM initParam, bool pixels) {
    if (dialogTemplate == nullptr || (owner != nullptr && !IsWindow(owner))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    // Both registrations must come before the windows that use those classes are created.
    platform::registerControlClasses();
    registerDialogClass();

    auto* state = new DialogState;
    state->procedure = procedure;
    state->owner = owner;
    state->font = createDialogFont(dialogTemplate, state->ownsFont);
    // Units of 4 and 8 cancel the divisors in toPixels, so the numbers pass through unchanged: (50
    // * 4 + 2) / 4 = 50.
    state->units = pixels ? platform::DialogBaseUnits{4, 8} : platform::dialogBaseUnits(state->font);
    state->framed = (dialogTemplate->style & (DS_MODALFRAME | WS_BORDER | WS_CAPTION)) != 0;

    HWND dialog = createDialogWindow(instance, dialogTemplate, owner, state);
    if (dialog == nullptr) {
        if (state->ownsFont) {
            DeleteObject(state->font);
        }
        delete state;
        return -1;
    }
    if (!createControls(instance, dialogTemplate, dialog, *state)) {
        // The record must outlive this call, since WM_DESTROY still goes to the dialog's procedure
        // through it.
        destroyDialog(dialog, *state);
        delete state;
        return -1;
    }

    HWND focusCandidate = firstTabStop(dialog);
    // A non-zero answer leaves the focus to this code; zero leaves it as the procedure set it.
    if (SendMessageW(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(focusCandidate), initParam) != 0 &&
        focusCandidate != nullptr) {
        SetFocus(focusCandidate);
    }
    // A dialog that ended itself during WM_INITDIALOG is never shown, and its owner is never
    // disabled.
    if (!state->ended) {
        runModalLoop(dialog, *state);
    }

    // Stays 0 when the loop stopped without EndDialog, as on a quit message.
    INT_PTR result = state->result;
    if (IsWindow(dialog)) {
        destroyDialog(dialog, *state);
    } else if (state->ownsFont) {
        DeleteObject(state->font);
    }
    // WM_DESTROY has normally removed the entry, and erasing a missing one does nothing; the map
    // must not keep a pointer to the record deleted next.
    dialogs.erase(dialog);
    delete state;
    return result;
}

} // namespace

namespace platform {

DialogBaseUnits dialogBaseUnits(HFONT font) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font != nullptr ? font : GetStockObject(SYSTEM_FONT));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    static const WCHAR alphabet[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE extent{};
    GetTextExtentPoint32W(dc, alphabet, 52, &extent);
    SelectObject(dc, old);
    DeleteDC(dc);
    // The average width of the 52 letters, rounded to the nearest: an extent of 338 gives (13 + 1)
    // / 2 = 7.
    DialogBaseUnits units{(extent.cx / 26 + 1) / 2, metrics.tmHeight};
    // A measurement of zero would collapse each control to nothing, so fixed units stand in for
    // it.
    if (units.x <= 0) {
        units.x = 6;
    }
    if (units.y <= 0) {
        units.y = 13;
    }
    return units;
}

INT_PTR runPixelDialog(LPCDLGTEMPLATEW dialogTemplate, HWND owner, DLGPROC procedure, LPARAM initParam) {
    return runDialog(moduleInstance(), dialogTemplate, owner, procedure, initParam, true);
}

void registerMenuBarFinder(MenuBarFinder finder) {
    // The release here pairs with the acquire in destroyDialog.
    menuBarFinder.store(finder, std::memory_order_release);
}

HWND activeModalDialog() {
    return modalStack.empty() ? nullptr : modalStack.back();
}

} // namespace platform

INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner,
                                DLGPROC procedure, LPARAM initParam) {
    return runDialog(instance, dialogTemplate, owner, procedure, initParam, false);
}

// Ends the dialog without destroying it, so the procedure calling this can go on using the window.
// If it is called again before the loop stops, the later result counts.
BOOL EndDialog(HWND dialog, INT_PTR result) {
    DialogState* state = stateOf(dialog);
    if (state == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    state->ended = true;
    state->result = result;
    // The loop may be waiting in GetMessageW, having run this call as a message sent by another
    // thread: a posted message wakes it.
    PostMessageW(dialog, WM_NULL, 0, 0);
    return TRUE;
}

LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Goes straight to the default handling without calling the dialog's procedure, which can
    // therefore call this without looping back into itself.
    return defaultDialog(dialog, stateOf(dialog), message, wParam, lParam);
}

BOOL MapDialogRect(HWND dialog, LPRECT rect) {
    DialogState* state = stateOf(dialog);
    // On failure the rectangle is left untouched. Otherwise each edge is scaled by itself, so a
    // width can differ by a pixel from the one toPixels gives an item.
    if (state == nullptr || rect == nullptr) {
        return FALSE;
    }
    *rect = {scale(rect->left, state->units.x, 4), scale(rect->top, state->units.y, 8),
             scale(rect->right, state->units.x, 4), scale(rect->bottom, state->units.y, 8)};
    return TRUE;
}
