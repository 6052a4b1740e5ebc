#include "platform/browser/web_presenter.h"

#include "platform/browser/web_store.h"

#include <emscripten/em_asm.h>
#include <emscripten/emscripten.h>
#include <emscripten/threading.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace platform::web {

namespace {

SharedFrame& sharedFrame() {
    static SharedFrame frame;
    return frame;
}

// The presenter the page's input goes to. The page's thread counts itself in `inputCalls` before
// it looks and out when it is done with it, and the presenter's end waits until no call that
// may have seen it is left: the page's thread never waits, and never uses a presenter that is gone.
// Both sides keep the sequentially consistent order: either a call sees null, or the end sees it
// counted.
std::atomic<WebPresenter*> current{nullptr};
std::atomic<int> inputCalls{0};

} // namespace

WebPresenter::WebPresenter() {
    current.store(this);
}

WebPresenter::~WebPresenter() {
    current.store(nullptr);
    while (inputCalls.load() != 0) {
        std::this_thread::yield();
    }
}

void WebPresenter::present(const Frame& frame) {
    if (frame.pixels == nullptr || frame.width != ScreenWidth || frame.height != ScreenHeight) {
        return;
    }
    SharedFrame& shared = sharedFrame();
    // The page holds the lock only while it copies one frame out.
    std::int32_t free = 0;
    while (!shared.lock.compare_exchange_weak(free, 1, std::memory_order_acquire)) {
        free = 0;
        std::this_thread::yield();
    }
    std::memcpy(shared.pixels, frame.pixels, sizeof shared.pixels);
    shared.serial.fetch_add(1, std::memory_order_relaxed);
    shared.lock.store(0, std::memory_order_release);
    // The page draws it while the writes of the start go to IndexedDB.
    releaseStoreCopies();
}

bool WebPresenter::push(const InputEvent& event) {
    const std::uint32_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_acquire) >= RingSize) {
        return false;
    }
    ring_[tail % RingSize] = event;
    tail_.store(tail + 1, std::memory_order_release);
    signal();
    return true;
}

void WebPresenter::signal() {
    signal_.fetch_add(1, std::memory_order_release);
    emscripten_futex_wake(&signal_, INT_MAX);
}

bool WebPresenter::waitInput(InputEvent& event, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        const std::uint32_t seen = signal_.load(std::memory_order_acquire);
        if (poll_ != nullptr) {
            poll_();
        }
        const std::uint32_t head = head_.load(std::memory_order_relaxed);
        if (head != tail_.load(std::memory_order_acquire)) {
            event = ring_[head % RingSize];
            head_.store(head + 1, std::memory_order_release);
            return true;
        }
        if (woken_.exchange(false)) {
            return false;
        }
        double waitMs = INFINITY;
        if (timeoutMs >= 0) {
            waitMs = std::chrono::duration<double, std::milli>(deadline - Clock::now()).count();
            if (waitMs <= 0) {
                return false;
            }
        }
        // Returns at once when a push or wake came after `seen` was read.
        emscripten_futex_wait(&signal_, seen, waitMs);
    }
}

void nudge() {
    inputCalls.fetch_add(1);
    if (WebPresenter* presenter = current.load()) {
        presenter->signal();
    }
    inputCalls.fetch_sub(1);
}

void WebPresenter::wake() {
    woken_.store(true);
    signal();
}

void WebPresenter::playWave(const void* data, std::size_t size) {
    if (data == nullptr) {
        MAIN_THREAD_ASYNC_EM_ASM({ Module.quintarole.stopSound(); });
        return;
    }
    sendWave(data, size, NoBeep);
}

void WebPresenter::beep(UINT kind, const void* wave, std::size_t size) {
    sendWave(wave, size, kind);
}

void WebPresenter::sendWave(const void* data, std::size_t size, std::int64_t beepKind) {
    // The caller's image may be gone before the page plays it: the page gets a copy of ours,
    // which stays until the page has said it took it.
    std::lock_guard lock(soundsMutex_);
    const std::uint32_t taken = soundsTaken_.load(std::memory_order_acquire);
    while (!sounds_.empty() && static_cast<std::int32_t>(taken - sounds_.front().serial) >= 0) {
        sounds_.pop_front();
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    sounds_.push_back(Sound{++soundSerial_, std::vector<std::uint8_t>(bytes, bytes + size)});
    const Sound& sound = sounds_.back();
    MAIN_THREAD_ASYNC_EM_ASM({ Module.quintarole.playWave($0, $1, $2, $3, $4); }, sound.bytes.data(),
                             sound.bytes.size(), sound.serial, &soundsTaken_, static_cast<double>(beepKind));
}

void WebPresenter::setCursor(CursorShape shape) {
    MAIN_THREAD_ASYNC_EM_ASM({ Module.quintarole.cursor($0); }, shape == CursorShape::Wait ? 1 : 0);
}

void WebPresenter::raise() {
    MAIN_THREAD_ASYNC_EM_ASM({ Module.quintarole.raise(); });
}

void WebPresenter::announce(LPCWSTR text) {
    // The page's thread copies the words out before the call returns: they die after it.
    MAIN_THREAD_EM_ASM(
        {
            const start = $0 >> 1;
            Module.quintarole.announce(String.fromCharCode.apply(null, HEAPU16.subarray(start, start + $1)));
        },
        text, std::char_traits<char16_t>::length(text));
}

void WebPresenter::setDialogOpen(bool open) {
    MAIN_THREAD_ASYNC_EM_ASM({ Module.quintarole.dialogOpen(Boolean($0)); }, open ? 1 : 0);
}

void WebPresenter::setOrientation(int degrees) {
    degrees = ((degrees % 360) + 360) % 360;
    if (degrees % 90 != 0) {
        return;
    }
    orientation_.store(degrees);
    MAIN_THREAD_ASYNC_EM_ASM({ Module.quintarole.orientation($0); }, degrees);
}

} // namespace platform::web

// What the page calls, on its own thread.
extern "C" {

EMSCRIPTEN_KEEPALIVE platform::web::SharedFrame* quintarole_web_frame() {
    return &platform::web::sharedFrame();
}

// kind is an InputEvent::Kind; flags bit 0 Control, bit 1 Shift. 0 when the event was dropped.
EMSCRIPTEN_KEEPALIVE int quintarole_web_input(int kind, int x, int y, int virtualKey, int flags,
                                              int character) {
    platform::InputEvent event;
    event.kind = static_cast<platform::InputEvent::Kind>(kind);
    event.x = std::clamp(x, 0, platform::ScreenWidth - 1);
    event.y = std::clamp(y, 0, platform::ScreenHeight - 1);
    event.virtualKey = static_cast<UINT>(virtualKey);
    event.control = (flags & 1) != 0;
    event.shift = (flags & 2) != 0;
    event.character = static_cast<WCHAR>(character);
    platform::web::inputCalls.fetch_add(1);
    platform::web::WebPresenter* presenter = platform::web::current.load();
    const int taken = presenter != nullptr && presenter->push(event) ? 1 : 0;
    platform::web::inputCalls.fetch_sub(1);
    return taken;
}

} // extern "C"
