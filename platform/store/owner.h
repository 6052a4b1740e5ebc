// Owner information as the device's settings keep it, filled from the account's real name when a
// new store is made.
#pragma once

#include "platform/system/types.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace platform {

// The name in the first 36 UTF-16 characters, padded with NULs (a character cut in half is left
// out).
constexpr std::size_t OwnerNameField = 36;
std::vector<BYTE> ownerInformationFor(std::u16string_view name);
// The real name of an account's GECOS field: its first comma-separated field, as UTF-16.
std::u16string realNameFromGecos(const char* gecos);
// Inside a new store's first transaction: "\ControlPanel\Owner" with the account's real name, where
// the system has one. A SQLite result code.
int storeOwnerInformation(sqlite3* db);

} // namespace platform
