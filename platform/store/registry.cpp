#include "platform/store/registry.h"

#include "platform/store/store.h"
#include "platform/system/crt.h"

#include <sqlite3.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

namespace {

using platform::foldText;
using platform::store::errorFor;
using platform::store::Statement;

// An open key: its hive and its path below the hive, names joined by backslashes.
struct OpenKey {
    std::int64_t hive = 0;
    std::u16string path;
};

std::mutex handlesMutex;
std::unordered_set<OpenKey*> handles;

// Values written while the store was busy, kept until they are in it: what this program reads
// back meanwhile. By hive, folded path and folded name.
struct KeptValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
};
std::mutex keptMutex;
std::map<std::tuple<std::int64_t, std::u16string, std::u16string>, KeptValue> keptValues;
// Keys made while the store was busy, by hive and folded path: each is kept once.
std::set<std::pair<std::int64_t, std::u16string>> keptKeys;
unsigned keptGeneration = 0;

// With keptMutex held: forgets the copies of writes that the store has forgotten.
void dropForgottenKept() {
    const unsigned generation = platform::storeGeneration();
    if (generation != keptGeneration) {
        keptValues.clear();
        keptKeys.clear();
        keptGeneration = generation;
    }
}

bool resolve(HKEY key, OpenKey& out) {
    if (key == HKEY_CURRENT_USER) {
        out = {1, u""};
        return true;
    }
    if (key == HKEY_LOCAL_MACHINE) {
        out = {2, u""};
        return true;
    }
    std::lock_guard lock(handlesMutex);
    auto* open = reinterpret_cast<OpenKey*>(key);
    if (handles.count(open) == 0) {
        return false;
    }
    out = *open;
    return true;
}

HKEY newHandle(const OpenKey& key) {
    auto* open = new OpenKey(key);
    std::lock_guard lock(handlesMutex);
    handles.insert(open);
    return reinterpret_cast<HKEY>(open);
}

// The names of a subkey path; empty names (a leading backslash, doubled backslashes) are skipped.
std::vector<std::u16string> namesOf(LPCWSTR subKey) {
    std::vector<std::u16string> names;
    if (subKey == nullptr) {
        return names;
    }
    std::u16string name;
    for (const WCHAR* c = subKey;; ++c) {
        if (*c == u'\\' || *c == 0) {
            if (!name.empty()) {
                names.push_back(name);
            }
            name.clear();
            if (*c == 0) {
                break;
            }
        } else {
            name += *c;
        }
    }
    return names;
}

std::u16string joined(const std::u16string& base, const std::u16string& name) {
    return base.empty() ? name : base + u"\\" + name;
}

std::u16string valueNameOf(LPCWSTR name) {
    return name != nullptr ? std::u16string(name) : std::u16string();
}

// A value as the player is told of it when it could not be saved.
std::string describeValue(const std::u16string& path, const std::u16string& name, DWORD type,
                          const std::vector<BYTE>& bytes) {
    std::string text = "the setting " + platform::toUtf8(joined(path, name).c_str());
    if (type == REG_DWORD && bytes.size() == 4) {
        DWORD value = 0;
        std::memcpy(&value, bytes.data(), 4);
        text += " = " + std::to_string(value);
    }
    return text;
}

LONG keyExists(const OpenKey& key, bool& exists) {
    exists = key.path.empty();
    if (exists) {
        return ERROR_SUCCESS;
    }
    return platform::store::read([&](sqlite3* db) {
        Statement query(db, "SELECT 1 FROM registry_key WHERE hive = ? AND path = ?");
        const int rc = query.bind(1, key.hive).bindBlob(2, foldText(key.path)).step();
        exists = rc == SQLITE_ROW;
        return rc == SQLITE_ROW || rc == SQLITE_DONE ? ERROR_SUCCESS : errorFor(rc);
    });
}

} // namespace

LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM, SECURITY_ATTRIBUTES*,
                     PHKEY result, LPDWORD disposition) {
    if (result == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    *result = nullptr;
    OpenKey parent;
    if (!resolve(key, parent)) {
        return ERROR_INVALID_HANDLE;
    }
    OpenKey target = parent;
    const std::vector<std::u16string> names = namesOf(subKey);
    for (const std::u16string& name : names) {
        target.path = joined(target.path, name);
    }
    bool exists = false;
    const LONG found = keyExists(target, exists);
    if (found != ERROR_SUCCESS && found != platform::ERROR_BUSY) {
        return found;
    }
    // Whether the write made the key; the write may be kept and done after this call.
    auto created = std::make_shared<bool>(false);
    const auto where = std::make_pair(target.hive, foldText(target.path));
    bool waiting = false;
    {
        std::lock_guard lock(keptMutex);
        dropForgottenKept();
        waiting = keptKeys.count(where) != 0;
    }
    if (!exists && !waiting) {
        // Only a key that is missing costs a write, so that a store that cannot be written still
        // opens every key it holds. A busy store gets the key when it is free again; a key alone
        // is not worth a word to the player when it cannot be saved.
        const std::int64_t hive = target.hive;
        const std::u16string base = parent.path;
        bool kept = false;
        const LONG error = platform::store::writeOrKeep(
            "",
            [hive, base, names, created, where](sqlite3* db) {
                std::u16string path = base;
                for (const std::u16string& name : names) {
                    path = joined(path, name);
                    Statement insert(
                        db, "INSERT OR IGNORE INTO registry_key (hive, path, name) VALUES (?, ?, ?)");
                    const int rc = insert.bind(1, hive).bindBlob(2, foldText(path)).bindText(3, path).run();
                    if (rc != SQLITE_DONE) {
                        return errorFor(rc);
                    }
                    *created = platform::store::changes(db) > 0;
                }
                std::lock_guard lock(keptMutex);
                dropForgottenKept();
                keptKeys.erase(where);
                return ERROR_SUCCESS;
            },
            &kept);
        if (error != ERROR_SUCCESS) {
            return error;
        }
        if (kept) {
            std::lock_guard lock(keptMutex);
            dropForgottenKept();
            keptKeys.insert(where);
        }
    }
    *result = newHandle(target);
    if (disposition != nullptr) {
        *disposition = *created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    }
    return ERROR_SUCCESS;
}

LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM, PHKEY result) {
    if (result == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    *result = nullptr;
    OpenKey target;
    if (!resolve(key, target)) {
        return ERROR_INVALID_HANDLE;
    }
    for (const std::u16string& name : namesOf(subKey)) {
        target.path = joined(target.path, name);
    }
    bool exists = false;
    if (LONG error = keyExists(target, exists); error != ERROR_SUCCESS) {
        return error;
    }
    if (!exists) {
        return ERROR_FILE_NOT_FOUND;
    }
    *result = newHandle(target);
    return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
    OpenKey open;
    if (!resolve(key, open)) {
        return ERROR_INVALID_HANDLE;
    }
    if (data != nullptr && size == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    bool found = false;
    DWORD storedType = REG_NONE;
    std::vector<BYTE> bytes;
    {
        // What this program wrote and the store has not taken yet is newer than what it holds.
        std::lock_guard lock(keptMutex);
        dropForgottenKept();
        const auto kept = keptValues.find({open.hive, foldText(open.path), foldText(valueNameOf(valueName))});
        if (kept != keptValues.end()) {
            found = true;
            storedType = kept->second.type;
            bytes = kept->second.bytes;
        }
    }
    const LONG error = found ? ERROR_SUCCESS : platform::store::read([&](sqlite3* db) {
        Statement query(db, "SELECT type, data FROM registry_value WHERE hive = ? AND path = ? AND fold = ?");
        const int rc = query.bind(1, open.hive)
                           .bindBlob(2, foldText(open.path))
                           .bindBlob(3, foldText(valueNameOf(valueName)))
                           .step();
        if (rc == SQLITE_ROW) {
            found = true;
            storedType = static_cast<DWORD>(query.integer(0));
            bytes = query.blob(1);
        }
        return rc == SQLITE_ROW || rc == SQLITE_DONE ? ERROR_SUCCESS : errorFor(rc);
    });
    if (error != ERROR_SUCCESS) {
        return error;
    }
    if (!found) {
        return ERROR_FILE_NOT_FOUND;
    }
    if (type != nullptr) {
        *type = storedType;
    }
    const auto length = static_cast<DWORD>(bytes.size());
    if (data == nullptr) {
        if (size != nullptr) {
            *size = length;
        }
        return ERROR_SUCCESS;
    }
    if (*size < length) {
        *size = length;
        return ERROR_MORE_DATA;
    }
    if (length > 0) {
        std::memcpy(data, bytes.data(), length);
    }
    *size = length;
    return ERROR_SUCCESS;
}

LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD size) {
    OpenKey open;
    if (!resolve(key, open)) {
        return ERROR_INVALID_HANDLE;
    }
    if (data == nullptr && size > 0) {
        return ERROR_INVALID_PARAMETER;
    }
    const std::u16string name = valueNameOf(valueName);
    const std::int64_t hive = open.hive;
    const std::u16string path = open.path;
    std::vector<BYTE> bytes(data, data + size);
    const auto where = std::make_tuple(hive, foldText(path), foldText(name));
    bool kept = false;
    const LONG error = platform::store::writeOrKeep(
        describeValue(path, name, type, bytes),
        [hive, path, name, type, bytes, where](sqlite3* db) {
            Statement upsert(
                db,
                "INSERT INTO registry_value (hive, path, fold, name, type, data) VALUES (?, ?, ?, ?, ?, ?) "
                "ON CONFLICT (hive, path, fold) DO UPDATE SET type = excluded.type, data = excluded.data");
            const int rc = upsert.bind(1, hive)
                               .bindBlob(2, std::get<1>(where))
                               .bindBlob(3, std::get<2>(where))
                               .bindText(4, name)
                               .bind(5, static_cast<std::int64_t>(type))
                               .bindBlob(6, bytes.data(), bytes.size())
                               .run();
            if (rc != SQLITE_DONE) {
                return errorFor(rc);
            }
            // Stored: reads go to the store again, unless a later value still waits.
            std::lock_guard lock(keptMutex);
            dropForgottenKept();
            if (const auto waiting = keptValues.find(where); waiting != keptValues.end() &&
                                                             waiting->second.type == type &&
                                                             waiting->second.bytes == bytes) {
                keptValues.erase(waiting);
            }
            return ERROR_SUCCESS;
        },
        &kept);
    if (kept) {
        std::lock_guard lock(keptMutex);
        dropForgottenKept();
        keptValues[where] = {type, std::move(bytes)};
    }
    return error;
}

LONG RegDeleteValueW(HKEY key, LPCWSTR valueName) {
    OpenKey open;
    if (!resolve(key, open)) {
        return ERROR_INVALID_HANDLE;
    }
    bool deleted = false;
    const LONG error = platform::store::write([&](sqlite3* db) {
        Statement remove(db, "DELETE FROM registry_value WHERE hive = ? AND path = ? AND fold = ?");
        const int rc = remove.bind(1, open.hive)
                           .bindBlob(2, foldText(open.path))
                           .bindBlob(3, foldText(valueNameOf(valueName)))
                           .run();
        deleted = platform::store::changes(db) > 0;
        return rc == SQLITE_DONE ? ERROR_SUCCESS : errorFor(rc);
    });
    if (error != ERROR_SUCCESS) {
        return error;
    }
    return deleted ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

LONG RegCloseKey(HKEY key) {
    if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) {
        return ERROR_SUCCESS;
    }
    auto* open = reinterpret_cast<OpenKey*>(key);
    {
        std::lock_guard lock(handlesMutex);
        if (handles.erase(open) == 0) {
            return ERROR_INVALID_HANDLE;
        }
    }
    delete open;
    return ERROR_SUCCESS;
}
