// The "BUTTON" class: push buttons, check boxes, radio buttons (plain or push-like) and group boxes.
#include "platform/controls/controls.h"
#include "platform/gdi/gdi.h"

#include <algorithm>
#include <vector>

namespace {

struct ButtonState {
    UINT check = BST_UNCHECKED;
    bool pressed = false; // the pen is down on the button
    HFONT font = nullptr;
};

platform::ControlStates<ButtonState> buttons;

DWORD styleOf(HWND window) {
    return static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
}
DWORD typeOf(DWORD style) {
    return style & BS_TYPEMASK;
}

bool isRadio(DWORD type) {
    return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}
bool isCheck(DWORD type) {
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
}
bool holdsCheck(DWORD type) {
    return isRadio(type) || isCheck(type);
}

void setCheck(HWND window, UINT check) {
    ButtonState& state = buttons.of(window);
    if (state.check != check) {
        state.check = check;
        InvalidateRect(window, nullptr, FALSE);
    }
}

void click(HWND window) {
    DWORD type = typeOf(styleOf(window));
    ButtonState& state = buttons.of(window);
    if (type == BS_AUTOCHECKBOX) {
        setCheck(window, state.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
    } else if (type == BS_AUTO3STATE) {
        setCheck(window, (state.check + 1) % 3);
    } else if (type == BS_AUTORADIOBUTTON) {
        for (HWND other : platform::groupOf(window)) {
            if (other != window && isRadio(typeOf(styleOf(other))) &&
                SendMessageW(other, BM_GETCHECK, 0, 0) != BST_UNCHECKED) {
                SendMessageW(other, BM_SETCHECK, BST_UNCHECKED, 0);
            }
        }
        setCheck(window, BST_CHECKED);
    }
    platform::notifyParent(window, BN_CLICKED);
}

void drawRadioMark(HDC dc, RECT box, bool checked, COLORREF colour) {
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HBRUSH face = CreateSolidBrush(platform::ControlFace);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, face);
    Ellipse(dc, box.left, box.top, box.right, box.bottom);
    if (checked) {
        HBRUSH dot = CreateSolidBrush(colour);
        SelectObject(dc, dot);
        Ellipse(dc, box.left + 3, box.top + 3, box.right - 3, box.bottom - 3);
        SelectObject(dc, face);
        DeleteObject(dot);
    }
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(face);
    DeleteObject(pen);
}

void drawCheckMark(HDC dc, RECT box, UINT check, COLORREF colour) {
    platform::fillSolid(dc, box, platform::ControlFace);
    platform::frameSolid(dc, box, colour);
    if (check == BST_UNCHECKED) {
        return;
    }
    if (check == BST_INDETERMINATE) {
        platform::fillSolid(dc, {box.left + 3, box.top + 3, box.right - 3, box.bottom - 3},
                            platform::ControlGreyText);
        return;
    }
    // A tick of two strokes, two pixels thick.
    int x = box.left + 2;
    int y = box.top + (box.bottom - box.top) / 2 - 1;
    for (int i = 0; i < 3; ++i, ++x, ++y) {
        platform::fillSolid(dc, {x, y, x + 1, y + 3}, colour);
    }
    --y;
    for (int i = 0; i < 5 && x < box.right - 2; ++i, ++x, --y) {
        platform::fillSolid(dc, {x, y - 1, x + 1, y + 2}, colour);
    }
}

UINT textFormat(DWORD style, bool multiline) {
    UINT format = multiline ? DT_WORDBREAK : DT_SINGLELINE;
    switch (style & BS_CENTER) {
    case BS_LEFT:
        format |= DT_LEFT;
        break;
    case BS_RIGHT:
        format |= DT_RIGHT;
        break;
    default:
        format |= DT_CENTER;
        break;
    }
    return format;
}

// Places text in `area` as the vertical alignment styles ask (centred unless BS_TOP or BS_BOTTOM).
void drawAligned(HDC dc, HFONT font, const std::u16string& text, RECT area, DWORD style, UINT format,
                 COLORREF colour) {
    DWORD vertical = style & BS_VCENTER;
    if (vertical != BS_TOP) {
        const int height = platform::drawLabel(dc, font, text, area, format | DT_CALCRECT, colour);
        int free = (area.bottom - area.top) - height;
        if (free > 0) {
            area.top += vertical == BS_BOTTOM ? free : free / 2;
        }
    }
    if ((format & DT_SINGLELINE) != 0) {
        platform::drawFittedLabel(dc, font, text, area, format, colour);
    } else {
        platform::drawLabel(dc, font, text, area, format, colour);
    }
}

void paintButton(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    ButtonState& state = buttons.of(window);
    DWORD style = styleOf(window);
    DWORD type = typeOf(style);
    bool enabled = IsWindowEnabled(window) != 0;
    COLORREF ink = enabled ? platform::ControlText : platform::ControlGreyText;
    RECT client;
    GetClientRect(window, &client);
    std::u16string text = platform::withoutPrefix(platform::windowText(window));
    bool multiline = (style & BS_MULTILINE) != 0;
    int lineHeight = platform::fontHeight(state.font);

    if (type == BS_GROUPBOX) {
        // Only the frame and its title: the controls inside show through.
        RECT frame = client;
        frame.top += lineHeight / 2;
        platform::frameSolid(dc, frame, enabled ? RGB(96, 96, 96) : platform::ControlGreyText);
        if (!text.empty()) {
            int width = platform::textWidth(state.font, text);
            int left = (style & BS_CENTER) == BS_CENTER  ? (client.right - width) / 2
                       : (style & BS_CENTER) == BS_RIGHT ? client.right - 6 - width
                                                         : 6;
            RECT title{left - 2, client.top, left + width + 2, client.top + lineHeight};
            platform::fillSolid(dc, title, platform::ControlFace);
            platform::drawLabel(dc, state.font, text,
                                {left, client.top, left + width + 1, client.top + lineHeight},
                                DT_LEFT | DT_SINGLELINE, ink);
        }
    } else if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || (style & BS_PUSHLIKE) != 0) {
        bool down = state.pressed || (holdsCheck(type) && state.check == BST_CHECKED);
        platform::fillSolid(dc, client, down ? platform::ControlHighlight : platform::ControlFace);
        platform::frameSolid(dc, client, ink);
        if (type == BS_DEFPUSHBUTTON) {
            platform::frameSolid(dc, {client.left + 1, client.top + 1, client.right - 1, client.bottom - 1},
                                 ink);
        }
        RECT area{client.left + 3, client.top + 2, client.right - 3, client.bottom - 2};
        drawAligned(dc, state.font, text, area, style, textFormat(style, multiline),
                    down ? platform::ControlHighlightText : ink);
        platform::drawFocus(window, dc,
                            {client.left + 2, client.top + 2, client.right - 2, client.bottom - 2});
    } else {
        platform::fillSolid(dc, client, platform::ControlFace);
        constexpr int MarkSize = 11;
        int markTop = (style & BS_VCENTER) == BS_TOP ? client.top + 1
                      : (style & BS_VCENTER) == BS_BOTTOM
                          ? client.bottom - MarkSize - 1
                          : client.top + (client.bottom - client.top - MarkSize) / 2;
        bool markRight = (style & BS_LEFTTEXT) != 0;
        int markLeft = markRight ? client.right - MarkSize : client.left;
        RECT mark{markLeft, markTop, markLeft + MarkSize, markTop + MarkSize};
        if (isRadio(type)) {
            drawRadioMark(dc, mark, state.check == BST_CHECKED, ink);
        } else {
            drawCheckMark(dc, mark, state.check, ink);
        }
        RECT area = client;
        if (markRight) {
            area.right -= MarkSize + 4;
        } else {
            area.left += MarkSize + 4;
        }
        UINT format = textFormat(style, multiline);
        if ((style & BS_CENTER) == 0) {
            format = (format & ~DT_CENTER) | DT_LEFT; // check boxes and radio buttons read from the left
        }
        drawAligned(dc, state.font, text, area, style, format, ink);
        // Round the text only, clear of the mark.
        int textRight =
            multiline ? area.right
                      : std::min<int>(area.right, area.left + platform::textWidth(state.font, text) + 2);
        platform::drawFocus(window, dc, {area.left - 2, client.top, textRight, client.bottom});
        if (state.pressed) {
            platform::frameSolid(dc, client, platform::ControlGreyText);
        }
    }
    EndPaint(window, &paint);
}

} // namespace

