// The device the window manager registers.
#include "platform/system/device.h"

#include <atomic>

namespace {
std::atomic<const platform::Device*> registered{nullptr};
} // namespace

// Keeps only the pointer, so the record must outlive its use; release pairs with the acquire in
// device().
void platform::registerDevice(const Device* device) {
    registered.store(device, std::memory_order_release);
}

const platform::Device* platform::device() {
    return registered.load(std::memory_order_acquire);
}
