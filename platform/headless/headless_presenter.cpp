/*
 * Stands in for a display: it keeps the last frame, hands out injected input in order and records
 * sounds, cursor changes, raises and announcements for later queries. One mutex guards all of this
 * state, and the queries return copies, so a caller can look at a result while other threads go
 * on. Input goes through inject() into a queue that waitInput() empties; wake() ends a wait
 * without input. Before it would block, waitInput() runs the idle hook with the mutex released, so
 * the hook may call back into the presenter.
 */
#include "platform/headless/headless_presenter.h"

#include "platform/system/thread.h"

#include <algorithm>
#include <chrono>
#include <fstream>

namespace platform::headless {

// The frame has its full size from the start, so pixel() and the image savers work before anything
// is presented.
HeadlessPresenter::HeadlessPresenter(int orientationDegrees)
    : frame_(static_cast<std::size_t>(ScreenWidth) * ScreenHeight, 0x00FFFFFF),
      orientation_(orientationDegrees) {}

// A frame without pixels or of another size is ignored: the old picture stays and the count does
// not move.
void HeadlessPresenter::present(const Frame& frame) {
    std::lock_guard lock(mutex_);
    if (frame.pixels == nullptr || frame.width != ScreenWidth || frame.height != ScreenHeight) {
        return;
    }
    frame_.assign(frame.pixels, frame.pixels + static_cast<std::size_t>(frame.width) * frame.height);
    ++frameCount_;
}

// Returns true with an event, or false after a wake or a timeout. Queued input goes before a wake,
// which then stays set for a later call. A negative timeout waits without limit.
bool HeadlessPresenter::waitInput(InputEvent& event, int timeoutMs) {
    std::unique_lock lock(mutex_);
    // Needs the lock held and a queue that is not empty.
    auto take = [&] {
        event = input_.front();
        input_.pop_front();
        return true;
    };
    if (!input_.empty()) {
        return take();
    }
    // Several wakes before this point merge into a single false return.
    if (woken_) {
        woken_ = false;
        return false;
    }
    // A mere poll does not count as idle, so the hook is not run.
    if (timeoutMs == 0) {
        return false;
    }
    // The hook is copied and called unlocked, since it may inject input or replace itself, and the
    // mutex cannot be locked twice by one thread. The flag keeps a waitInput() made from inside
    // the hook from starting it again.
    if (idleHook_ && !inIdleHook_) {
        auto hook = idleHook_;
        inIdleHook_ = true;
        lock.unlock();
        hook();
        lock.lock();
        inIdleHook_ = false;
        if (!input_.empty()) {
            return take();
        }
    }
    // Testing the state, not the notification, covers spurious wake-ups and a wake() made while
    // the hook ran.
    auto ready = [this] { return !input_.empty() || woken_; };
    if (timeoutMs < 0) {
        inputArrived_.wait(lock, ready);
    } else {
        inputArrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    }
    if (!input_.empty()) {
        return take();
    }
    woken_ = false;
    return false;
}

// The flag is set under the mutex, so it cannot slip in between a waiter's test and its sleep.
void HeadlessPresenter::wake() {
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    inputArrived_.notify_all();
}

// Null data is recorded as a stop. Otherwise the bytes are copied, so the caller may free its
// buffer.
void HeadlessPresenter::playWave(const void* data, std::size_t size) {
    std::lock_guard lock(mutex_);
    PlayedSound sound;
    if (data == nullptr) {
        sound.kind = PlayedSound::Kind::Stop;
    } else {
        const auto* bytes = static_cast<const unsigned char*>(data);
        sound.bytes.assign(bytes, bytes + size);
    }
    sounds_.push_back(std::move(sound));
}

void HeadlessPresenter::beep(UINT kind, const void*, std::size_t) {
    std::lock_guard lock(mutex_);
    PlayedSound sound;
    sound.kind = PlayedSound::Kind::Beep;
    sound.beepKind = kind;
    sounds_.push_back(std::move(sound));
}

void HeadlessPresenter::setCursor(CursorShape shape) {
    std::lock_guard lock(mutex_);
    cursor_ = shape;
    cursors_.push_back(CursorChange{shape, GetTickCount()});
}

void HeadlessPresenter::raise() {
    std::lock_guard lock(mutex_);
    ++raises_;
}

void HeadlessPresenter::announce(LPCWSTR text) {
    std::lock_guard lock(mutex_);
    announcements_.emplace_back(text);
}

int HeadlessPresenter::orientation() const {
    std::lock_guard lock(mutex_);
    return orientation_;
}

void HeadlessPresenter::setOrientation(int degrees) {
    std::lock_guard lock(mutex_);
    orientation_ = degrees;
}

int HeadlessPresenter::frameCount() const {
    std::lock_guard lock(mutex_);
    return frameCount_;
}

// The top byte is masked off, so a comparison with 0xRRGGBB holds whatever the frame had there.
std::uint32_t HeadlessPresenter::pixel(int x, int y) const {
    std::lock_guard lock(mutex_);
    if (x < 0 || y < 0 || x >= ScreenWidth || y >= ScreenHeight) {
        return 0;
    }
    return frame_[static_cast<std::size_t>(y) * ScreenWidth + x] & 0x00FFFFFF;
}

std::vector<std::uint32_t> HeadlessPresenter::frame() const {
    std::lock_guard lock(mutex_);
    return frame_;
}

namespace {
// Closing before the test lets a failed final flush show in the result, as a failed open or write
// does.
bool writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}
} // namespace

