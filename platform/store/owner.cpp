/*
 * Seeds a new store with the owner's name taken from the system account. The account's GECOS text
 * is cut to its name and converted to UTF-16, then laid out as a fixed 72-byte field, and written
 * as one binary value under its key in hive 1. An account without a usable name leaves the
 * registry untouched and still counts as success.
 */
#include "platform/store/owner.h"

#include "platform/store/fold.h"
#include "platform/store/store.h"
#include "platform/system/crt.h"

#include <sqlite3.h>

#include <algorithm>
#include <pwd.h>
#include <unistd.h>

namespace platform {

std::vector<BYTE> ownerInformationFor(std::u16string_view name) {
    std::size_t length = std::min(name.size(), OwnerNameField);
    // A name of 40 units whose 36th is 0xD83D would end in half a surrogate pair, so only 35 units
    // are copied and bytes 70 and 71 stay zero.
    if (length == OwnerNameField && name.size() > OwnerNameField && name[length - 1] >= 0xD800 &&
        name[length - 1] <= 0xDBFF) {
        --length;
    }
    std::vector<BYTE> field(OwnerNameField * sizeof(WCHAR), 0);
    for (std::size_t i = 0; i < length; ++i) {
        // Low byte first, whatever the byte order of the machine.
        field[2 * i] = static_cast<BYTE>(name[i] & 0xFF);
        field[2 * i + 1] = static_cast<BYTE>(name[i] >> 8);
    }
    return field;
}

std::u16string realNameFromGecos(const char* gecos) {
    if (gecos == nullptr) {
        return {};
    }
    std::string first(gecos);
    // Without a comma, find gives npos and substr keeps the whole text.
    first = first.substr(0, first.find(','));
    if (first.find_first_not_of(' ') == std::string::npos) {
        return {};
    }
    return toUtf16(first);
}

int storeOwnerInformation(sqlite3* db) {
    const passwd* account = getpwuid(getuid());
    const std::u16string realName = realNameFromGecos(account != nullptr ? account->pw_gecos : nullptr);
    if (realName.empty()) {
        return SQLITE_OK;
    }
    int rc = SQLITE_OK;
    const std::u16string parent = u"\\ControlPanel";
    const std::u16string key = u"\\ControlPanel\\Owner";
    // Paths are stored without the leading backslash, the form in which registry.cpp looks them
    // up.
    for (const std::u16string& path : {parent, key}) {
        if (rc == SQLITE_OK) {
            store::Statement insert(db, "INSERT INTO registry_key (hive, path, name) VALUES (1, ?, ?)");
            rc = insert.bindBlob(1, foldText(path.substr(1))).bindText(2, path.substr(1)).run();
            rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
        }
    }
    if (rc == SQLITE_OK) {
        const std::vector<BYTE> owner = ownerInformationFor(realName);
        store::Statement insert(db, "INSERT INTO registry_value (hive, path, fold, name, type, data) "
                                    "VALUES (1, ?, ?, 'Owner', 3, ?)");
        rc = insert.bindBlob(1, foldText(key.substr(1)))
                 .bindBlob(2, foldText(u"Owner"))
                 .bindBlob(3, owner.data(), owner.size())
                 .run();
        rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
    }
    return rc;
}

} // namespace platform
