// Sounds of our handheld, played by the presenter.
#pragma once

#include "platform/system/types.h"

#include <cstdint>
#include <vector>

constexpr DWORD SND_SYNC = 0x0000;
constexpr DWORD SND_ASYNC = 0x0001;
constexpr DWORD SND_NODEFAULT = 0x0002;
constexpr DWORD SND_MEMORY = 0x0004;
constexpr DWORD SND_LOOP = 0x0008;
constexpr DWORD SND_NOSTOP = 0x0010;
constexpr DWORD SND_RESOURCE = 0x00040004;

// Plays the WAVE resource `name` of `module` (SND_RESOURCE) without blocking; a null name stops
// whatever plays. Returns FALSE when the resource does not exist.
BOOL PlaySoundW(LPCWSTR name, HINSTANCE module, DWORD flags);
BOOL MessageBeep(UINT kind);

namespace platform {
// The tone MessageBeep plays for a kind (MB_OK, MB_ICONHAND, ... or 0xFFFFFFFF), a RIFF WAVE image
// of 16-bit mono PCM, made once and played like the program's own sounds.
const std::vector<std::uint8_t>& messageBeepWave(UINT kind);
} // namespace platform
