// The player's options: three numbers under one registry key of the current user.
#pragma once

#include "game/game_record.h"
#include "platform/system/types.h"

enum SettingAccess { ReadSetting = 0, WriteSetting = 1 };

// The key that holds the options, created by the first access.
inline constexpr const WCHAR* SettingsKey = u"Software\\Ardenvale\\Quintarole";

// Reads or writes one 4-byte value of the key; true when the registry call succeeded. After a
// failed read the value is not to be relied on: every caller has its own default. A value written
// in this run is read back as written for the rest of the run, whether the store took it or not;
// one read before is read back as it was while another program keeps the store busy.
bool accessSetting(LPCWSTR name, DWORD* value, SettingAccess mode);
// The level chosen in the Options dialog; Novice when nothing usable is stored.
OpponentLevel readOpponentLevel();
// The first of the opponent's three scoreboard counters: 0, 3, 6, 9 or 12.
std::int32_t scoreSlotFor(std::int32_t level);
// Enables Undo and Redo outside tournament mode and the "T" button in it, from the stored option.
void updateMenuBarButtons();
