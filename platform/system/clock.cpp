// Time: the tick count from a steady clock (or a fixed one), and Sleep.
#include "platform/system/thread.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {
std::atomic<bool> tickFixed{false};
std::atomic<DWORD> fixedTick{0};
const auto start = std::chrono::steady_clock::now();
} // namespace

DWORD GetTickCount() {
    if (tickFixed.load(std::memory_order_acquire)) {
        return fixedTick.load(std::memory_order_relaxed);
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Wraps after 49.7 days, as the platform's counter does.
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

void Sleep(DWORD ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

namespace platform {
void setFixedTickCount(bool fixed, DWORD value) {
    fixedTick.store(value, std::memory_order_relaxed);
    tickFixed.store(fixed, std::memory_order_release);
}
} // namespace platform
