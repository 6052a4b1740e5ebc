// The presenter in force, and the device it gives the system's sounds and display calls.
#include "platform/system/device.h"
#include "platform/wm/internal.h"

#include <atomic>

namespace platform {

namespace {

std::atomic<Presenter*> current{nullptr};
SidePanel* side = nullptr; // the window thread's alone

// Runs `call` on the presenter in force; false when there is none.
template <class Call> bool withPresenter(Call call) {
    Presenter* shown = presenter();
    if (shown != nullptr) {
        call(*shown);
    }
    return shown != nullptr;
}

constexpr Device PresenterDevice{
    [](const void* data, std::size_t size) {
        return withPresenter([&](Presenter& p) { p.playWave(data, size); });
    },
    [](UINT kind, const void* wave, std::size_t size) {
        return withPresenter([&](Presenter& p) { p.beep(kind, wave, size); });
    },
    [](int& degrees) { return withPresenter([&](Presenter& p) { degrees = p.orientation(); }); },
    [](int degrees) { return withPresenter([&](Presenter& p) { p.setOrientation(degrees); }); },
    [](LPCWSTR text) { return withPresenter([&](Presenter& p) { p.announce(text); }); },
};

} // namespace

void setPresenter(Presenter* presenter) {
    registerDevice(&PresenterDevice);
    current.store(presenter, std::memory_order_release);
    std::lock_guard lock(wm::state().mutex);
    wm::state().composeNeeded = true; // a new presenter gets the screen as it stands
}

void setSidePanel(SidePanel* panel) {
    side = panel;
}

SidePanel* sidePanel() {
    return side;
}

Presenter* presenter() {
    return current.load(std::memory_order_acquire);
}

} // namespace platform
