// Modal dialogs built from templates, and message boxes.
//
// A dialog template is a record of our own format (stored as an RT_DIALOG resource): the dialog's
// styles, place and size in dialog units, caption and font, and an array of items. Dialog units
// are a quarter of the font's average character width across and an eighth of its height down.
#pragma once

#include "platform/system/types.h"
#include "platform/wm/window.h"

// Dialog styles.
constexpr DWORD DS_ABSALIGN = 0x0001;
constexpr DWORD DS_SETFONT = 0x0040;
constexpr DWORD DS_MODALFRAME = 0x0080;
constexpr DWORD DS_SETFOREGROUND = 0x0200;
constexpr DWORD DS_CENTER = 0x0800;

// An item of a dialog template. `text` is the control's text (null for none); a static icon names
// its icon resource in `iconId` instead. Place and size are in dialog units.
struct DLGITEMTEMPLATEW {
    LPCWSTR className; // "BUTTON", "STATIC", "LISTBOX", "COMBOBOX" or any registered class
    LPCWSTR text;
    WORD iconId;
    int id; // -1 for a control the code never addresses
    DWORD style;
    DWORD exStyle;
    short x;
    short y;
    short cx;
    short cy;
};

struct DLGTEMPLATEW {
    DWORD style;
    DWORD exStyle;
    short x;
    short y;
    short cx;
    short cy;
    LPCWSTR caption;
    WORD pointSize; // with DS_SETFONT
    LPCWSTR faceName;
    const DLGITEMTEMPLATEW* items;
    WORD itemCount;
};
using LPCDLGTEMPLATEW = const DLGTEMPLATEW*;

// A dialog procedure returns TRUE for a message it handled, FALSE to leave it to the default
// handling. For messages with a result of their own, the result is DWL_MSGRESULT.
using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

// Runs the dialog modally over `owner` (disabled while it runs) and returns what EndDialog was
// given, or -1 when the dialog could not be made.
INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner,
                                DLGPROC procedure, LPARAM initParam);
BOOL EndDialog(HWND dialog, INT_PTR result);
LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int bufferMax);
// Converts a rectangle from the dialog's units to its client pixels.
BOOL MapDialogRect(HWND dialog, LPRECT rect);

namespace platform {

// The pixels of one dialog unit, across (x4) and down (x8), for a dialog font; the dialog code
// and the tests share it.
struct DialogBaseUnits {
    int x; // average character width in pixels
    int y; // character height in pixels
};
DialogBaseUnits dialogBaseUnits(HFONT font);

// Runs a dialog whose template gives screen pixels instead of dialog units; message boxes are
// laid out this way. Otherwise as DialogBoxIndirectParamW.
INT_PTR runPixelDialog(LPCDLGTEMPLATEW dialogTemplate, HWND owner, DLGPROC procedure, LPARAM initParam);

// The dialog that runs its modal loop innermost, or null.
HWND activeModalDialog();

// A dialog's menu bar goes with the dialog. The shell above, which makes menu bars, registers how
// to find a window's own (null when it has none) as it makes its first.
using MenuBarFinder = HWND (*)(HWND owner);
void registerMenuBarFinder(MenuBarFinder finder);

} // namespace platform

namespace platform {

// Says, for a screen reader, the dialog's caption and the texts of its visible controls in their
// tab order, a list box's lines included.
void announceDialog(HWND dialog);
// Says the control that has just taken the focus or changed by a key: its label, its kind and
// its state ("Enter Tournament Mode, check box, not checked").
void announceControl(HWND control);

} // namespace platform
