// Sounds go to the presenter, which plays them without blocking.
#include "platform/system/sound.h"

#include "platform/system/device.h"
#include "platform/system/resource.h"

#include <cstring>

namespace {

// The length of a RIFF image from its own header; 0 when it is not one.
std::size_t riffSize(const void* data) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (std::memcmp(bytes, "RIFF", 4) != 0) {
        return 0;
    }
    const std::size_t body = static_cast<std::size_t>(bytes[4]) | (static_cast<std::size_t>(bytes[5]) << 8) |
                             (static_cast<std::size_t>(bytes[6]) << 16) |
                             (static_cast<std::size_t>(bytes[7]) << 24);
    return body + 8;
}

} // namespace

// SND_SYNC plays without blocking too: nothing in the program waits for a sound's end.
BOOL PlaySoundW(LPCWSTR name, HINSTANCE module, DWORD flags) {
    const platform::Device* device = platform::device();
    if (name == nullptr) {
        if (device != nullptr) {
            device->playWave(nullptr, 0);
        }
        return TRUE;
    }
    const void* data = nullptr;
    std::size_t size = 0;
    if ((flags & SND_RESOURCE) == SND_RESOURCE) {
        HRSRC found = FindResourceW(module, name, u"WAVE");
        if (found == nullptr) {
            return FALSE;
        }
        data = LockResource(LoadResource(module, found));
        size = SizeofResource(module, found);
    } else if ((flags & SND_MEMORY) != 0) {
        data = name;
        size = riffSize(data);
    }
    if (data == nullptr || size == 0 || device == nullptr) {
        return FALSE; // no such sound (there are no sound files), or nothing to play it on
    }
    return device->playWave(data, size) ? TRUE : FALSE;
}

BOOL MessageBeep(UINT kind) {
    const platform::Device* device = platform::device();
    return device != nullptr && device->beep(kind) ? TRUE : FALSE;
}
