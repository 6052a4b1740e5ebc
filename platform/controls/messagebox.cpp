// Message boxes: a small modal box centred on the screen with its caption, icon, text and buttons.
#include "platform/controls/controls.h"
#include "platform/controls/dialog.h"
#include "platform/gdi/gdi.h"
#include "platform/wm/presenter.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Builds a modal dialog in memory from the arguments of MessageBoxW, runs it and returns the id of
// the answer. MessageBoxW measures the text, lays the box out from top to bottom in pixels, and
// passes the template to runPixelDialog together with a BoxState in its own stack frame.
// messageBoxProc files that state under the window at WM_INITDIALOG, so that painting and commands
// can find it, and forgets it at WM_DESTROY. Caption band, frame and icon are painted here; the
// text and the buttons are child controls.
constexpr int BoxWidth = 216;
constexpr int Margin = 10;
constexpr int IconSize = 24;
constexpr int ButtonWidth = 60;
constexpr int ButtonHeight = 22;
constexpr int ButtonGap = 8;
constexpr COLORREF CaptionFace = RGB(0, 56, 168);
// The low four bits hold a number for the button set and the next four a number for the icon, so
// they are compared whole and not bit by bit: MB_YESNO | MB_ICONEXCLAMATION is 0x34, which gives 4
// and 0x30.
constexpr UINT ButtonMask = 0x0000000F;
constexpr UINT IconMask = 0x000000F0;
constexpr UINT MB_YESNOCANCEL_ = 0x00000003;

// Lives in the frame of MessageBoxW, so a pointer to it is good only until runPixelDialog returns.
struct BoxState {
    UINT type = MB_OK;
    std::u16string caption;
    int captionHeight = 0;
    RECT icon{};
};

// Does not own the states. Before WM_INITDIALOG and after WM_DESTROY a window has no entry, and
// messageBoxProc then returns FALSE for its paints and commands.
std::unordered_map<HWND, BoxState*> boxes; // window thread only

// Turns a cancel into an answer that the box really offers: a box with Yes and No has no Cancel
// button, so cancelling it means No, and one with a lone OK answers OK.
int closingAnswer(UINT type) {
    switch (type & ButtonMask) {
    case MB_YESNO:
        return IDNO;
    case MB_OKCANCEL:
    case MB_YESNOCANCEL_:
        return IDCANCEL;
    default:
        return IDOK;
    }
}

void drawIcon(HDC dc, RECT place, UINT icon) {
    // The starting values are those of the question mark; the asterisk keeps the colours and
    // changes only the sign.
    COLORREF face = RGB(0, 90, 200);
    COLORREF ink = RGB(255, 255, 255);
    const char16_t* mark = u"?";
    if (icon == MB_ICONHAND) {
        face = RGB(200, 30, 30);
        mark = u"X";
    } else if (icon == MB_ICONEXCLAMATION) {
        face = RGB(240, 200, 0);
        ink = RGB(0, 0, 0);
        mark = u"!";
    } else if (icon == MB_ICONASTERISK) {
        mark = u"i";
    }
    HBRUSH brush = CreateSolidBrush(face);
    HPEN pen = CreatePen(PS_SOLID, 1, face);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    Ellipse(dc, place.left, place.top, place.right, place.bottom);
    // The old objects go back first, because a pen or brush must not be deleted while it is
    // selected into a device context.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
    platform::drawLabel(dc, platform::shellFont(), mark, place, DT_CENTER | DT_VCENTER | DT_SINGLELINE, ink);
}

void paintBox(HWND window, const BoxState& state) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    platform::fillSolid(dc, client, platform::ControlFace);
    RECT band{client.left, client.top, client.right, client.top + state.captionHeight};
    platform::fillSolid(dc, band, CaptionFace);
    platform::drawLabel(dc, platform::shellFont(), state.caption,
                        {band.left + 6, band.top, band.right - 4, band.bottom},
                        DT_LEFT | DT_VCENTER | DT_SINGLELINE, RGB(255, 255, 255));
    // Drawn after the band, which reaches the client edges and would cover the frame at the top.
    platform::frameSolid(dc, client, platform::ControlText);
    if ((state.type & IconMask) != 0) {
        drawIcon(dc, state.icon, state.type & IconMask);
    }
    EndPaint(window, &paint);
}

INT_PTR messageBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        boxes[window] = reinterpret_cast<BoxState*>(lParam);
        return TRUE;
    case WM_DESTROY:
        boxes.erase(window);
        return FALSE;
    case WM_PAINT: {
        auto found = boxes.find(window);
        if (found == boxes.end()) {
            return FALSE;
        }
        paintBox(window, *found->second);
        return TRUE;
    }
    case WM_COMMAND: {
        auto found = boxes.find(window);
        if (found == boxes.end()) {
            return FALSE;
        }
        int command = LOWORD(wParam);
        // IDCANCEL may arrive at a box that has no such button, so it goes through closingAnswer;
        // the other three ids are answers as they stand.
        if (command == IDCANCEL) {
            EndDialog(window, closingAnswer(found->second->type));
        } else if (command == IDOK || command == IDYES || command == IDNO) {
            EndDialog(window, command);
        }
        return TRUE;
    }
    default:
        return FALSE;
    }
}

