// The seam between our handheld and the world: a presenter shows the composed 240 x 320 screen
// somewhere and turns the world's input into events for the window manager. The desktop presenter
// (platform/sdl) uses a real window; the headless one (platform/headless) serves tests.
#pragma once

#include "platform/system/types.h"

#include <cstdint>

namespace platform {

constexpr int ScreenWidth = 240;
constexpr int ScreenHeight = 320;
constexpr int NavigationBarHeight = 26;
constexpr int MenuBarHeight = 26;

// A composed frame: ScreenWidth x ScreenHeight pixels, row by row, each 0x00RRGGBB.
struct Frame {
    const std::uint32_t* pixels;
    int width;
    int height;
};

struct InputEvent {
    enum class Kind { None, PointerDown, PointerUp, PointerMove, KeyDown, KeyUp, Character, Close };
    Kind kind = Kind::None;
    int x = 0; // screen pixels, 0..ScreenWidth-1, in portrait coordinates
    int y = 0;
    UINT virtualKey = 0; // for KeyDown and KeyUp: the platform's VK_ value
    bool control = false;
    bool shift = false;
    WCHAR character = 0; // for Character
};

enum class CursorShape { Arrow, Wait };

// Called only on the window thread, except wake(), which any thread may call.
class Presenter {
  public:
    virtual ~Presenter() = default;
    // A new frame is ready; the presenter shows it (it may copy it, the pointer dies after the call).
    virtual void present(const Frame& frame) = 0;
    // Waits up to timeoutMs (-1: for ever) for the next input event. Returns false when the wait
    // ended without one (timeout, or wake()).
    virtual bool waitInput(InputEvent& event, int timeoutMs) = 0;
    // Makes a waitInput in progress (or the next one) return at once.
    virtual void wake() = 0;
    // Plays a RIFF WAVE image without blocking, replacing any sound that plays; nullptr stops it.
    virtual void playWave(const void* data, std::size_t size) = 0;
    // A short system tone, `wave` its RIFF WAVE image, played as playWave plays; kind is the
    // MessageBeep argument (MB_OK, MB_ICONHAND, ...).
    virtual void beep(UINT kind, const void* wave, std::size_t size) = 0;
    virtual void setCursor(CursorShape shape) = 0;
    // Brings the presenter's window to the front (a second copy of the program asked for it).
    virtual void raise() = 0;
    // The icon of the program's main window, for a presenter whose window shows one.
    virtual void setIcon(HICON) {}
    // The emulated screen's orientation in degrees: 0 (portrait, normal) or 90, 180, 270.
    virtual int orientation() const = 0;
    virtual void setOrientation(int degrees) = 0;
    // Words for a screen reader (platform/system/announce.h); the text dies after the call.
    virtual void announce(LPCWSTR) {}
    // A modal dialog is open (true), or the last of them closed: while one is, its keys include
    // Tab and Shift+Tab, which a presenter in a larger world may otherwise keep for that world.
    virtual void setDialogOpen(bool) {}
};

// A picture the program shows beside the handheld's screen, outside it (the handheld never sees it):
// SidePanelWidth x ScreenHeight pixels, zoomed with the screen. Presenters with room for it show
// it while shown() and toggle it with F2; it takes taps on it and the keys it wants. The program
// sets it at start-up; every call is on the window thread.
constexpr int SidePanelWidth = 240;

class SidePanel {
  public:
    virtual ~SidePanel() = default;
    // A new frame of the screen, shown or not: the panel follows what the screen shows.
    virtual void screenChanged() = 0;
    virtual bool shown() const = 0;
    virtual void setShown(bool shown) = 0;
    // Draws it as it stands into SidePanelWidth x ScreenHeight pixels of 0x00RRGGBB.
    virtual void draw(std::uint32_t* pixels) = 0;
    // A tap in its pixels; a key press while it is shown, true when it took the key (the handheld
    // then never hears of it).
    virtual void tap(int x, int y) = 0;
    virtual bool key(UINT virtualKey) = 0;
};

void setSidePanel(SidePanel* panel);
SidePanel* sidePanel(); // null when the program set none

// The presenter in force; the window manager uses it for everything it shows and hears.
void setPresenter(Presenter* presenter);
Presenter* presenter();

} // namespace platform
