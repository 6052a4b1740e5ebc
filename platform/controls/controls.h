// The system's control classes: "BUTTON", "STATIC", "LISTBOX" and "COMBOBOX".
//
// Controls draw themselves with the font their dialog gives them (WM_SETFONT) and tell their
// parent what happened with WM_COMMAND: the control's number in the low 16 bits of wParam, the
// notification in the high 16 bits, the control's window in lParam. A disabled control is drawn
// greyed and ignores taps.
#pragma once

#include "platform/system/types.h"
#include "platform/wm/window.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

inline constexpr WCHAR WC_BUTTON[] = u"BUTTON";
inline constexpr WCHAR WC_STATIC[] = u"STATIC";
inline constexpr WCHAR WC_LISTBOX[] = u"LISTBOX";
inline constexpr WCHAR WC_COMBOBOX[] = u"COMBOBOX";

// Button styles.
constexpr DWORD BS_PUSHBUTTON = 0x0000;
constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
constexpr DWORD BS_CHECKBOX = 0x0002;
constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
constexpr DWORD BS_RADIOBUTTON = 0x0004;
constexpr DWORD BS_3STATE = 0x0005;
constexpr DWORD BS_AUTO3STATE = 0x0006;
constexpr DWORD BS_GROUPBOX = 0x0007;
constexpr DWORD BS_AUTORADIOBUTTON = 0x0009;
constexpr DWORD BS_OWNERDRAW = 0x000B;
constexpr DWORD BS_TYPEMASK = 0x000F;
constexpr DWORD BS_LEFTTEXT = 0x0020;
constexpr DWORD BS_LEFT = 0x0100;
constexpr DWORD BS_RIGHT = 0x0200;
constexpr DWORD BS_CENTER = 0x0300;
constexpr DWORD BS_TOP = 0x0400;
constexpr DWORD BS_BOTTOM = 0x0800;
constexpr DWORD BS_VCENTER = 0x0C00;
constexpr DWORD BS_PUSHLIKE = 0x1000;
constexpr DWORD BS_MULTILINE = 0x2000;
constexpr DWORD BS_NOTIFY = 0x4000;
constexpr DWORD BS_FLAT = 0x8000;

// Button messages, states and notifications.
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BM_GETSTATE = 0x00F2;
constexpr UINT BM_SETSTATE = 0x00F3;
constexpr UINT BM_SETSTYLE = 0x00F4;
constexpr UINT BM_CLICK = 0x00F5;
constexpr UINT BST_UNCHECKED = 0x0000;
constexpr UINT BST_CHECKED = 0x0001;
constexpr UINT BST_INDETERMINATE = 0x0002;
constexpr UINT BST_PUSHED = 0x0004;
constexpr UINT BST_FOCUS = 0x0008;
constexpr WORD BN_CLICKED = 0;
constexpr WORD BN_PAINT = 1;
constexpr WORD BN_HILITE = 2;
constexpr WORD BN_UNHILITE = 3;
constexpr WORD BN_DISABLE = 4;
constexpr WORD BN_DOUBLECLICKED = 5;
constexpr WORD BN_SETFOCUS = 6;
constexpr WORD BN_KILLFOCUS = 7;

// Static styles and messages.
constexpr DWORD SS_LEFT = 0x0000;
constexpr DWORD SS_CENTER = 0x0001;
constexpr DWORD SS_RIGHT = 0x0002;
constexpr DWORD SS_ICON = 0x0003;
constexpr DWORD SS_LEFTNOWORDWRAP = 0x000C;
constexpr DWORD SS_TYPEMASK = 0x001F;
constexpr DWORD SS_NOPREFIX = 0x0080;
constexpr DWORD SS_NOTIFY = 0x0100;
constexpr DWORD SS_CENTERIMAGE = 0x0200;
constexpr UINT STM_SETICON = 0x0170;
constexpr UINT STM_GETICON = 0x0171;
constexpr WORD STN_CLICKED = 0;

