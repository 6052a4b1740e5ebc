// Time: the tick count from a steady clock, and Sleep.
#include "platform/system/thread.h"

#include <chrono>
#include <thread>

namespace {
const auto start = std::chrono::steady_clock::now();
} // namespace

DWORD GetTickCount() {
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Wraps after 49.7 days, as the platform's counter does.
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

void Sleep(DWORD ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
