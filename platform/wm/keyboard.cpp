/*
 * Routes a key that a window leaves unhandled, first to a mark that moves over the window's
 * registered points, then to an installed hook. setKeyboardTargets loads the points and picks the
 * starting one; defaultKey then shows the mark, steps it, or turns the key into a pointer press
 * and release. drawStylus paints the mark and keyboardStylusAt reports it, both relying on
 * shownAt. The stylus record and both hooks are guarded by state().mutex, which is let go before a
 * hook or the input delivery runs.
 */
#include "platform/wm/keyboard.h"

#include "platform/wm/internal.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <vector>

namespace platform::wm {

namespace {

// `at` indexes `points` and is -1 exactly when there are none. setKeyboardTargets replaces window,
// points and index together under one lock, so the index cannot refer to an older list.
struct Stylus {
    HWND window = nullptr;
    std::vector<POINT> points; // client pixels
    int at = -1;
    bool shown = false;
    bool tapping = false; // its own taps do not hide it
};

// Guarded by state().mutex.
Stylus stylus;
WindowKeyHook windowKeyHook = nullptr;
KeyboardStylusHook stylusHook = nullptr;

// The target nearest the middle of them all: where the stylus first stands.
int middleTarget(const std::vector<POINT>& points) {
    LONG left = std::numeric_limits<LONG>::max(), top = left, right = std::numeric_limits<LONG>::min(),
         bottom = right;
    for (const POINT& p : points) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    // The middle of the bounding box, not the average, so a cluster does not pull it. With x at 0,
    // 10 and 100 on one row the middle is 50, and the point at 10 wins, being 40 away against 50
    // for the others.
    const POINT middle{(left + right) / 2, (top + bottom) / 2};
    int best = 0;
    long bestDistance = std::numeric_limits<long>::max();
    for (std::size_t i = 0; i < points.size(); ++i) {
        const long dx = points[i].x - middle.x;
        const long dy = points[i].y - middle.y;
        if (dx * dx + dy * dy < bestDistance) {
            bestDistance = dx * dx + dy * dy;
            best = static_cast<int>(i);
        }
    }
    return best;
}

bool isStylusKey(WPARAM key) {
    return key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN || key == VK_RETURN ||
           key == VK_SPACE;
}

// The stylus's point on the screen, when it shows on its window and nothing covers it. Lock held.
bool shownAt(POINT& screen) {
    Window* w = find(stylus.window);
    // Losing the activation only suspends the mark: `shown` stays set, so it is back when the
    // window is active again.
    if (!stylus.shown || w == nullptr || stylus.at < 0 || state().active != stylus.window ||
        !reallyVisible(w)) {
        return false;
    }
    const POINT origin = screenOrigin(w);
    const POINT p = stylus.points[static_cast<std::size_t>(stylus.at)];
    screen = {origin.x + p.x, origin.y + p.y};
    const HWND under = windowAt(screen);
    // Compared by top-level window, so a child control under the point still counts as the
    // stylus's window, while another top-level window lying over it does not.
    return under != nullptr && topLevelOf(find(under))->handle == stylus.window;
}

} // namespace

bool defaultKey(HWND window, WPARAM key) {
    // Read before the lock below is taken, because GetKeyState locks the same non-recursive mutex.
    const bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    POINT tapAt{};
    bool tap = false;
    bool taken = false;
    bool stood = false; // the stylus showed or moved: where it stands is said
    int at = -1;
    KeyboardStylusHook say = nullptr;
    {
        std::lock_guard lock(state().mutex);
        // With Control held, or for a window other than the stylus's, the key passes by the stylus
        // and goes on to the hook.
        if (!control && isStylusKey(key) && window == stylus.window && !stylus.points.empty()) {
            if (!stylus.shown) {
                stylus.shown = true; // the first key shows where it stands
                stood = true;
            } else if (key == VK_RETURN || key == VK_SPACE) {
                // If the point is covered, `tap` stays false but the key still counts as taken, so
                // it does nothing instead of reaching the hook.
                tap = shownAt(tapAt);
            } else {
                stylus.at = keyboardStylusStep(stylus.points.data(), static_cast<int>(stylus.points.size()),
                                               stylus.at, static_cast<UINT>(key));
                // Set even when no point lies ahead and the index stays the same, so the hook then
                // hears the present target again.
                stood = true;
            }
            state().composeNeeded = true;
            taken = true;
            at = stylus.at;
            say = stylusHook;
        }
    }
    if (taken && !tap) {
        if (stood && say != nullptr) {
            say(window, at);
        }
        return true;
    }
    if (tap) {
        // The pen's own road, so that the tap reaches whatever a pen there would reach.
        {
            std::lock_guard lock(state().mutex);
            // Held over both the press and the release, so that penUsed ignores them. It has its
            // own short lock because deliverInput must be called without one.
            stylus.tapping = true;
        }
        deliverInput(InputEvent{.kind = InputEvent::Kind::PointerDown, .x = tapAt.x, .y = tapAt.y});
        deliverInput(InputEvent{.kind = InputEvent::Kind::PointerUp, .x = tapAt.x, .y = tapAt.y});
        std::lock_guard lock(state().mutex);
        stylus.tapping = false;
        return true;
    }
    WindowKeyHook hook;
    {
        std::lock_guard lock(state().mutex);
        // Copied under the lock and called after it, so the hook may itself call functions that
        // take the lock.
        hook = windowKeyHook;
    }
    return hook != nullptr && hook(window, static_cast<UINT>(key), control);
}

// Needs the lock held. The index is kept, so the next stylus key shows the mark where it last
// stood.
void penUsed() {
    if (stylus.shown && !stylus.tapping) {
        stylus.shown = false;
        state().composeNeeded = true;
    }
}

void drawStylus(Surface& frame) {
    POINT at{};
    if (!shownAt(at)) {
        return;
    }
    // A COLORREF has red in its low byte, while a frame pixel has it in bits 16 to 23, so the
    // channels are put together anew.
    const std::uint32_t colour = (GetRValue(KeyboardStylusColour) << 16) |
                                 (GetGValue(KeyboardStylusColour) << 8) | GetBValue(KeyboardStylusColour);
    // Right and bottom are exclusive. The clamping cuts off a mark near the screen's edge instead
    // of writing outside the pixels.
    auto fill = [&](LONG left, LONG top, LONG right, LONG bottom) {
        for (LONG y = std::max<LONG>(top, 0); y < std::min<LONG>(bottom, frame.height); ++y) {
            for (LONG x = std::max<LONG>(left, 0); x < std::min<LONG>(right, frame.width); ++x) {
                frame.pixels[static_cast<std::size_t>(y) * frame.width + x] = colour;
            }
        }
    };
    constexpr LONG R = KeyboardStylusReach;
    constexpr LONG Arm = 6;
    constexpr LONG Thick = 2;
    for (LONG sx : {-1, 1}) {
        for (LONG sy : {-1, 1}) {
            const LONG cx = at.x + sx * R;
            const LONG cy = at.y + sy * R;
            // Each corner's two arms point back along the square's sides.
            const LONG x0 = sx < 0 ? cx : cx - Arm + 1;
            const LONG y0 = sy < 0 ? cy : cy - Arm + 1;
            // For a point at (100,100) the corners lie at 87 and 113. The left arms cover x 87 to
            // 92 and the right ones 108 to 113, on rows 87 and 88 above and 112 and 113 below; the
            // + 1 keeps the corner pixel within the far arms.
            fill(x0, sy < 0 ? cy : cy - Thick + 1, x0 + Arm, (sy < 0 ? cy : cy - Thick + 1) + Thick);
            fill(sx < 0 ? cx : cx - Thick + 1, y0, (sx < 0 ? cx : cx - Thick + 1) + Thick, y0 + Arm);
        }
    }
}

} // namespace platform::wm

