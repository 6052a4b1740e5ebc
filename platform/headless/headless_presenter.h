// The presenter for tests and headless runs: no screen, the last frame readable and savable,
// input injected by the caller, sounds, cursors, raises and words for a screen reader recorded.
#pragma once

#include "platform/wm/presenter.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace platform::headless {

struct PlayedSound {
    enum class Kind { Wave, Stop, Beep };
    Kind kind = Kind::Wave;
    std::vector<unsigned char> bytes; // a wave's image
    UINT beepKind = 0;                // a beep's MessageBeep argument
};

struct CursorChange {
    CursorShape shape;
    DWORD tick; // GetTickCount when it changed
};

// Every member may be called from any thread.
class HeadlessPresenter : public Presenter {
  public:
    explicit HeadlessPresenter(int orientationDegrees = 0);

    void present(const Frame& frame) override;
    bool waitInput(InputEvent& event, int timeoutMs) override;
    void wake() override;
    void playWave(const void* data, std::size_t size) override;
    void beep(UINT kind, const void* wave, std::size_t size) override;
    void setCursor(CursorShape shape) override;
    void raise() override;
    int orientation() const override;
    void setOrientation(int degrees) override;
    void announce(LPCWSTR text) override;

    // The last presented frame; white before the first.
    int frameCount() const;
    std::uint32_t pixel(int x, int y) const; // 0xRRGGBB; 0 outside the screen
    std::vector<std::uint32_t> frame() const;
    bool savePng(const std::string& path) const;
    bool saveBmp(const std::string& path) const;

    // Input, taken by the window manager in the order given. Screen pixels.
    void tap(int x, int y); // a pointer down and up at one place
    void pointerDown(int x, int y);
    void pointerMove(int x, int y);
    void pointerUp(int x, int y);
    void key(UINT virtualKey, bool control = false, bool shift = false); // down and up
    void character(WCHAR character);
    void close();
    void inject(const InputEvent& event);
    std::size_t pendingInput() const;

    std::vector<PlayedSound> sounds() const;
    std::vector<CursorChange> cursorChanges() const;
    CursorShape cursor() const;
    int raiseCount() const;
    std::vector<std::u16string> announcements() const;

    // Called on the window thread each time the window manager is about to block waiting for
    // input (a modal dialog's loop included), so that a test can look at the screen and inject
    // more input. Not called again while it runs.
    void setIdleHook(std::function<void()> hook);

  private:
    mutable std::mutex mutex_;
    std::condition_variable inputArrived_;
    std::deque<InputEvent> input_;
    bool woken_ = false;
    bool inIdleHook_ = false;
    std::function<void()> idleHook_;
    std::vector<std::uint32_t> frame_;
    int frameCount_ = 0;
    std::vector<PlayedSound> sounds_;
    std::vector<CursorChange> cursors_;
    CursorShape cursor_ = CursorShape::Arrow;
    int raises_ = 0;
    std::vector<std::u16string> announcements_;
    int orientation_ = 0;
};

// Image files of a frame (0xRRGGBB pixels, row by row).
std::vector<unsigned char> encodePng(const std::uint32_t* pixels, int width, int height);
std::vector<unsigned char> encodeBmp(const std::uint32_t* pixels, int width, int height);

} // namespace platform::headless
