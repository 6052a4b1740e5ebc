// What the control classes share: registration, notifications, and plain drawing.
#include "platform/controls/controls.h"
#include "platform/gdi/gdi.h"

#include <algorithm>
#include <iterator>

namespace platform {

// Shared helpers for the control window procedures: class registration, the rows behind list and
// combo boxes, label and rectangle drawing, text measuring and tap forwarding. ControlRows moves
// its selection along as rows are put in or erased. drawFittedLabel measures with textWidth and
// fontHeight, then draws through drawLabel. Helpers that take a font accept null and use the stock
// system font instead. Fonts and brushes made for one drawing call are deleted before it returns,
// while the font of shellFont is made once and kept.
void registerControlClasses() {
    static bool registered = false;
    if (registered) {
        return;
    }
    registered = true;
    struct Entry {
        const WCHAR* name;
        WNDPROC procedure;
    };
    const Entry entries[] = {{WC_BUTTON, buttonWindowProc},
                             {WC_STATIC, staticWindowProc},
                             {WC_LISTBOX, listBoxWindowProc},
                             {WC_COMBOBOX, comboBoxWindowProc}};
    for (const Entry& entry : entries) {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = entry.procedure;
        windowClass.lpszClassName = entry.name;
        RegisterClassW(&windowClass);
    }
}

// ControlRows reports failure as a plain -1, so the list and combo box procedures can return its
// results unchanged only while both error codes have this value.
static_assert(LB_ERR == -1 && CB_ERR == -1);

int ControlRows::insert(int index, const WCHAR* text) {
    // An index equal to count() is valid and appends; a negative one such as -1 also ends up
    // there.
    if (index < 0 || index > count()) {
        index = count();
    }
    rows.insert(rows.begin() + index, Row{text != nullptr ? std::u16string(text) : std::u16string(), 0});
    // A row put in at or before the selected one pushes it down: with selection 2, inserting at 2
    // makes it 3 and inserting at 3 leaves it. With no selection, -1 is below any index and stays.
    if (selection >= index) {
        ++selection;
    }
    return index;
}

bool ControlRows::erase(WPARAM index) {
    // The comparison is unsigned, so a negative index passed as WPARAM looks huge and is refused
    // before the narrowing to int.
    if (!valid(index)) {
        return false;
    }
    const auto at = static_cast<int>(index);
    rows.erase(rows.begin() + at);
    // Erasing the selected row leaves nothing selected instead of moving to a neighbour; with
    // selection 3, erasing row 1 makes it 2.
    if (selection == at) {
        selection = -1;
    } else if (selection > at) {
        --selection;
    }
    return true;
}

void ControlRows::clear() {
    rows.clear();
    selection = -1;
}

// The buffer must have room for textLength(index) + 1 characters, as no size is passed to limit
// the copy. The returned length leaves out the terminator.
LRESULT ControlRows::copyText(WPARAM index, WCHAR* buffer) const {
    if (!valid(index) || buffer == nullptr) {
        return -1;
    }
    const std::u16string& text = rows[index].text;
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return static_cast<LRESULT>(text.size());
}

LRESULT ControlRows::textLength(WPARAM index) const {
    return valid(index) ? static_cast<LRESULT>(rows[index].text.size()) : -1;
}

int ControlRows::rowForKey(WPARAM key) const {
    if ((key != VK_UP && key != VK_DOWN && key != VK_HOME && key != VK_END) || rows.empty()) {
        return -1;
    }
    const int last = count() - 1;
    if (key == VK_HOME || key == VK_END) {
        return key == VK_HOME ? 0 : last;
    }
    // With nothing selected, Up and Down both go to the first row. Otherwise the step stops at the
    // ends: of 5 rows, Down from 4 stays at 4.
    return selection < 0 ? 0 : std::clamp(selection + (key == VK_UP ? -1 : 1), 0, last);
}

// Callers share this one font, so they must not delete it.
HFONT shellFont() {
    static HFONT font = [] {
        LOGFONTW description{};
        description.lfHeight = -11; // 8 points at 96 dots per inch
        description.lfWeight = FW_NORMAL;
        const WCHAR face[] = u"System";
        for (std::size_t i = 0; i < std::size(face); ++i) {
            description.lfFaceName[i] = face[i];
        }
        HFONT made = CreateFontIndirectW(&description);
        return made != nullptr ? made : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    }();
    return font;
}

void notifyParent(HWND control, WORD notification) {
    HWND parent = GetParent(control);
    if (parent == nullptr) {
        return;
    }
    // An id of -1 reaches the parent as 65535.
    auto id = static_cast<WORD>(GetDlgCtrlID(control));
    // The parent's handler runs to its end before this returns, and it may have changed or
    // destroyed the control by then.
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, notification), reinterpret_cast<LPARAM>(control));
}