// Only Shift and Control are tracked; another key gives 0. A held key gives a negative value,
// since the high bit of a SHORT is its sign.
SHORT GetKeyState(int key) {
    using platform::wm::state;
    std::lock_guard lock(state().mutex);
    const bool held = (key == static_cast<int>(VK_SHIFT) && state().shift) ||
                      (key == static_cast<int>(VK_CONTROL) && state().control);
    return static_cast<SHORT>(held ? 0x8000 : 0);
}

namespace platform {

// Within 45 degrees of the arrow where there is a point, else anywhere ahead; sideways distance
// counts twice, so that the stylus keeps to its line.
int keyboardStylusStep(const POINT* points, int count, int from, UINT key) {
    // The arrow as a unit vector, y growing downwards. Another key gives (0,0), which puts no
    // point ahead, so `from` comes back.
    const int ax = key == VK_RIGHT ? 1 : (key == VK_LEFT ? -1 : 0);
    const int ay = key == VK_DOWN ? 1 : (key == VK_UP ? -1 : 0);
    if (from < 0 || from >= count) {
        return from;
    }
    const POINT origin = points[from];
    int best = from;
    long bestCost = std::numeric_limits<long>::max();
    bool bestInCone = false;
    for (int i = 0; i < count; ++i) {
        const long dx = points[i].x - origin.x;
        const long dy = points[i].y - origin.y;
        const long ahead = dx * ax + dy * ay;
        const long aside = std::labs(dx * ay - dy * ax);
        // Leaves out the starting point itself, its duplicates, and whatever is level with it or
        // behind.
        if (ahead <= 0) {
            continue;
        }
        const bool inCone = aside <= ahead;
        const long cost = ahead + 2 * aside;
        // A point in the cone beats one outside at whatever cost: going right from (0,0), (50,40)
        // at cost 130 wins over (10,12) at cost 34. Within the cone (45,0) at 45 beats the nearer
        // (30,10) at 50. A tie keeps the earlier point.
        if ((inCone && !bestInCone) || (inCone == bestInCone && cost < bestCost)) {
            best = i;
            bestCost = cost;
            bestInCone = inCone;
        }
    }
    return best;
}

void setKeyboardTargets(HWND window, const POINT* points, int count) {
    std::lock_guard lock(wm::state().mutex);
    wm::Stylus& s = wm::stylus;
    s.window = count > 0 ? window : nullptr;
    // The points are copied, so the caller's array need not outlive the call; a negative count is
    // treated as 0.
    s.points.assign(points, points + std::max(count, 0));
    s.at = s.points.empty() ? -1 : wm::middleTarget(s.points);
    s.shown = false;
    wm::state().composeNeeded = true;
}

bool keyboardStylusAt(POINT& screen) {
    std::lock_guard lock(wm::state().mutex);
    return wm::shownAt(screen);
}

void setKeyboardStylusHook(KeyboardStylusHook hook) {
    std::lock_guard lock(wm::state().mutex);
    wm::stylusHook = hook;
}

void setWindowKeyHook(WindowKeyHook hook) {
    std::lock_guard lock(wm::state().mutex);
    wm::windowKeyHook = hook;
}

} // namespace platform
