// Waiting for what another thread or process is about to make true: the test goes on as soon as
// it holds (the handshake), and gives up only after a bound no loaded machine comes near.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

// Whether `condition` came true within `ms` milliseconds.
inline bool waitUntil(const std::function<bool()>& condition, int ms = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
