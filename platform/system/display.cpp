// The platform's version and the emulated display's orientation.
#include "platform/system/display.h"

#include "platform/system/device.h"

namespace {

constexpr DWORD MajorVersion = 5;
constexpr DWORD MinorVersion = 2;
constexpr DWORD BuildNumber = 1235;

// The DMDO values are not a running count: 3 is refused, and degrees is then left untouched.
bool toDegrees(DWORD orientation, int& degrees) {
    switch (orientation) {
    case DMDO_0:
        degrees = 0;
        return true;
    case DMDO_90:
        degrees = 90;
        return true;
    case DMDO_180:
        degrees = 180;
        return true;
    case DMDO_270:
        degrees = 270;
        return true;
    default:
        return false;
    }
}

// The double remainder brings negative angles into 0 to 359: -90 becomes 270. An angle between the
// quarter turns counts as DMDO_0.
DWORD fromDegrees(int degrees) {
    switch (((degrees % 360) + 360) % 360) {
    case 90:
        return DMDO_90;
    case 180:
        return DMDO_180;
    case 270:
        return DMDO_270;
    default:
        return DMDO_0;
    }
}

} // namespace

// The caller must set the size field first; it is checked before anything is written, and a larger
// size is accepted.
BOOL GetVersionExW(OSVERSIONINFOW* info) {
    if (info == nullptr || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOW)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    info->dwMajorVersion = MajorVersion;
    info->dwMinorVersion = MinorVersion;
    info->dwBuildNumber = BuildNumber;
    info->dwPlatformId = VER_PLATFORM_WIN32_CE;
    info->szCSDVersion[0] = 0;
    return TRUE;
}

LONG ChangeDisplaySettingsEx(LPCWSTR, DEVMODEW* mode, HWND, DWORD flags, LPVOID) {
    const platform::Device* device = platform::device();
    int current = 0;
    // The current orientation is asked for even before a change, so a missing display is reported
    // ahead of a bad mode.
    if (device == nullptr || !device->orientation(current)) {
        return DISP_CHANGE_FAILED;
    }
    if (mode == nullptr || (mode->dmFields & ~DM_DISPLAYORIENTATION) != 0) {
        return DISP_CHANGE_BADMODE; // only the orientation can be read or changed
    }
    // Here the mode is output: the orientation it came with is overwritten, not checked, and the
    // display stays as it is.
    if ((flags & CDS_TEST) != 0) {
        if ((mode->dmFields & DM_DISPLAYORIENTATION) != 0) {
            mode->dmDisplayOrientation = fromDegrees(current);
        }
        return DISP_CHANGE_SUCCESSFUL;
    }
    if ((mode->dmFields & DM_DISPLAYORIENTATION) != 0) {
        int degrees = 0;
        // Translated before the device is called, so an unknown value leaves the display
        // unchanged.
        if (!toDegrees(mode->dmDisplayOrientation, degrees)) {
            return DISP_CHANGE_BADMODE;
        }
        if (!device->setOrientation(degrees)) {
            return DISP_CHANGE_FAILED;
        }
    }
    return DISP_CHANGE_SUCCESSFUL;
}
