// The handheld shell: the menu bar across the bottom of the screen, full-screen dialogs with the
// OK button in the caption, and the activation helpers.
#pragma once

#include "platform/system/types.h"
#include "platform/wm/window.h"

// The menu bar. Any cbSize is taken (the record is larger here than on the 32-bit device).
struct SHMENUBARINFO {
    DWORD cbSize;
    HWND hwndParent;
    DWORD dwFlags;
    UINT nToolBarId; // the menu-bar layout (RT_RCDATA), unless SHCMBF_EMPTYBAR
    HINSTANCE hInstRes;
    int nBmpId; // the bitmap of the image buttons: cBmpImages images of 16 x 16 side by side
    int cBmpImages;
    HWND hwndMB; // out: the menu bar
    COLORREF clrBk;
};
using PSHMENUBARINFO = SHMENUBARINFO*;

constexpr DWORD SHCMBF_EMPTYBAR = 0x0001;
constexpr DWORD SHCMBF_HIDDEN = 0x0002;
constexpr DWORD SHCMBF_HIDESIPBUTTON = 0x0004;
constexpr DWORD SHCMBF_COLORBK = 0x0008;

BOOL SHCreateMenuBar(SHMENUBARINFO* info);

// Toolbar messages the menu bar answers. wParam is the button's command.
constexpr UINT TB_ENABLEBUTTON = WM_USER + 1; // lParam: TRUE to enable
constexpr UINT TB_ISBUTTONENABLED = WM_USER + 9;
constexpr UINT TB_GETSTATE = WM_USER + 18;
constexpr UINT TB_BUTTONCOUNT = WM_USER + 24;

// Button states and styles of the menu-bar layout.
constexpr BYTE TBSTATE_ENABLED = 0x04;
constexpr BYTE TBSTYLE_BUTTON = 0x00;
constexpr BYTE TBSTYLE_SEP = 0x01;
constexpr BYTE TBSTYLE_DROPDOWN = 0x08;
constexpr BYTE TBSTYLE_AUTOSIZE = 0x10;
constexpr int I_IMAGENONE = -2;
constexpr WORD NOMENU = 0xFFFF;

// The menu-bar layout resource (RT_RCDATA), in our own record format: the pop-up menus come from
// menu `menuId` (RT_MENU); each button names its image in the bitmap, its command, state, style,
// the string resource of its caption (0 for none) and its pop-up (NOMENU for none).
struct SHMENUBARBUTTON {
    int image;
    WORD command;
    BYTE state;
    BYTE style;
    WORD captionId;
    WORD popup;
};
struct SHMENUBARTEMPLATE {
    WORD menuId;
    const SHMENUBARBUTTON* buttons;
    WORD count;
};

// Full-screen dialogs.
struct SHINITDLGINFO {
    DWORD dwMask;
    HWND hDlg;
    DWORD dwFlags;
};
using PSHINITDLGINFO = SHINITDLGINFO*;
constexpr DWORD SHIDIM_FLAGS = 0x0001;
constexpr DWORD SHIDIF_DONEBUTTON = 0x0001;
constexpr DWORD SHIDIF_SIZEDLG = 0x0002;
constexpr DWORD SHIDIF_SIZEDLGFULLSCREEN = 0x0004;
constexpr DWORD SHIDIF_SIPDOWN = 0x0008;
constexpr DWORD SHIDIF_FULLSCREENNOMENUBAR = 0x0010;

BOOL SHInitDialog(SHINITDLGINFO* info);

// Activation and settings changes: the shell keeps the input panel's state here.
struct SHACTIVATEINFO {
    DWORD cbSize;
    HWND hwndLastFocus;
    UINT fSipUp : 1;
    UINT fSipOnDeactivation : 1;
    UINT fActive : 1;
    UINT fReserved : 29;
};
using PSHACTIVATEINFO = SHACTIVATEINFO*;

BOOL SHHandleWMActivate(HWND window, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* info, DWORD flags);
BOOL SHHandleWMSettingChange(HWND window, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* info);

namespace platform {

constexpr WCHAR MenuBarClassName[] = u"menu_worker";

// The menu bar made for `owner` by SHCreateMenuBar, or null.
HWND menuBarOf(HWND owner);
// The screen rectangle of the menu bar's button that sends or opens `command`; empty when none.
RECT menuBarButtonRect(HWND menuBar, WORD command);

} // namespace platform
