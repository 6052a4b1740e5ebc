// A window class for tests: every message is recorded, and a test may answer any of them.
#pragma once

#include "platform/wm/window.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace wmtest {

struct Seen {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Touched on the window thread only.
inline std::vector<Seen> seen;
inline std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)> handler;

inline LRESULT testProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    seen.push_back(Seen{hwnd, message, wParam, lParam});
    if (handler) {
        if (auto result = handler(hwnd, message, wParam, lParam)) {
            return *result;
        }
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

inline void registerTestClass(LPCWSTR name = u"TestWindow", int extraBytes = 0) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = testProc;
    wc.cbWndExtra = extraBytes;
    wc.lpszClassName = name;
    UnregisterClassW(name, nullptr); // an earlier test's may have other extra bytes
    RegisterClassW(&wc);
}

inline HWND makeWindow(DWORD style = WS_VISIBLE, HWND parent = nullptr, int x = CW_USEDEFAULT,
                       int y = CW_USEDEFAULT, int w = CW_USEDEFAULT, int h = CW_USEDEFAULT, int id = 0,
                       LPCWSTR title = u"Test", DWORD exStyle = 0) {
    return CreateWindowExW(exStyle, u"TestWindow", title, style, x, y, w, h, parent,
                           reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr, nullptr);
}

inline int count(UINT message, HWND hwnd = nullptr) {
    return static_cast<int>(std::count_if(seen.begin(), seen.end(), [&](const Seen& s) {
        return s.message == message && (hwnd == nullptr || s.hwnd == hwnd);
    }));
}

inline std::vector<Seen> only(UINT message) {
    std::vector<Seen> out;
    for (const Seen& s : seen) {
        if (s.message == message) {
            out.push_back(s);
        }
    }
    return out;
}

// Runs the queue until it has nothing left for a little while.
inline void settle(int ms = 30) {
    platform::pumpMessages([] { return false; }, ms);
}

} // namespace wmtest
