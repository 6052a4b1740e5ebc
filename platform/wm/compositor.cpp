// The compositor: the visible top-level windows in z-order, the navigation bar over them, one
// frame to the presenter whenever something changed.
#include "platform/gdi/gdi.h"
#include "platform/wm/internal.h"

#include <algorithm>
#include <cstring>

namespace platform::wm {

namespace {

constexpr COLORREF BarColour = RGB(0, 0, 128);
constexpr COLORREF BarText = RGB(255, 255, 255);
constexpr std::uint32_t DesktopColour = 0x00FFFFFF;

Surface& screen() {
    static auto* surface = new Surface();
    return *surface;
}

void blit(Surface& to, const Surface& from, int left, int top) {
    const int x0 = std::max(left, 0);
    const int x1 = std::min(left + from.width, to.width);
    if (x1 <= x0) {
        return;
    }
    for (int y = std::max(top, 0); y < std::min(top + from.height, to.height); ++y) {
        std::memcpy(&to.pixels[static_cast<std::size_t>(y) * to.width + x0],
                    &from.pixels[static_cast<std::size_t>(y - top) * from.width + (x0 - left)],
                    sizeof(std::uint32_t) * static_cast<std::size_t>(x1 - x0));
    }
}

void drawNavigationBar(Surface& target, const std::u16string& title, bool okButton) {
    const RECT bar{0, 0, ScreenWidth, NavigationBarHeight};
    HDC dc = createSurfaceDC(&target, POINT{0, 0}, &bar, 1);
    if (dc == nullptr) {
        return;
    }
    HBRUSH band = CreateSolidBrush(BarColour);
    FillRect(dc, &bar, band);
    DeleteObject(band);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, BarText);
    const RECT ok = okButtonRect();
    RECT text{6, 0, okButton ? ok.left - 2 : ScreenWidth - 4, NavigationBarHeight};
    DrawTextW(dc, title.c_str(), static_cast<int>(title.size()), &text,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (okButton) {
        RECT frame{ok.left + 3, 4, ok.right - 3, NavigationBarHeight - 4};
        HBRUSH white = CreateSolidBrush(BarText);
        FrameRect(dc, &frame, white);
        DeleteObject(white);
        DrawTextW(dc, u"ok", 2, &frame, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    releaseSurfaceDC(dc);
}

} // namespace

void composeIfNeeded() {
    Presenter* p = presenter();
    if (p == nullptr) {
        return;
    }
    Surface& frame = screen();
    std::u16string title;
    bool okButton = false;
    {
        std::lock_guard lock(state().mutex);
        State& s = state();
        if (!s.composeNeeded) {
            return;
        }
        s.composeNeeded = false;
        if (frame.width != ScreenWidth || frame.height != ScreenHeight) {
            frame.resize(ScreenWidth, ScreenHeight, DesktopColour);
        } else {
            std::fill(frame.pixels.begin(), frame.pixels.end(), DesktopColour);
        }
        for (auto it = s.topLevels.rbegin(); it != s.topLevels.rend(); ++it) {
            Window* w = find(*it);
            if (w != nullptr && (w->style & WS_VISIBLE) != 0 && w->surface) {
                blit(frame, *w->surface, w->rect.left, w->rect.top);
            }
        }
        drawStylus(frame);
        if (Window* active = find(s.active)) {
            title = active->text;
            okButton = (active->exStyle & WS_EX_CAPTIONOKBTN) != 0;
        }
    }
    drawNavigationBar(frame, title, okButton);
    p->present(Frame{frame.pixels.data(), frame.width, frame.height});
}

} // namespace platform::wm
