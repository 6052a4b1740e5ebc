// The question about the display's position, for platforms that can turn it.
#pragma once

#include "platform/system/display.h"
#include "platform/system/types.h"

// Whether an operating system of this version can turn its display (above 4.20).
bool isRotatingVersion(const OSVERSIONINFOW& version);
bool supportsDisplayRotation();
// The answer to the window's message 1424: asks to turn a display that is not upright, and closes
// the window when the player declines.
LRESULT askForPortrait(HWND window);