void fillSolid(HDC dc, const RECT& rect, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

void frameSolid(HDC dc, const RECT& rect, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FrameRect(dc, &rect, brush);
    DeleteObject(brush);
}

// The rectangle is a copy, so what DrawTextW changes in it, as with DT_CALCRECT, does not reach
// the caller. DT_NOPREFIX draws each ampersand as itself; text with mnemonics goes through
// withoutPrefix first.
int drawLabel(HDC dc, HFONT font, const std::u16string& text, RECT rect, UINT format, COLORREF colour) {
    HGDIOBJ old = SelectObject(dc, font != nullptr ? font : GetStockObject(SYSTEM_FONT));
    SetTextColor(dc, colour);
    int oldMode = SetBkMode(dc, TRANSPARENT);
    int height = DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, format | DT_NOPREFIX);
    SetBkMode(dc, oldMode);
    SelectObject(dc, old);
    return height;
}

int drawFittedLabel(HDC dc, HFONT font, const std::u16string& text, RECT rect, UINT format, COLORREF colour) {
    constexpr int SmallestCell = 8;
    const int room = rect.right - rect.left;
    if (textWidth(font, text) <= room) {
        return drawLabel(dc, font, text, rect, format, colour);
    }
    LOGFONTW face{};
    if (GetObjectW(font != nullptr ? font : GetStockObject(SYSTEM_FONT), sizeof face, &face) == 0) {
        return drawLabel(dc, font, text, rect, format, colour);
    }
    // Goes down a pixel at a time and takes the first size that fits: a 13-pixel font tries 12,
    // 11, 10, 9 and 8. If none fits, the text is drawn at its full size.
    for (int cell = fontHeight(font) - 1; cell >= SmallestCell; --cell) {
        // A positive height asks for the whole cell, the same measure that fontHeight returns.
        face.lfHeight = cell;
        HFONT smaller = CreateFontIndirectW(&face);
        if (smaller == nullptr) {
            break;
        }
        if (textWidth(smaller, text) <= room) {
            const int height = drawLabel(dc, smaller, text, rect, format, colour);
            DeleteObject(smaller);
            return height;
        }
        DeleteObject(smaller);
    }
    return drawLabel(dc, font, text, rect, format, colour);
}

int fontHeight(HFONT font) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font != nullptr ? font : GetStockObject(SYSTEM_FONT));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    DeleteDC(dc);
    // The metrics start zeroed, so a failed query gives the fallback height instead of 0.
    return metrics.tmHeight > 0 ? metrics.tmHeight : 13;
}

int textWidth(HFONT font, const std::u16string& text) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font != nullptr ? font : GetStockObject(SYSTEM_FONT));
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    SelectObject(dc, old);
    DeleteDC(dc);
    return extent.cx;
}

std::u16string windowText(HWND window) {
    int length = GetWindowTextLengthW(window);
    if (length <= 0) {
        return {};
    }
    // GetWindowTextW counts the terminator in its limit, hence the extra character, which the
    // resize cuts off again.
    std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
    int copied = GetWindowTextW(window, text.data(), length + 1);
    text.resize(copied > 0 ? static_cast<std::size_t>(copied) : 0);
    return text;
}

std::u16string withoutPrefix(const std::u16string& text) {
    std::u16string plain;
    plain.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An ampersand at the very end marks nothing and is kept: "Save && E&xit&" becomes "Save &
        // Exit&".
        if (text[i] == u'&' && i + 1 < text.size()) {
            ++i; // "&&" keeps one ampersand, "&x" keeps the x
        }
        plain.push_back(text[i]);
    }
    return plain;
}

bool passTapThrough(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND parent = GetParent(control);
    if (parent == nullptr) {
        return false;
    }
    // Going through SHORT keeps the sign, so 0xFFFF is read as -1 and not as 65535.
    POINT at{static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lParam))),
             static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lParam)))};
    ClientToScreen(control, &at);
    // The first sibling in window order that qualifies gets the tap. The point is held in screen
    // coordinates so that it can be compared with each sibling's window rectangle.
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if (child == control || !IsWindowVisible(child)) {
            continue;
        }
        RECT place;
        GetWindowRect(child, &place);
        if (!PtInRect(&place, at)) {
            continue;
        }
        // Another see-through control under the tap does not take it either.
        bool seeThrough = SendMessageW(child, ControlSeeThrough, 0, 0) != 0;
        // A disabled sibling does not swallow the tap; the search goes on past it.
        if (seeThrough || !IsWindowEnabled(child)) {
            continue;
        }
        POINT local = at;
        ScreenToClient(child, &local);
        SendMessageW(child, message, wParam,
                     MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(local.x)),
                                static_cast<WORD>(static_cast<SHORT>(local.y))));
        return true;
    }
    return false;
}

} // namespace platform
