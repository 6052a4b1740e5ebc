// Pixels that windows draw into, and the seam between the graphics layer and the window manager
// above it, which draws its windows through these contexts.
#pragma once

#include "platform/system/types.h"

#include <cstdint>
#include <vector>

namespace platform {

// Pixels are 0x00RRGGBB, row by row.
struct Surface {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    void resize(int w, int h, std::uint32_t fill = 0x00FFFFFF) {
        width = w;
        height = h;
        pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill);
    }
};

// A device context onto a surface, made by the graphics layer for the window manager (GetDC,
// BeginPaint) and for the compositor. DC coordinate (0,0) lies at `origin` on the surface; every
// pixel drawn is clipped to the union of the `clipCount` rectangles of `clip` (surface coordinates)
// and to the surface (a null `clip`: the whole surface; a clip of no rectangles: nothing). The
// context starts with the default objects: white brush, black one-pixel pen, the system font,
// black text on a white opaque background.
HDC createSurfaceDC(Surface* surface, POINT origin, const RECT* clip, int clipCount);
// Releases a context made by createSurfaceDC; objects selected into it are not deleted.
void releaseSurfaceDC(HDC dc);

} // namespace platform
