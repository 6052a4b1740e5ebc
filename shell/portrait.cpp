#include "shell/portrait.h"

#include "platform/wm/window.h"

bool isRotatingVersion(const OSVERSIONINFOW& version) {
    const DWORD major = version.dwMajorVersion;
    const DWORD minor = version.dwMinorVersion;
    return version.dwPlatformId == VER_PLATFORM_WIN32_CE && (major > 4 || (major == 4 && minor >= 21));
}

bool supportsDisplayRotation() {
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    if (!GetVersionExW(&version)) {
        return false;
    }
    return isRotatingVersion(version);
}

LRESULT askForPortrait(HWND window) {
    DEVMODEW current = {};
    current.dmSize = sizeof(DEVMODEW);
    current.dmFields = DM_DISPLAYORIENTATION;
    // A platform that reports no position gives no reason to ask, and a question asked on a guess
    // would close the program for a player who only meant "leave it as it is".
    if (ChangeDisplaySettingsEx(nullptr, &current, nullptr, CDS_TEST, nullptr) != DISP_CHANGE_SUCCESSFUL) {
        return 0;
    }
    if (current.dmDisplayOrientation == DMDO_0) {
        return 0;
    }
    if (MessageBoxW(window, u"This is a Portrait Game.\nSwitch to Portrait display?", u"Quintarole",
                    MB_YESNO | MB_ICONQUESTION) == IDYES) {
        DEVMODEW upright = {};
        upright.dmSize = sizeof(DEVMODEW);
        upright.dmFields = DM_DISPLAYORIENTATION;
        upright.dmDisplayOrientation = DMDO_0;
        ChangeDisplaySettingsEx(nullptr, &upright, nullptr, 0, nullptr);
    } else {
        SendMessageW(window, WM_CLOSE, 0, 0);
    }
    return 0;
}