// Works on a copy, so the mutex is free during encoding and writing.
bool HeadlessPresenter::savePng(const std::string& path) const {
    const auto pixels = frame();
    return writeFile(path, encodePng(pixels.data(), ScreenWidth, ScreenHeight));
}

bool HeadlessPresenter::saveBmp(const std::string& path) const {
    const auto pixels = frame();
    return writeFile(path, encodeBmp(pixels.data(), ScreenWidth, ScreenHeight));
}

void HeadlessPresenter::inject(const InputEvent& event) {
    {
        std::lock_guard lock(mutex_);
        input_.push_back(event);
    }
    inputArrived_.notify_all();
}

void HeadlessPresenter::pointerDown(int x, int y) {
    inject({.kind = InputEvent::Kind::PointerDown, .x = x, .y = y});
}

void HeadlessPresenter::pointerMove(int x, int y) {
    inject({.kind = InputEvent::Kind::PointerMove, .x = x, .y = y});
}

void HeadlessPresenter::pointerUp(int x, int y) {
    inject({.kind = InputEvent::Kind::PointerUp, .x = x, .y = y});
}

void HeadlessPresenter::tap(int x, int y) {
    pointerDown(x, y);
    pointerUp(x, y);
}

// Gives key events alone; a test that wants text as well calls character().
void HeadlessPresenter::key(UINT virtualKey, bool control, bool shift) {
    InputEvent e{
        .kind = InputEvent::Kind::KeyDown, .virtualKey = virtualKey, .control = control, .shift = shift};
    inject(e);
    e.kind = InputEvent::Kind::KeyUp;
    inject(e);
}

void HeadlessPresenter::character(WCHAR character) {
    inject({.kind = InputEvent::Kind::Character, .character = character});
}

void HeadlessPresenter::close() {
    inject({.kind = InputEvent::Kind::Close});
}

std::size_t HeadlessPresenter::pendingInput() const {
    std::lock_guard lock(mutex_);
    return input_.size();
}

std::vector<PlayedSound> HeadlessPresenter::sounds() const {
    std::lock_guard lock(mutex_);
    return sounds_;
}

std::vector<CursorChange> HeadlessPresenter::cursorChanges() const {
    std::lock_guard lock(mutex_);
    return cursors_;
}

CursorShape HeadlessPresenter::cursor() const {
    std::lock_guard lock(mutex_);
    return cursor_;
}

std::vector<std::u16string> HeadlessPresenter::announcements() const {
    std::lock_guard lock(mutex_);
    return announcements_;
}

int HeadlessPresenter::raiseCount() const {
    std::lock_guard lock(mutex_);
    return raises_;
}

void HeadlessPresenter::setIdleHook(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    idleHook_ = std::move(hook);
}

} // namespace platform::headless