// List box styles, messages, results and notifications.
constexpr DWORD LBS_NOTIFY = 0x0001;
constexpr DWORD LBS_SORT = 0x0002;
constexpr DWORD LBS_NOREDRAW = 0x0004;
constexpr DWORD LBS_MULTIPLESEL = 0x0008;
constexpr DWORD LBS_HASSTRINGS = 0x0040;
constexpr DWORD LBS_USETABSTOPS = 0x0080;
constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x0100;
constexpr DWORD LBS_MULTICOLUMN = 0x0200;
constexpr DWORD LBS_WANTKEYBOARDINPUT = 0x0400;
constexpr DWORD LBS_EXTENDEDSEL = 0x0800;
constexpr DWORD LBS_DISABLENOSCROLL = 0x1000;
constexpr DWORD LBS_NOSEL = 0x4000;
constexpr DWORD LBS_STANDARD = LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER;
constexpr UINT LB_ADDSTRING = 0x0180;
constexpr UINT LB_INSERTSTRING = 0x0181;
constexpr UINT LB_DELETESTRING = 0x0182;
constexpr UINT LB_RESETCONTENT = 0x0184;
constexpr UINT LB_SETCURSEL = 0x0186;
constexpr UINT LB_GETCURSEL = 0x0188;
constexpr UINT LB_GETTEXT = 0x0189;
constexpr UINT LB_GETTEXTLEN = 0x018A;
constexpr UINT LB_GETCOUNT = 0x018B;
constexpr UINT LB_GETTOPINDEX = 0x018E;
constexpr UINT LB_FINDSTRING = 0x018F;
constexpr UINT LB_SETTOPINDEX = 0x0197;
constexpr UINT LB_GETITEMRECT = 0x0198;
constexpr UINT LB_GETITEMDATA = 0x0199;
constexpr UINT LB_SETITEMDATA = 0x019A;
constexpr UINT LB_GETITEMHEIGHT = 0x01A1;
constexpr LRESULT LB_OKAY = 0;
constexpr LRESULT LB_ERR = -1;
constexpr LRESULT LB_ERRSPACE = -2;
constexpr WORD LBN_ERRSPACE = static_cast<WORD>(-2);
constexpr WORD LBN_SELCHANGE = 1;
constexpr WORD LBN_DBLCLK = 2;
constexpr WORD LBN_SELCANCEL = 3;
constexpr WORD LBN_SETFOCUS = 4;
constexpr WORD LBN_KILLFOCUS = 5;

// Combo box styles, messages, results and notifications.
constexpr DWORD CBS_SIMPLE = 0x0001;
constexpr DWORD CBS_DROPDOWN = 0x0002;
constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
constexpr DWORD CBS_AUTOHSCROLL = 0x0040;
constexpr DWORD CBS_OEMCONVERT = 0x0080;
constexpr DWORD CBS_SORT = 0x0100;
constexpr DWORD CBS_HASSTRINGS = 0x0200;
constexpr DWORD CBS_NOINTEGRALHEIGHT = 0x0400;
constexpr DWORD CBS_DISABLENOSCROLL = 0x0800;
constexpr DWORD CBS_UPPERCASE = 0x2000;
constexpr DWORD CBS_LOWERCASE = 0x4000;
constexpr UINT CB_LIMITTEXT = 0x0141;
constexpr UINT CB_ADDSTRING = 0x0143;
constexpr UINT CB_DELETESTRING = 0x0144;
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_GETLBTEXT = 0x0148;
constexpr UINT CB_GETLBTEXTLEN = 0x0149;
constexpr UINT CB_INSERTSTRING = 0x014A;
constexpr UINT CB_RESETCONTENT = 0x014B;
constexpr UINT CB_FINDSTRING = 0x014C;
constexpr UINT CB_SETCURSEL = 0x014E;
constexpr UINT CB_SHOWDROPDOWN = 0x014F;
constexpr UINT CB_GETDROPPEDCONTROLRECT = 0x0152;
constexpr UINT CB_GETDROPPEDSTATE = 0x0157;
constexpr LRESULT CB_OKAY = 0;
constexpr LRESULT CB_ERR = -1;
constexpr LRESULT CB_ERRSPACE = -2;
constexpr WORD CBN_ERRSPACE = static_cast<WORD>(-1);
constexpr WORD CBN_SELCHANGE = 1;
constexpr WORD CBN_DBLCLK = 2;
constexpr WORD CBN_SETFOCUS = 3;
constexpr WORD CBN_KILLFOCUS = 4;
constexpr WORD CBN_DROPDOWN = 7;
constexpr WORD CBN_CLOSEUP = 8;
constexpr WORD CBN_SELENDOK = 9;
constexpr WORD CBN_SELENDCANCEL = 10;

// What a control asks of the dialog's keys (WM_GETDLGCODE).
constexpr UINT WM_GETDLGCODE = 0x0087;
constexpr UINT DLGC_WANTARROWS = 0x0001;
constexpr UINT DLGC_DEFPUSHBUTTON = 0x0010;
constexpr UINT DLGC_UNDEFPUSHBUTTON = 0x0020;
constexpr UINT DLGC_RADIOBUTTON = 0x0040;
constexpr UINT DLGC_STATIC = 0x0100;
constexpr UINT DLGC_BUTTON = 0x2000;

