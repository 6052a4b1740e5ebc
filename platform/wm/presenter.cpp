// The presenter in force.
#include "platform/wm/internal.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<Presenter*> current{nullptr};
} // namespace

void setPresenter(Presenter* presenter) {
    current.store(presenter, std::memory_order_release);
    std::lock_guard lock(wm::state().mutex);
    wm::state().composeNeeded = true; // a new presenter gets the screen as it stands
}

Presenter* presenter() {
    return current.load(std::memory_order_acquire);
}

} // namespace platform
