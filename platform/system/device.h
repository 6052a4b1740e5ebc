// The device's speaker and screen, as the system's calls (sounds, the display's orientation) reach
// them: through the presenter, which the window manager above owns and registers here.
#pragma once

#include "platform/system/types.h"

#include <cstddef>

namespace platform {

// Each answers false when there is no presenter to do it.
struct Device {
    bool (*playWave)(const void* data, std::size_t size); // nullptr data: stop what plays
    bool (*beep)(UINT kind, const void* wave, std::size_t size); // the tone made as a WAVE
    bool (*orientation)(int& degrees);
    bool (*setOrientation)(int degrees);
    bool (*announce)(LPCWSTR text); // words for a screen reader
};

void registerDevice(const Device* device);
// The registered device; nullptr before the window manager took up a presenter.
const Device* device();

} // namespace platform
