/*
 * Passes non-empty text to the registered device and drops it when none is registered.
 */
#include "platform/system/announce.h"

#include "platform/system/device.h"

namespace platform {

void announce(LPCWSTR text) {
    const Device* device = platform::device();
    if (text != nullptr && text[0] != 0 && device != nullptr) {
        device->announce(text);
    }
}

} // namespace platform
