// Full-screen dialogs and the activation helpers of the shell.
#include "platform/menubar/shell.h"
#include "platform/wm/presenter.h"

BOOL SHInitDialog(SHINITDLGINFO* info) {
    if (info == nullptr || info->hDlg == nullptr || !IsWindow(info->hDlg)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if ((info->dwMask & SHIDIM_FLAGS) == 0) {
        return TRUE;
    }
    DWORD flags = info->dwFlags;
    if ((flags & SHIDIF_DONEBUTTON) != 0) {
        auto exStyle = static_cast<DWORD>(GetWindowLongW(info->hDlg, GWL_EXSTYLE));
        SetWindowLongW(info->hDlg, GWL_EXSTYLE, static_cast<LONG>(exStyle | WS_EX_CAPTIONOKBTN));
    }
    if ((flags & (SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIZEDLG | SHIDIF_FULLSCREENNOMENUBAR)) != 0) {
        // The screen between the navigation bar and the menu bar; the input panel is always down.
        int top = platform::NavigationBarHeight;
        int bottom = (flags & SHIDIF_FULLSCREENNOMENUBAR) != 0
                         ? platform::ScreenHeight
                         : platform::ScreenHeight - platform::MenuBarHeight;
        SetWindowPos(info->hDlg, nullptr, 0, top, platform::ScreenWidth, bottom - top, SWP_NOZORDER);
    }
    // SHIDIF_SIPDOWN: this handheld's input panel never shows, so it is down already.
    return TRUE;
}

BOOL SHHandleWMActivate(HWND window, WPARAM wParam, LPARAM, SHACTIVATEINFO* info, DWORD) {
    if (info == nullptr) {
        return FALSE;
    }
    if (LOWORD(wParam) == WA_INACTIVE) {
        // Remember where the focus was, to give it back when the window is active again.
        HWND focus = GetFocus();
        info->hwndLastFocus = focus;
        info->fActive = 0;
    } else {
        info->fActive = 1;
        if (info->hwndLastFocus != nullptr && IsWindow(info->hwndLastFocus) &&
            (info->hwndLastFocus == window || GetParent(info->hwndLastFocus) == window)) {
            SetFocus(info->hwndLastFocus);
        }
    }
    info->fSipUp = 0;
    return TRUE;
}

BOOL SHHandleWMSettingChange(HWND window, WPARAM, LPARAM, SHACTIVATEINFO* info) {
    // The only setting the shell follows is the input panel, which never comes up here.
    if (info == nullptr || window == nullptr) {
        return FALSE;
    }
    info->fSipUp = 0;
    return TRUE;
}
