// Sounds go to the presenter, which plays them without blocking.
#include "platform/system/sound.h"

#include "platform/system/device.h"
#include "platform/system/resource.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <numbers>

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

constexpr int BeepRate = 44100;

void putLe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

std::vector<std::uint8_t> makeBeepWave(UINT kind) {
    struct Note {
        double hertz;
        int ms;
    };
    // Each kind of message has its own short figure, so that a player hears which it was.
    Note notes[2] = {{880, 120}, {0, 0}};
    switch (kind) {
    case 0x10: // MB_ICONHAND
        notes[0] = {220, 250};
        break;
    case 0x20: // MB_ICONQUESTION
        notes[0] = {660, 90};
        notes[1] = {990, 110};
        break;
    case 0x30: // MB_ICONEXCLAMATION
        notes[0] = {523, 90};
        notes[1] = {523, 90};
        break;
    case 0x40: // MB_ICONASTERISK
        notes[0] = {990, 90};
        notes[1] = {660, 110};
        break;
    case 0xFFFFFFFF: // the simple beep
        notes[0] = {1000, 100};
        break;
    default:
        break;
    }
    std::vector<std::int16_t> samples;
    for (const Note& note : notes) {
        const int count = BeepRate * note.ms / 1000;
        const int ramp = BeepRate / 200; // 5 ms in and out, so that the tone does not click
        for (int i = 0; i < count; ++i) {
            const double envelope =
                std::min({1.0, static_cast<double>(i) / ramp, static_cast<double>(count - 1 - i) / ramp});
            const double phase = 2 * std::numbers::pi * note.hertz * i / BeepRate;
            samples.push_back(static_cast<std::int16_t>(9000 * envelope * std::sin(phase)));
        }
        // A short pause between the notes of a figure.
        if (count > 0) {
            samples.insert(samples.end(), static_cast<std::size_t>(BeepRate / 50), 0);
        }
    }
    const auto data = static_cast<std::uint32_t>(samples.size() * 2);
    std::vector<std::uint8_t> out;
    out.reserve(44 + data);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    putLe(out, 36 + data, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    putLe(out, 16, 4);
    putLe(out, 1, 2); // PCM
    putLe(out, 1, 2); // mono
    putLe(out, BeepRate, 4);
    putLe(out, BeepRate * 2, 4);
    putLe(out, 2, 2);
    putLe(out, 16, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    putLe(out, data, 4);
    for (std::int16_t sample : samples) {
        putLe(out, static_cast<std::uint16_t>(sample), 2);
    }
    return out;
}

} // namespace

const std::vector<std::uint8_t>& platform::messageBeepWave(UINT kind) {
    static std::mutex mutex;
    static std::map<UINT, std::vector<std::uint8_t>> made;
    std::lock_guard lock(mutex);
    auto [at, fresh] = made.try_emplace(kind);
    if (fresh) {
        at->second = makeBeepWave(kind);
    }
    return at->second; // a map's entries stay where they are
}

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
    if (device == nullptr) {
        return FALSE;
    }
    const std::vector<std::uint8_t>& wave = platform::messageBeepWave(kind);
    return device->beep(kind, wave.data(), wave.size()) ? TRUE : FALSE;
}
