// The browser presenter: the program runs on a worker thread of the page, the page's own thread
// draws the frame on a canvas and hands input over. The two share memory and never share a lock
// the page could wait on: the frame is handed over under a try-lock, input through a ring.
#pragma once

#include "platform/wm/presenter.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace platform::web {

// The last frame, where the page reads it. The page takes `lock` with a compare-and-swap and
// skips a drawing when the program holds it; `serial` counts the frames.
struct SharedFrame {
    std::atomic<std::int32_t> lock{0};
    std::atomic<std::uint32_t> serial{0};
    std::uint32_t pixels[ScreenWidth * ScreenHeight] = {};
};
static_assert(sizeof(std::atomic<std::int32_t>) == 4 && alignof(SharedFrame) == 4);

class WebPresenter final : public Presenter {
  public:
    WebPresenter();
    ~WebPresenter() override;

    void present(const Frame& frame) override;
    bool waitInput(InputEvent& event, int timeoutMs) override;
    void wake() override;
    void playWave(const void* data, std::size_t size) override;
    void beep(UINT kind, const void* wave, std::size_t size) override;
    void setCursor(CursorShape shape) override;
    void raise() override;
    int orientation() const override { return orientation_.load(); }
    void setOrientation(int degrees) override;
    void announce(LPCWSTR text) override;
    void setDialogOpen(bool open) override;

    // From the page's thread: queues an event without ever waiting. False when the queue is full.
    bool push(const InputEvent& event);

    // Work of the program's that the page hands over besides input (the analysis panel's): `poll`
    // runs on the program's thread whenever waitInput looks for input, and nudge(), from any
    // thread, makes it look.
    void setPoll(void (*poll)()) { poll_ = poll; }

  private:
    void signal();
    friend void nudge();
    void (*poll_)() = nullptr;

    static constexpr std::uint32_t RingSize = 256;
    std::array<InputEvent, RingSize> ring_{};
    std::atomic<std::uint32_t> head_{0};   // taken by the program
    std::atomic<std::uint32_t> tail_{0};   // written by the page
    std::atomic<std::uint32_t> signal_{0}; // the futex word: bumped on every push and wake
    std::atomic<bool> woken_{false};
    std::atomic<int> orientation_{0};

    // Hands a WAVE image to the page; `beepKind` says which MessageBeep it stands for, or is
    // NoBeep for the program's own sounds.
    static constexpr std::int64_t NoBeep = -1;
    void sendWave(const void* data, std::size_t size, std::int64_t beepKind);
    // The sounds handed to the page, kept until it says it has copied them out.
    struct Sound {
        std::uint32_t serial;
        std::vector<std::uint8_t> bytes;
    };
    std::mutex soundsMutex_; // the program's threads only
    std::deque<Sound> sounds_;
    std::uint32_t soundSerial_ = 0;
    alignas(4) std::atomic<std::uint32_t> soundsTaken_{0}; // written by the page
};

// From the page's thread: the presenter's poll runs soon on the program's thread.
void nudge();

} // namespace platform::web
