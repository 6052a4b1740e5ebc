// The z-order and the places of windows: bringing a window to the top with what it owns,
// SetWindowPos and MoveWindow.
#include "platform/wm/internal.h"

#include <algorithm>
#include <cstring>

namespace platform::wm {

namespace {

// Topmost windows stay above all others; each kind keeps its own order.
void keepTopmostFirst(std::vector<HWND>& order) {
    std::stable_partition(order.begin(), order.end(), [](HWND h) {
        Window* w = find(h);
        return w != nullptr && (w->exStyle & WS_EX_TOPMOST) != 0;
    });
}

void resizeSurface(Surface& surface, int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (surface.width == width && surface.height == height) {
        return;
    }
    Surface resized;
    resized.resize(width, height);
    for (int y = 0; y < std::min(height, surface.height); ++y) {
        std::memcpy(&resized.pixels[static_cast<std::size_t>(y) * width],
                    &surface.pixels[static_cast<std::size_t>(y) * surface.width],
                    sizeof(std::uint32_t) * static_cast<std::size_t>(std::min(width, surface.width)));
    }
    surface = std::move(resized);
}

} // namespace

// Owned windows ride above their owner; topmost windows above all others.
void bringToTopLocked(HWND top) {
    auto& z = state().topLevels;
    std::vector<HWND> raised{top};
    for (std::size_t i = 0; i < raised.size(); ++i) {
        for (HWND candidate : z) {
            Window* w = find(candidate);
            if (w != nullptr && w->owner == raised[i] &&
                std::find(raised.begin(), raised.end(), candidate) == raised.end()) {
                raised.push_back(candidate);
            }
        }
    }
    std::vector<HWND> order;
    for (HWND h : z) { // owned windows keep their order among themselves
        if (h != top && std::find(raised.begin(), raised.end(), h) != raised.end()) {
            order.push_back(h);
        }
    }
    order.push_back(top);
    for (HWND h : z) {
        if (std::find(raised.begin(), raised.end(), h) == raised.end()) {
            order.push_back(h);
        }
    }
    keepTopmostFirst(order);
    z = std::move(order);
    state().composeNeeded = true;
}

} // namespace platform::wm

using namespace platform::wm;

namespace {

// Moves and sizes a window (what SWP_NOMOVE and SWP_NOSIZE leave alone stays), with the painting
// that follows; tells whether it moved and whether its size changed.
void placeLocked(Window* w, int x, int y, int cx, int cy, UINT flags, bool repaint, bool& moved,
                 bool& sized) {
    RECT next = w->rect;
    if ((flags & SWP_NOMOVE) == 0) {
        OffsetRect(&next, x - next.left, y - next.top);
    }
    if ((flags & SWP_NOSIZE) == 0) {
        next.right = next.left + std::max(cx, 0);
        next.bottom = next.top + std::max(cy, 0);
    }
    moved = next.left != w->rect.left || next.top != w->rect.top;
    sized = (next.right - next.left) != (w->rect.right - w->rect.left) ||
            (next.bottom - next.top) != (w->rect.bottom - w->rect.top);
    if (!moved && !sized) {
        return;
    }
    if ((w->style & WS_VISIBLE) != 0) {
        exposeParent(w);
    }
    w->rect = next;
    if (w->surface) {
        resizeSurface(*w->surface, next.right - next.left, next.bottom - next.top);
    }
    if (repaint && (w->style & WS_VISIBLE) != 0) {
        invalidateTree(w);
    } else {
        // Not repainted: what was drawn stays where it lands.
        w->update = intersect(w->update, clientRect(w));
        w->erase = w->erase && !w->update.empty();
    }
    state().composeNeeded = true;
}

// Puts a window after `insertAfter` among the top-level windows or among its siblings: at the top
// for none, at the bottom for HWND_BOTTOM; HWND_TOPMOST and HWND_NOTOPMOST set or clear topmost.
void restackLocked(Window* w, HWND insertAfter) {
    const HWND window = w->handle;
    if (w->parent == nullptr) {
        auto& z = state().topLevels;
        if (insertAfter == HWND_TOPMOST) {
            w->exStyle |= WS_EX_TOPMOST;
        } else if (insertAfter == HWND_NOTOPMOST) {
            w->exStyle &= ~WS_EX_TOPMOST;
        }
        std::erase(z, window);
        if (insertAfter == HWND_BOTTOM) {
            z.push_back(window);
        } else if (Window* after = find(insertAfter); after != nullptr && after->parent == nullptr) {
            z.insert(std::find(z.begin(), z.end(), insertAfter) + 1, window);
        } else {
            z.insert(z.begin(), window);
        }
        keepTopmostFirst(z);
    } else if (Window* parent = find(w->parent)) {
        auto& siblings = parent->children;
        std::erase(siblings, window);
        if (insertAfter == HWND_BOTTOM) {
            siblings.push_back(window);
        } else if (auto it = std::find(siblings.begin(), siblings.end(), insertAfter); it != siblings.end()) {
            siblings.insert(it + 1, window);
        } else {
            siblings.insert(siblings.begin(), window);
        }
        invalidateTree(w);
    }
    state().composeNeeded = true;
}

BOOL positionWindow(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags, bool repaint) {
    bool moved = false;
    bool sized = false;
    RECT now{};
    {
        std::lock_guard lock(state().mutex);
        Window* w = find(window);
        if (w == nullptr || w->destroying) {
            return FALSE;
        }
        placeLocked(w, x, y, cx, cy, flags, repaint, moved, sized);
        if ((flags & SWP_NOZORDER) == 0) {
            restackLocked(w, insertAfter);
        }
        now = w->rect;
    }
    if (moved) {
        callProcedure(window, WM_MOVE, 0,
                      MAKELPARAM(static_cast<WORD>(now.left), static_cast<WORD>(now.top)));
    }
    if (sized) {
        callProcedure(
            window, WM_SIZE, SIZE_RESTORED,
            MAKELPARAM(static_cast<WORD>(now.right - now.left), static_cast<WORD>(now.bottom - now.top)));
    }
    if ((flags & SWP_SHOWWINDOW) != 0) {
        ShowWindow(window, (flags & SWP_NOACTIVATE) != 0 ? SW_SHOWNA : SW_SHOW);
    } else if ((flags & SWP_HIDEWINDOW) != 0) {
        ShowWindow(window, SW_HIDE);
    }
    return TRUE;
}

} // namespace

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    return positionWindow(window, insertAfter, x, y, cx, cy, flags, (flags & SWP_NOREDRAW) == 0);
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
    return positionWindow(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE,
                          repaint != FALSE);
}
