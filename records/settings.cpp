#include "records/settings.h"

#include "game/handles.h"
#include "platform/menubar/shell.h"
#include "platform/store/registry.h"
#include "platform/store/store.h"
#include "platform/wm/window.h"
#include "resources/ids.h"

#include <map>
#include <string>

namespace {

// What this run knows of each value: what the player chose in it, which holds in this run whatever
// the store does with it (kept while another program keeps the store busy, refused by a full disk,
// or changed by another copy), else what was last read, for a store that another program holds
// whole for a while.
struct Known {
    bool chosen = false;
    DWORD value = 0;
};
std::map<std::u16string, Known> knownThisRun;
unsigned knownGeneration = 0;

std::map<std::u16string, Known>& known() {
    if (knownGeneration != platform::storeGeneration()) {
        knownThisRun.clear(); // the store was let go of: a new run
        knownGeneration = platform::storeGeneration();
    }
    return knownThisRun;
}

} // namespace

bool accessSetting(LPCWSTR name, DWORD* value, SettingAccess mode) {
    const auto it = known().find(name);
    if (mode == ReadSetting && it != known().end() && it->second.chosen) {
        *value = it->second.value;
        return true;
    }
    if (mode == WriteSetting) {
        known()[name] = {true, *value};
    }
    HKEY key = nullptr;
    DWORD disposition = 0;
    RegCreateKeyExW(HKEY_CURRENT_USER, SettingsKey, 0, nullptr, 0, 0, nullptr, &key, &disposition);
    LONG result = ERROR_INVALID_HANDLE;
    if (mode == ReadSetting) {
        DWORD type = 0;
        DWORD size = sizeof(DWORD);
        result = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(value), &size);
    } else {
        result = RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(value), sizeof(DWORD));
    }
    RegCloseKey(key);
    if (mode == ReadSetting && result == ERROR_SUCCESS) {
        known()[name] = {false, *value};
    } else if (mode == ReadSetting && result == platform::ERROR_BUSY && it != known().end()) {
        *value = it->second.value;
        return true;
    }
    return result == ERROR_SUCCESS;
}

OpponentLevel readOpponentLevel() {
    DWORD stored = 0;
    if (!accessSetting(u"Opponent", &stored, ReadSetting)) {
        return Novice;
    }
    // The option is stored as the chosen button's control id, not as an OpponentLevel.
    switch (LOWORD(stored)) {
    case HumanButton:
        return Human;
    case AmateurButton:
        return Amateur;
    case ProButton:
        return Pro;
    case DiehardButton:
        return Diehard;
    default:
        return Novice;
    }
}

std::int32_t scoreSlotFor(std::int32_t level) {
    switch (level) {
    case Novice:
        return NoviceSlot;
    case Pro:
        return ProSlot;
    case Diehard:
        return DiehardSlot;
    case Human:
        return HumanSlot;
    default:
        return AmateurSlot;
    }
}

void updateMenuBarButtons() {
    DWORD stored = 0;
    // A failed read counts as tournament off, as does a stored number other than 1.
    const bool tournament = accessSetting(u"Tournament", &stored, ReadSetting) && stored == 1;
    // A null menu bar takes the messages and does nothing.
    SendMessageW(menuBar, TB_ENABLEBUTTON, CommandUndo, tournament ? 0 : 1);
    SendMessageW(menuBar, TB_ENABLEBUTTON, CommandRedo, tournament ? 0 : 1);
    SendMessageW(menuBar, TB_ENABLEBUTTON, CommandQuitGame, tournament ? 1 : 0);
}