namespace platform {

LRESULT buttonWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ENABLE && wParam == 0) {
        buttons.of(window).pressed = false; // a button disabled while held is let go
    }
    if (LRESULT result = 0; answerCommonMessage(buttons, window, message, wParam, lParam, result)) {
        return result;
    }
    switch (message) {
    case WM_CREATE:
        buttons.of(window);
        return 0;
    case WM_DESTROY:
        if (GetCapture() == window) {
            ReleaseCapture();
        }
        buttons.drop(window);
        return 0;
    case BM_GETCHECK:
        return holdsCheck(typeOf(styleOf(window))) ? buttons.of(window).check : BST_UNCHECKED;
    case BM_SETCHECK:
        if (holdsCheck(typeOf(styleOf(window)))) {
            setCheck(window,
                     static_cast<UINT>(wParam) > BST_INDETERMINATE ? BST_CHECKED : static_cast<UINT>(wParam));
        }
        return 0;
    case BM_GETSTATE: {
        ButtonState& state = buttons.of(window);
        return state.check | (state.pressed ? BST_PUSHED : 0) | (GetFocus() == window ? BST_FOCUS : 0);
    }
    case BM_SETSTATE:
        buttons.of(window).pressed = wParam != 0;
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    case BM_CLICK:
        if (IsWindowEnabled(window)) {
            click(window);
        }
        return 0;
    case ControlSeeThrough:
        return typeOf(styleOf(window)) == BS_GROUPBOX ? 1 : 0;
    case ControlKindQuery: {
        const DWORD type = typeOf(styleOf(window));
        const ControlKind kind = isRadio(type)   ? ControlKind::RadioButton
                                 : isCheck(type) ? ControlKind::CheckBox
                                 : type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON ? ControlKind::PushButton
                                                                                     : ControlKind::Other;
        return static_cast<LRESULT>(kind);
    }
    case WM_GETDLGCODE: {
        DWORD type = typeOf(styleOf(window));
        if (type == BS_GROUPBOX) {
            return DLGC_STATIC;
        }
        if (isRadio(type)) {
            return DLGC_BUTTON | DLGC_RADIOBUTTON;
        }
        if (type == BS_DEFPUSHBUTTON) {
            return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        }
        return DLGC_BUTTON | (type == BS_PUSHBUTTON ? DLGC_UNDEFPUSHBUTTON : 0);
    }
    case WM_LBUTTONDOWN:
        if (typeOf(styleOf(window)) == BS_GROUPBOX) {
            passTapThrough(window, message, wParam, lParam);
            return 0;
        }
        if (!IsWindowEnabled(window)) {
            return 0;
        }
        buttons.of(window).pressed = true;
        SetFocus(window);
        SetCapture(window);
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_LBUTTONUP: {
        if (typeOf(styleOf(window)) == BS_GROUPBOX) {
            passTapThrough(window, message, wParam, lParam);
            return 0;
        }
        ButtonState& state = buttons.of(window);
        if (!state.pressed) {
            return 0;
        }
        state.pressed = false;
        if (GetCapture() == window) {
            ReleaseCapture();
        }
        InvalidateRect(window, nullptr, FALSE);
        RECT client;
        GetClientRect(window, &client);
        POINT at{static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lParam))),
                 static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lParam)))};
        if (PtInRect(&client, at) && IsWindowEnabled(window)) {
            click(window);
        }
        return 0;
    }
    case WM_PAINT:
        paintButton(window);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace platform