namespace platform {

// Registers the four control classes once; dialogs and the shell call it before making controls.
void registerControlClasses();

// The keys of a modal dialog, as the dialog manager gives them before the focused control sees
// them: Tab and Shift+Tab, the arrows in a group of radio buttons, Space, Enter and Escape.
// True when the key was the dialog's.
bool dialogKey(HWND dialog, const MSG& msg);

// The controls of `control`'s group in its dialog: from the one with WS_GROUP at or before it to
// the one before the next WS_GROUP.
std::vector<HWND> groupOf(HWND control);

// The dotted frame of the control that has the focus, drawn inside `rect`.
void drawFocus(HWND control, HDC dc, const RECT& rect);

// The colours every control and dialog draws with.
constexpr COLORREF ControlFace = RGB(255, 255, 255);
constexpr COLORREF ControlText = RGB(0, 0, 0);
constexpr COLORREF ControlGreyText = RGB(160, 160, 160);
constexpr COLORREF ControlHighlight = RGB(0, 56, 168);
constexpr COLORREF ControlHighlightText = RGB(255, 255, 255);

// The window procedures of the four classes.
LRESULT buttonWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT staticWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT listBoxWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT comboBoxWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Asked of a control under a tap: non-zero when it lets taps through to what lies beneath (a
// group box, a static without SS_NOTIFY).
constexpr UINT ControlSeeThrough = 0x7FF0;
// Asked of a control for a screen reader's words: which of these it is.
constexpr UINT ControlKindQuery = 0x7FF1;
enum class ControlKind : LRESULT { Other, PushButton, RadioButton, CheckBox, ListBox, ComboBox };

// The per-window state of one control class: made on first use, dropped with the window.
// Window thread only.
template <class State> class ControlStates {
  public:
    State& of(HWND window) {
        auto& slot = states_[window];
        if (!slot) {
            slot = std::make_unique<State>();
        }
        return *slot;
    }
    void drop(HWND window) { states_.erase(window); }

  private:
    std::unordered_map<HWND, std::unique_ptr<State>> states_;
};

// The messages every control class answers alike: a new font, text or enabled state repaints the
// control (a font only when asked), and the background is left to WM_PAINT, which paints all of
// it. `fontChanged`, when given, fits the control to a new font before it repaints. Returns true,
// with `result` set, when `message` is one of them.
template <class State>
bool answerCommonMessage(ControlStates<State>& states, HWND window, UINT message, WPARAM wParam,
                         LPARAM lParam, LRESULT& result, void (*fontChanged)(HWND, State&) = nullptr) {
    switch (message) {
    case WM_SETFONT: {
        State& state = states.of(window);
        state.font = reinterpret_cast<HFONT>(wParam);
        if (fontChanged != nullptr) {
            fontChanged(window, state);
        }
        if (lParam != 0) {
            InvalidateRect(window, nullptr, FALSE);
        }
        result = 0;
        return true;
    }
    case WM_GETFONT:
        result = reinterpret_cast<LRESULT>(states.of(window).font);
        return true;
    case WM_SETTEXT:
        result = DefWindowProcW(window, message, wParam, lParam);
        InvalidateRect(window, nullptr, FALSE);
        return true;
    case WM_ENABLE:
        InvalidateRect(window, nullptr, FALSE);
        result = 0;
        return true;
    case WM_ERASEBKGND:
        result = 1;
        return true;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: // the focus rectangle comes or goes
        InvalidateRect(window, nullptr, FALSE);
        result = 0;
        return true;
    default:
        return false;
    }
}

// The rows of a list box or of a combo box's list, and the selected row, which stays the same
// row while others are put in or taken out before it.
struct ControlRows {
    struct Row {
        std::u16string text;
        LPARAM data = 0;
    };
    std::vector<Row> rows;
    int selection = -1;

    int count() const { return static_cast<int>(rows.size()); }
    bool valid(WPARAM index) const { return static_cast<std::size_t>(index) < rows.size(); }
    // Puts a row at `index`, at the end when that is out of range; returns where it went.
    int insert(int index, const WCHAR* text);
    // False when there is no such row.
    bool erase(WPARAM index);
    void clear();
    // The row's text and a terminator into `buffer`: its length, or -1 (LB_ERR, CB_ERR).
    LRESULT copyText(WPARAM index, WCHAR* buffer) const;
    LRESULT textLength(WPARAM index) const;
    // The row that Up, Down, Home or End goes to from the selection; -1 for any other key or
    // when there are no rows.
    int rowForKey(WPARAM key) const;
};

// Helpers the controls, the dialogs and the shell share.
// The 8-point "System" font of the shell's own windows (menu bar, menus, message boxes).
HFONT shellFont();
void notifyParent(HWND control, WORD notification);
void fillSolid(HDC dc, const RECT& rect, COLORREF colour);
void frameSolid(HDC dc, const RECT& rect, COLORREF colour);
// Draws text with the font in `colour` on whatever lies beneath; format is DrawTextW's.
int drawLabel(HDC dc, HFONT font, const std::u16string& text, RECT rect, UINT format, COLORREF colour);
// As drawLabel, but a one-line text wider than its rectangle is drawn in a smaller size of the same
// face, down to 8 pixels, so that it shows whole (a count of 65535 in a narrow scoreboard column,
// a rule panel of the help).
int drawFittedLabel(HDC dc, HFONT font, const std::u16string& text, RECT rect, UINT format, COLORREF colour);
// The height of the font's characters in pixels.
int fontHeight(HFONT font);
int textWidth(HFONT font, const std::u16string& text);
std::u16string windowText(HWND window);
// "&&" becomes "&", and the "&" that marks a mnemonic goes.
std::u16string withoutPrefix(const std::u16string& text);
// Hands a tap on a control that takes none (a group box, a plain static) to the enabled sibling
// beneath it, as if the control were not there. Returns true when a sibling took it.
bool passTapThrough(HWND control, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace platform
