// Drives dialogs, controls and the menu bar the way a player does: taps on screen pixels through
// the headless presenter, one step each time the window thread runs out of messages, so that the
// steps run inside the modal loops of dialogs, message boxes and pop-ups.
#pragma once

#include "platform/controls/controls.h"
#include "platform/controls/dialog.h"
#include "platform/gdi/gdi.h"
#include "platform/headless/headless_presenter.h"
#include "platform/system/resource.h"
#include "platform/wm/keyboard.h"
#include "platform/wm/presenter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <thread>

namespace dialogtest {

using Step = std::function<void()>;

class Driver {
  public:
    Driver() {
        platform::setPresenter(&presenter_);
        presenter_.setIdleHook([this] { idle(); });
    }
    ~Driver() {
        presenter_.setIdleHook(nullptr);
        platform::setPresenter(nullptr);
    }

    // Steps to run one at a time whenever the window thread is idle.
    void script(std::initializer_list<Step> steps) {
        steps_.insert(steps_.end(), steps.begin(), steps.end());
    }
    bool finished() const { return steps_.empty(); }

    // A tap (pen down and up) on a screen pixel.
    void tap(POINT at) { presenter_.tap(at.x, at.y); }
    void tap(int x, int y) { presenter_.tap(x, y); }
    void key(UINT virtualKey, bool control = false, bool shift = false) {
        presenter_.key(virtualKey, control, shift);
    }

    // The screen as last composed, 0x00RRGGBB.
    std::uint32_t pixel(int x, int y) const { return presenter_.pixel(x, y); }
    // Saves the screen as a PNG in the build tree and returns its path.
    std::string save(const std::string& name) const {
        std::string path = std::string(QUINTAROLE_BINARY_DIR) + "/" + name + ".png";
        EXPECT_TRUE(presenter_.savePng(path)) << path;
        return path;
    }

    platform::headless::HeadlessPresenter& presenter() { return presenter_; }

  private:
    // Runs the next step; when none is left, a dialog still open is a test that lost its way:
    // Escape closes it so that the test ends and fails instead of hanging.
    void idle() {
        if (steps_.empty()) {
            if (platform::activeModalDialog() == nullptr) {
                lingering_ = 0;
                return;
            }
            // Another thread may still be on its way to the dialog: look again shortly.
            if (++lingering_ < 300) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                presenter_.wake();
                return;
            }
            ADD_FAILURE() << "a modal loop still runs after the last step";
            presenter_.key(VK_ESCAPE);
            lingering_ = 0;
            return;
        }
        lingering_ = 0;
        Step step = std::move(steps_.front());
        steps_.pop_front();
        step();
        presenter_.wake(); // what the step posted is seen before the presenter waits again
    }

    platform::headless::HeadlessPresenter presenter_;
    std::deque<Step> steps_;
    int lingering_ = 0;
};

// The centre of a window on screen.
inline POINT centreOf(HWND window) {
    RECT place{};
    GetWindowRect(window, &place);
    return {(place.left + place.right) / 2, (place.top + place.bottom) / 2};
}

// Where a player taps a check box or radio button: on its mark at the left.
inline POINT markOf(HWND button) {
    RECT place{};
    GetWindowRect(button, &place);
    return {place.left + 5, (place.top + place.bottom) / 2};
}

inline POINT control(HWND dialog, int id, bool onMark = false) {
    HWND item = GetDlgItem(dialog, id);
    EXPECT_NE(item, nullptr) << "control " << id;
    return onMark ? markOf(item) : centreOf(item);
}

// The screen rectangle of row `row` of a list box.
inline RECT listRow(HWND list, int row) {
    RECT place{};
    SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&place));
    POINT origin{0, 0};
    ClientToScreen(list, &origin);
    OffsetRect(&place, origin.x, origin.y);
    return place;
}

inline const DLGTEMPLATEW* dialogTemplate(UINT id) {
    HINSTANCE module = platform::moduleInstance();
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), RT_DIALOG);
    return found ? static_cast<const DLGTEMPLATEW*>(LoadResource(module, found)) : nullptr;
}

inline bool checked(HWND dialog, int id) {
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}
inline bool enabled(HWND dialog, int id) {
    return IsWindowEnabled(GetDlgItem(dialog, id)) != 0;
}

inline std::u16string listText(HWND list, int row) {
    WCHAR buffer[64] = {};
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(buffer));
    return buffer;
}

// Counts the pixels of a screen rectangle that are not the colour `background`.
inline int inkIn(const Driver& driver, RECT area, std::uint32_t background = 0xFFFFFF) {
    int ink = 0;
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            ink += driver.pixel(x, y) != background ? 1 : 0;
        }
    }
    return ink;
}

} // namespace dialogtest