// Returns the height of `text` wrapped to `width`. DT_CALCRECT only measures, so a memory device
// context will do. Empty text still counts as one line.
int measureText(const std::u16string& text, int width) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, platform::shellFont());
    RECT rect{0, 0, width, 0};
    // DT_NOPREFIX counts an ampersand as a character, in line with SS_NOPREFIX on the static that
    // shows the text.
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect,
              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    DeleteDC(dc);
    return std::max(platform::fontHeight(platform::shellFont()), static_cast<int>(rect.bottom - rect.top));
}

short px(int value) {
    return static_cast<short>(value);
}

} // namespace

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    platform::registerControlClasses();
    BoxState state;
    state.type = type;
    state.caption = caption != nullptr ? caption : u"Error"; // the system's caption for a box without one
    state.captionHeight = platform::fontHeight(platform::shellFont()) + 6;
    std::u16string body = text != nullptr ? text : u"";

    struct Choice {
        int id;
        const char16_t* label;
    };
    std::vector<Choice> choices;
    // The button sets must agree with closingAnswer, which relies on which of them have a Cancel
    // or a No.
    switch (type & ButtonMask) {
    case MB_OKCANCEL:
        choices = {{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}};
        break;
    case MB_YESNO:
        choices = {{IDYES, u"Yes"}, {IDNO, u"No"}};
        break;
    case MB_YESNOCANCEL_:
        choices = {{IDYES, u"Yes"}, {IDNO, u"No"}, {IDCANCEL, u"Cancel"}};
        break;
    default:
        choices = {{IDOK, u"OK"}};
        break;
    }

    bool withIcon = (type & IconMask) != 0;
    // With an icon the text starts at 10 + 24 + 10 = 44 and is 216 - 44 - 10 = 162 wide; without
    // one it starts at 10 and is 196 wide.
    int textLeft = Margin + (withIcon ? IconSize + Margin : 0);
    int textWidth = BoxWidth - textLeft - Margin;
    int textHeight = measureText(body, textWidth);
    int contentTop = state.captionHeight + Margin;
    state.icon = {Margin, contentTop, Margin + IconSize, contentTop + IconSize};
    // The taller of text and icon decides where the buttons go, so a short text does not pull them
    // up over the icon.
    int buttonsTop = contentTop + std::max(textHeight, withIcon ? IconSize : 0) + Margin;
    int height = buttonsTop + ButtonHeight + Margin;
    int left = (platform::ScreenWidth - BoxWidth) / 2;
    // A box taller than the screen starts at the top edge, which keeps its caption in view.
    int top = std::max(0, (platform::ScreenHeight - height) / 2);

    std::vector<DLGITEMTEMPLATEW> items;
    items.push_back({WC_STATIC, body.c_str(), 0, -1, WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0,
                     px(textLeft), px(contentTop), px(textWidth), px(textHeight)});
    int rowWidth =
        static_cast<int>(choices.size()) * ButtonWidth + (static_cast<int>(choices.size()) - 1) * ButtonGap;
    // Three buttons take 3 * 60 + 2 * 8 = 196 pixels and start at 10; a single one starts at 78.
    int x = (BoxWidth - rowWidth) / 2;
    for (const Choice& choice : choices) {
        items.push_back({WC_BUTTON, choice.label, 0, choice.id,
                         WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, px(x), px(buttonsTop),
                         px(ButtonWidth), px(ButtonHeight)});
        x += ButtonWidth + ButtonGap;
    }

    DLGTEMPLATEW box{};
    box.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_ABSALIGN | DS_SETFONT;
    box.exStyle = (type & ButtonMask) == MB_OK ? WS_EX_CAPTIONOKBTN : 0;
    box.x = px(left);
    box.y = px(top);
    box.cx = px(BoxWidth);
    box.cy = px(height);
    box.caption = state.caption.c_str();
    box.pointSize = 8;
    box.faceName = u"System";
    // Taken once the vector has stopped growing, since push_back may move its storage. The
    // template only points at the items, the body and the caption, so these stay unchanged while
    // the dialog runs.
    box.items = items.data();
    box.itemCount = static_cast<WORD>(items.size());

    // A box without an owner still holds the rest of the program until it is answered.
    HWND heldBack = owner;
    // A modal dialog already running comes before the foreground window, so boxes opened from a
    // dialog stack on top of it.
    if (heldBack == nullptr) {
        heldBack =
            platform::activeModalDialog() != nullptr ? platform::activeModalDialog() : GetForegroundWindow();
    }
    INT_PTR answer =
        platform::runPixelDialog(&box, heldBack, messageBoxProc, reinterpret_cast<LPARAM>(&state));
    // A negative result means that no answer came about; the caller sees 0, which is no button's
    // id.
    return answer < 0 ? 0 : static_cast<int>(answer);
}
