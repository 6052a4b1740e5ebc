/*
 * Keeps property databases in SQLite tables: each database has records, each record a list of
 * typed properties, and each database a list of sort orders. A call turns its handle into shared
 * state, checks its arguments, then does its SQL inside a store read or write callback. Opening
 * fixes the sort order of a handle; seeking reads and sorts the records in memory and sets the
 * handle's current record; reading returns that record and leaves it current. Writing takes a
 * record identifier instead and does not move the current record. Failures set the last error and
 * return 0 or INVALID_HANDLE_VALUE.
 */
#include "platform/store/database.h"

#include "platform/store/store.h"
#include "platform/system/crt.h"
#include "platform/system/thread.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using platform::foldText;
using platform::store::errorFor;
using platform::store::Statement;

struct OpenDatabase {
    CEOID oid = 0;
    // False when the database has no sort orders; sort is then all zero, records go by identifier
    // and seeking by value is refused.
    bool sorted = false;
    SORTORDERSPEC sort = {};
    // The record found by the last seek; 0 means none, and reading then fails with
    // ERROR_NO_MORE_ITEMS.
    CEOID current = 0;
};

// Each open handle, owned here and by whichever call is using it: a handle closed by another
// thread in the middle of a call lives until that call is done.
std::mutex handlesMutex;
std::unordered_map<HANDLE, std::shared_ptr<OpenDatabase>> handles;

// Copies the shared pointer while the lock is held, so the caller has its own share before another
// thread can erase the entry. Null stands for a handle that is unknown or already closed.
std::shared_ptr<OpenDatabase> lookup(HANDLE handle) {
    std::lock_guard lock(handlesMutex);
    const auto found = handles.find(handle);
    return found != handles.end() ? found->second : nullptr;
}

// Callers returning a plain 0 must name the type, as in fail<CEOID>(error, 0), because T would
// otherwise be deduced as int.
template <typename T> T fail(DWORD error, T result) {
    SetLastError(error);
    return result;
}

bool knownType(WORD type) {
    switch (type) {
    case CEVT_I2:
    case CEVT_I4:
    case CEVT_R8:
    case CEVT_BOOL:
    case CEVT_UI2:
    case CEVT_UI4:
    case CEVT_LPWSTR:
    case CEVT_FILETIME:
    case CEVT_BLOB:
        return true;
    default:
        return false;
    }
}

// The length leaves out the terminator while the limit counts it: with a limit of 32, a name of 31
// units passes and one of 32 does not.
bool validName(LPCWSTR name) {
    if (name == nullptr) {
        return false;
    }
    const std::size_t length = wcslen(name);
    return length > 0 && length < CEDB_MAXDBASENAMELEN;
}

// Must hold before bindValue is called, since that function follows the text and blob pointers
// unchecked. A deletion needs no value, so its type and pointers are not looked at. A blob of zero
// bytes may have a null data pointer.
bool writable(const CEPROPVAL& prop) {
    if ((prop.wFlags & CEDB_PROPDELETE) != 0) {
        return true;
    }
    switch (TypeFromPropID(prop.propid)) {
    case CEVT_LPWSTR:
        return prop.val.lpwstr != nullptr;
    case CEVT_BLOB:
        return prop.val.blob != nullptr && (prop.val.blob->dwCount == 0 || prop.val.blob->lpb != nullptr);
    default:
        return knownType(TypeFromPropID(prop.propid));
    }
}

// Stores every integer type in one signed 64-bit form, so the type within the property identifier
// is needed to read it back: all 32 bits set is stored as -1 for CEVT_I4 but as 4294967295 for
// CEVT_UI4. The default branch takes the value for a blob, which is right only for types that
// writable has let through. Returns the statement so that binds can be chained.
Statement& bindValue(Statement& statement, int index, const CEPROPVAL& prop) {
    const CEVALUNION& v = prop.val;
    switch (TypeFromPropID(prop.propid)) {
    case CEVT_I2:
        return statement.bind(index, static_cast<std::int64_t>(v.iVal));
    case CEVT_UI2:
        return statement.bind(index, static_cast<std::int64_t>(v.uiVal));
    case CEVT_I4:
        return statement.bind(index, static_cast<std::int64_t>(v.lVal));
    case CEVT_UI4:
        return statement.bind(index, static_cast<std::int64_t>(v.ulVal));
    case CEVT_BOOL:
        return statement.bind(index, static_cast<std::int64_t>(v.boolVal));
    case CEVT_FILETIME:
        // The two halves become one number that sorts by time: high 1 and low 2 give 4294967298.
        return statement.bind(
            index, static_cast<std::int64_t>((static_cast<std::uint64_t>(v.filetime.dwHighDateTime) << 32) |
                                             v.filetime.dwLowDateTime));
    case CEVT_R8:
        return statement.bind(index, v.dblVal);
    case CEVT_LPWSTR:
        // The view ends before the terminator, so "ab" is stored as 4 bytes; recordImage adds the
        // terminator again on reading.
        return statement.bindBlob(index, std::u16string_view(v.lpwstr));
    default:
        return statement.bindBlob(index, v.blob->lpb, v.blob->dwCount);
    }
}

// One property as stored: its number or its bytes.
struct StoredValue {
    CEPROPID propid = 0;
    // False when the record lacks the property; the other fields then carry no meaning and must
    // not be taken for a real zero or an empty text.
    bool present = false;
    std::int64_t integer = 0;
    double real = 0;
    std::vector<BYTE> bytes;
};

// The column is read by the type in propid, not by what SQLite holds, so propid must be the one
// the value was written under. A null column, as a LEFT JOIN gives for a record without the
// property, yields a value that is not present.
StoredValue storedValue(const Statement& row, int column, CEPROPID propid) {
    StoredValue value;
    value.propid = propid;
    value.present = !row.isNull(column);
    switch (TypeFromPropID(propid)) {
    case CEVT_R8:
        value.real = row.real(column);
        break;
    case CEVT_LPWSTR:
    case CEVT_BLOB:
        value.bytes = row.blob(column);
        break;
    default:
        value.integer = row.integer(column);
        break;
    }
    return value;
}

// The sort key of a value: numbers compare as numbers, texts by their UTF-16 units (folded when
// the sort order ignores case), blobs by their bytes.
struct SortKey {
    // Filled in by sortedRecords alone; a key made from a sought value keeps 0, and compareKeys
    // does not look at it.
    CEOID oid = 0;
    bool present = false;
    std::int64_t integer = 0;
    double real = 0;
    std::u16string text;
    std::vector<BYTE> bytes;
};

// Keys of the same property differ in just the one field its type uses, as the others keep their
// defaults, so going through all the fields needs no type check. Presence is left to the callers:
// an absent value would compare equal to a number 0 or an empty text.
int compareKeys(const SortKey& a, const SortKey& b) {
    if (a.integer != b.integer) {
        return a.integer < b.integer ? -1 : 1;
    }
    if (a.real != b.real) {
        return a.real < b.real ? -1 : 1;
    }
    if (int c = a.text.compare(b.text); c != 0) {
        return c < 0 ? -1 : 1;
    }
    if (a.bytes != b.bytes) {
        return a.bytes < b.bytes ? -1 : 1;
    }
    return 0;
}

// Copies whole units only, so an odd last byte is dropped: 5 bytes give 2 units. Copying also
// avoids reading the byte buffer through a char16_t pointer.
std::u16string textOf(const std::vector<BYTE>& bytes) {
    std::u16string text(bytes.size() / sizeof(char16_t), u'\0');
    if (!text.empty()) {
        std::memcpy(text.data(), bytes.data(), text.size() * sizeof(char16_t));
    }
    return text;
}

// Folding is done once here, not at each comparison. Stored and sought values must be given the
// same sort flags, or a text folded on one side would not match the unfolded text on the other.
SortKey keyOf(const StoredValue& value, DWORD sortFlags) {
    SortKey key;
    key.present = value.present;
    key.integer = value.integer;
    key.real = value.real;
    if (TypeFromPropID(value.propid) == CEVT_LPWSTR) {
        key.text = textOf(value.bytes);
        if ((sortFlags & CEDB_SORT_CASEINSENSITIVE) != 0) {
            key.text = foldText(key.text);
        }
    } else {
        key.bytes = value.bytes;
    }
    return key;
}

// Puts the caller's value into the form it would have when read back from the store, then uses the
// other overload, so a sought value and a stored one get their keys by the same rules. The
// conversions here must stay in step with bindValue and storedValue.
SortKey keyOf(const CEPROPVAL& prop, DWORD sortFlags) {
    StoredValue value;
    value.propid = prop.propid;
    value.present = true;
    const CEVALUNION& v = prop.val;
    switch (TypeFromPropID(prop.propid)) {
    case CEVT_I2:
        value.integer = v.iVal;
        break;
    case CEVT_UI2:
        value.integer = v.uiVal;
        break;
    case CEVT_I4:
        value.integer = v.lVal;
        break;
    case CEVT_UI4:
        value.integer = v.ulVal;
        break;
    case CEVT_BOOL:
        value.integer = v.boolVal;
        break;
    case CEVT_FILETIME:
        value.integer = static_cast<std::int64_t>(
            (static_cast<std::uint64_t>(v.filetime.dwHighDateTime) << 32) | v.filetime.dwLowDateTime);
        break;
    case CEVT_R8:
        value.real = v.dblVal;
        break;
    case CEVT_LPWSTR: {
        const std::u16string_view text(v.lpwstr);
        value.bytes.resize(text.size() * sizeof(char16_t));
        if (!text.empty()) {
            std::memcpy(value.bytes.data(), text.data(), value.bytes.size());
        }
        break;
    }
    default:
        if (v.blob->dwCount > 0) {
            value.bytes.assign(v.blob->lpb, v.blob->lpb + v.blob->dwCount);
        }
        break;
    }
    return keyOf(value, sortFlags);
}

// The records of a database in the handle's sort order; records of equal keys by identifier.
LONG sortedRecords(const OpenDatabase& open, std::vector<SortKey>& keys) {
    keys.clear();
    const LONG error = platform::store::read([&](sqlite3* db) {
        // The LEFT JOIN keeps records that lack the sort property; an inner join would make them
        // impossible to seek. Ordering by identifier gives the order of unsorted handles and the
        // starting order for the stable sort below.
        Statement query(db, "SELECT r.oid, p.value FROM record r LEFT JOIN property p "
                            "ON p.record = r.oid AND p.propid = ? WHERE r.database = ? ORDER BY r.oid");
        query.bind(1, static_cast<std::int64_t>(open.sort.propid))
            .bind(2, static_cast<std::int64_t>(open.oid));
        int rc = SQLITE_ROW;
        while ((rc = query.step()) == SQLITE_ROW) {
            SortKey key = keyOf(storedValue(query, 1, open.sort.propid), open.sort.dwFlags);
            key.oid = static_cast<CEOID>(query.integer(0));
            keys.push_back(std::move(key));
        }
        return rc == SQLITE_DONE ? ERROR_SUCCESS : errorFor(rc);
    });
    // An unsorted handle is done here, with its records by identifier.
    if (error != ERROR_SUCCESS || !open.sorted) {
        return error;
    }
    const bool descending = (open.sort.dwFlags & CEDB_SORT_DESCENDING) != 0;
    const bool unknownFirst = (open.sort.dwFlags & CEDB_SORT_UNKNOWNFIRST) != 0;
    // Stability is what keeps equal keys by identifier, in descending order too, where reversing
    // an ascending result would turn them round.
    std::stable_sort(keys.begin(), keys.end(), [&](const SortKey& a, const SortKey& b) {
        // Presence is settled before direction, so descending order does not move the records
        // without a value. For values 5, none and 2, ascending gives 2, 5, none and descending 5,
        // 2, none; CEDB_SORT_UNKNOWNFIRST puts none first in both.
        if (a.present != b.present) {
            return unknownFirst ? !a.present : a.present;
        }
        const int c = compareKeys(a, b);
        return descending ? c > 0 : c < 0;
    });
    return ERROR_SUCCESS;
}

// Lays out the properties read, and the texts and blobs behind them, for a buffer at `base`.
std::vector<BYTE> recordImage(const std::vector<StoredValue>& values, BYTE* base) {
    // The first pass fixes the size and the offset of each text and blob, the second fills them
    // in. The array of CEPROPVAL comes first and the variable data follows in the same order.
    // Pointers in the image are worked out from base, so they are valid only once the image has
    // been copied there.
    std::size_t size = values.size() * sizeof(CEPROPVAL);
    std::vector<std::size_t> offsets(values.size(), 0);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const WORD type = TypeFromPropID(values[i].propid);
        if (!values[i].present) {
            continue;
        }
        if (type == CEVT_LPWSTR) {
            offsets[i] = size;
            // The extra unit is the terminator, which needs no writing because the image starts
            // out zeroed: "ab" takes 6 bytes.
            size += values[i].bytes.size() + sizeof(WCHAR);
        } else if (type == CEVT_BLOB) {
            // Padding follows the final address, not the offset in the image. With an alignment of
            // 8, an address ending at remainder 4 gets 4 bytes, and one at remainder 0 gets none
            // thanks to the outer modulo.
            const auto address = reinterpret_cast<std::uintptr_t>(base) + size;
            size += (alignof(CEBLOB) - address % alignof(CEBLOB)) % alignof(CEBLOB);
            offsets[i] = size;
            size += sizeof(CEBLOB) + values[i].bytes.size();
        }
    }
    std::vector<BYTE> image(size, 0);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const StoredValue& value = values[i];
        CEPROPVAL prop = {};
        prop.propid = value.propid;
        // A missing property still takes its slot, with its identifier and this flag, so the
        // results line up with the identifiers asked for.
        if (!value.present) {
            prop.wFlags = CEDB_PROPNOTFOUND;
        }
        switch (value.present ? TypeFromPropID(value.propid) : 0) {
        case 0:
            break;
        case CEVT_I2:
            prop.val.iVal = static_cast<SHORT>(value.integer);
            break;
        case CEVT_UI2:
            prop.val.uiVal = static_cast<USHORT>(value.integer);
            break;
        case CEVT_I4:
            prop.val.lVal = static_cast<LONG>(value.integer);
            break;
        case CEVT_UI4:
            prop.val.ulVal = static_cast<ULONG>(value.integer);
            break;
        case CEVT_BOOL:
            prop.val.boolVal = static_cast<BOOL>(value.integer);
            break;
        case CEVT_FILETIME:
            // Undoes the packing of bindValue: 4294967298 gives low 2 and high 1.
            prop.val.filetime.dwLowDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(value.integer));
            prop.val.filetime.dwHighDateTime =
                static_cast<DWORD>(static_cast<std::uint64_t>(value.integer) >> 32);
            break;
        case CEVT_R8:
            prop.val.dblVal = value.real;
            break;
        case CEVT_LPWSTR:
            if (!value.bytes.empty()) {
                std::memcpy(image.data() + offsets[i], value.bytes.data(), value.bytes.size());
            }
            prop.val.lpwstr = reinterpret_cast<LPWSTR>(base + offsets[i]);
            break;
        case CEVT_BLOB: {
            // The header and its bytes lie together, with the data pointer aimed just past the
            // header in the caller's buffer, not in this image.
            CEBLOB blob = {static_cast<DWORD>(value.bytes.size()), base + offsets[i] + sizeof(CEBLOB)};
            std::memcpy(image.data() + offsets[i], &blob, sizeof(blob));
            if (!value.bytes.empty()) {
                std::memcpy(image.data() + offsets[i] + sizeof(CEBLOB), value.bytes.data(),
                            value.bytes.size());
            }
            prop.val.blob = reinterpret_cast<CEBLOB*>(base + offsets[i]);
            break;
        }
        default:
            break;
        }
        std::memcpy(image.data() + i * sizeof(CEPROPVAL), &prop, sizeof(prop));
    }
    return image;
}

} // namespace

// Arguments are checked in full before the store is touched, including the type of each sort
// property. The name is stored twice: folded for lookups and as given for its spelling, so two
// names that fold alike cannot both exist.
CEOID CeCreateDatabase(LPWSTR name, DWORD type, WORD numSortOrders, SORTORDERSPEC* sortOrders) {
    if (!validName(name) || numSortOrders > CEDB_MAXSORTORDER ||
        (numSortOrders > 0 && sortOrders == nullptr)) {
        return fail<CEOID>(ERROR_INVALID_PARAMETER, 0);
    }
    for (WORD i = 0; i < numSortOrders; ++i) {
        if (!knownType(TypeFromPropID(sortOrders[i].propid))) {
            return fail<CEOID>(ERROR_INVALID_PARAMETER, 0);
        }
    }
    const std::u16string text(name);
    CEOID oid = 0;
    bool exists = false;
    const LONG error = platform::store::write([&](sqlite3* db) {
        Statement find(db, "SELECT oid FROM property_database WHERE fold = ?");
        int rc = find.bindBlob(1, foldText(text)).step();
        if (rc == SQLITE_ROW) {
            // Remembered outside the callback so the caller gets ERROR_ALREADY_EXISTS whatever
            // code the write itself returns.
            exists = true;
            return ERROR_ALREADY_EXISTS;
        }
        if (rc != SQLITE_DONE) {
            return errorFor(rc);
        }
        Statement insert(db,
                         "INSERT INTO property_database (fold, name, type) VALUES (?, ?, ?) RETURNING oid");
        rc = insert.bindBlob(1, foldText(text))
                 .bindText(2, text)
                 .bind(3, static_cast<std::int64_t>(type))
                 .step();
        if (rc != SQLITE_ROW) {
            return errorFor(rc);
        }
        oid = static_cast<CEOID>(insert.integer(0));
        // The step above stopped at the row holding the new identifier; the statement is run on to
        // SQLITE_DONE before the sort orders are inserted.
        if (rc = insert.run(); rc != SQLITE_DONE) {
            return errorFor(rc);
        }
        // The position keeps the caller's order, which matters later: CeOpenDatabase takes the
        // first one when no sort property is named.
        for (WORD i = 0; i < numSortOrders; ++i) {
            Statement sort(db,
                           "INSERT INTO sort_order (database, position, propid, flags) VALUES (?, ?, ?, ?)");
            rc = sort.bind(1, static_cast<std::int64_t>(oid))
                     .bind(2, static_cast<std::int64_t>(i))
                     .bind(3, static_cast<std::int64_t>(sortOrders[i].propid))
                     .bind(4, static_cast<std::int64_t>(sortOrders[i].dwFlags))
                     .run();
            if (rc != SQLITE_DONE) {
                return errorFor(rc);
            }
        }
        return ERROR_SUCCESS;
    });
    if (error != ERROR_SUCCESS) {
        return fail<CEOID>(exists ? ERROR_ALREADY_EXISTS : static_cast<DWORD>(error), 0);
    }
    return oid;
}

// A nonzero *oid picks the database and the name is ignored; with 0 the name is looked up and *oid
// receives the identifier on success. The window is not used, and any flag is refused.
HANDLE CeOpenDatabase(PCEOID oid, LPWSTR name, CEPROPID sortPropid, DWORD flags, HWND) {
    if (oid == nullptr || (*oid == 0 && !validName(name)) || flags != 0) {
        return fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    }
    OpenDatabase open;
    bool found = false;
    // Asking for no property is always acceptable, even for a database without sort orders. With
    // orders on A and B, 0 selects A, B selects B, and C leaves this false, so the open fails.
    bool sortKnown = sortPropid == 0;
    const LONG error = platform::store::read([&](sqlite3* db) {
        Statement find(db, *oid != 0 ? "SELECT oid FROM property_database WHERE oid = ?"
                                     : "SELECT oid FROM property_database WHERE fold = ?");
        if (*oid != 0) {
            find.bind(1, static_cast<std::int64_t>(*oid));
        } else {
            find.bindBlob(1, foldText(name));
        }
        int rc = find.step();
        if (rc != SQLITE_ROW) {
            // No row is not a store error, so success is returned and found stays false, to be
            // reported as ERROR_FILE_NOT_FOUND below.
            return rc == SQLITE_DONE ? ERROR_SUCCESS : errorFor(rc);
        }
        found = true;
        open.oid = static_cast<CEOID>(find.integer(0));
        Statement sorts(db, "SELECT propid, flags FROM sort_order WHERE database = ? ORDER BY position");
        sorts.bind(1, static_cast<std::int64_t>(open.oid));
        while ((rc = sorts.step()) == SQLITE_ROW) {
            const SORTORDERSPEC order = {static_cast<CEPROPID>(sorts.integer(0)),
                                         static_cast<DWORD>(sorts.integer(1))};
            // The first match wins; later orders on the same property are passed over.
            if (!open.sorted && (sortPropid == 0 || order.propid == sortPropid)) {
                open.sorted = true;
                open.sort = order;
                sortKnown = true;
            }
        }
        return rc == SQLITE_DONE ? ERROR_SUCCESS : errorFor(rc);
    });
    if (error != ERROR_SUCCESS) {
        return fail(static_cast<DWORD>(error), INVALID_HANDLE_VALUE);
    }
    if (!found) {
        return fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
    }
    if (!sortKnown) {
        return fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    }
    *oid = open.oid;
    auto owned = std::make_shared<OpenDatabase>(open);
    // The handle is the address of the state. It cannot be given out again while a call still
    // holds that state, even after the handle has been closed.
    HANDLE handle = owned.get();
    platform::registerHandleCloser(&platform::closeDatabaseHandle);
    std::lock_guard lock(handlesMutex);
    handles.emplace(handle, std::move(owned));
    return handle;
}

// The meaning of value depends on seekType: a pointer to a CEPROPVAL, a record identifier, or a
// place counted from 0 at the beginning. The records are read and sorted afresh on each call, so
// the cost grows with the database, and an index from an earlier seek may be out of date after a
// write.
CEOID CeSeekDatabase(HANDLE database, DWORD seekType, DWORD_PTR value, LPDWORD index) {
    const std::shared_ptr<OpenDatabase> open = lookup(database);
    if (open == nullptr) {
        return fail<CEOID>(ERROR_INVALID_HANDLE, 0);
    }
    const auto* wanted = reinterpret_cast<const CEPROPVAL*>(value);
    // Only the property the handle is sorted by can be sought, since the keys hold no other value.
    if (seekType == CEDB_SEEK_VALUEFIRSTEQUAL &&
        (!open->sorted || wanted == nullptr || wanted->propid != open->sort.propid || !writable(*wanted))) {
        return fail<CEOID>(ERROR_INVALID_PARAMETER, 0);
    }
    if (seekType != CEDB_SEEK_VALUEFIRSTEQUAL && seekType != CEDB_SEEK_CEOID &&
        seekType != CEDB_SEEK_BEGINNING) {
        return fail<CEOID>(ERROR_INVALID_PARAMETER, 0);
    }
    std::vector<SortKey> keys;
    if (LONG error = sortedRecords(*open, keys); error != ERROR_SUCCESS) {
        return fail<CEOID>(static_cast<DWORD>(error), 0);
    }
    // From here on a failed seek leaves no current record, so a later read cannot return the
    // previous one by mistake. The argument errors above leave it as it was.
    open->current = 0;
    std::size_t place = keys.size();
    if (seekType == CEDB_SEEK_VALUEFIRSTEQUAL) {
        const SortKey key = keyOf(*wanted, open->sort.dwFlags);
        for (place = 0; place < keys.size(); ++place) {
            // The presence test keeps a record without the property from matching a sought 0 or
            // empty text. The scan stops at the first match, which among equal keys is the lowest
            // identifier.
            if (keys[place].present && compareKeys(keys[place], key) == 0) {
                break;
            }
        }
    } else if (seekType == CEDB_SEEK_CEOID) {
        // When nothing matches, the distance to the end equals keys.size(), which the check below
        // treats as not found.
        place = static_cast<std::size_t>(
            std::find_if(keys.begin(), keys.end(), [&](const SortKey& k) { return k.oid == value; }) -
            keys.begin());
    } else {
        // Counted from 0 in the handle's order: 2 selects the third record, and a place past the
        // end fails below.
        place = value;
    }
    if (place >= keys.size()) {
        return fail<CEOID>(ERROR_FILE_NOT_FOUND, 0);
    }
    open->current = keys[place].oid;
    if (index != nullptr) {
        *index = static_cast<DWORD>(place);
    }
    return open->current;
}

// With null propids, all the properties come back in stored order and *count is output only;
// otherwise *count says how many identifiers to read and may not be 0. The caller owns the buffer:
// it is never allocated or enlarged here. The last parameter is not used.
CEOID CeReadRecordPropsEx(HANDLE database, DWORD flags, LPWORD count, CEPROPID* propids, LPBYTE* buffer,
                          LPDWORD size, HANDLE) {
    const std::shared_ptr<OpenDatabase> open = lookup(database);
    if (open == nullptr) {
        return fail<CEOID>(ERROR_INVALID_HANDLE, 0);
    }
    if (flags != 0 || count == nullptr || buffer == nullptr || size == nullptr ||
        (propids != nullptr && *count == 0)) {
        return fail<CEOID>(ERROR_INVALID_PARAMETER, 0);
    }
    if (open->current == 0) {
        return fail<CEOID>(ERROR_NO_MORE_ITEMS, 0);
    }
    std::vector<StoredValue> values;
    bool found = false;
    const LONG error = platform::store::read([&](sqlite3* db) {
        // Checked apart from the properties, because a record may have none and an empty result
        // would then look the same as a record that is gone.
        Statement record(db, "SELECT 1 FROM record WHERE oid = ? AND database = ?");
        int rc = record.bind(1, static_cast<std::int64_t>(open->current))
                     .bind(2, static_cast<std::int64_t>(open->oid))
                     .step();
        if (rc != SQLITE_ROW) {
            return rc == SQLITE_DONE ? ERROR_SUCCESS : errorFor(rc);
        }
        found = true;
        Statement props(db, "SELECT propid, value FROM property WHERE record = ? ORDER BY position");
        props.bind(1, static_cast<std::int64_t>(open->current));
        while ((rc = props.step()) == SQLITE_ROW) {
            values.push_back(storedValue(props, 1, static_cast<CEPROPID>(props.integer(0))));
        }
        return rc == SQLITE_DONE ? ERROR_SUCCESS : errorFor(rc);
    });
    if (error != ERROR_SUCCESS) {
        return fail<CEOID>(static_cast<DWORD>(error), 0);
    }
    if (!found) {
        return fail<CEOID>(ERROR_NO_MORE_ITEMS, 0);
    }
    if (propids != nullptr) {
        std::vector<StoredValue> chosen;
        // Yields one value for each identifier asked for, in that order. The value is copied, not
        // moved, so an identifier given twice gets it both times.
        for (WORD i = 0; i < *count; ++i) {
            auto it = std::find_if(values.begin(), values.end(),
                                   [&](const StoredValue& v) { return v.propid == propids[i]; });
            StoredValue missing;
            missing.propid = propids[i];
            chosen.push_back(it != values.end() ? *it : missing);
        }
        values = std::move(chosen);
    }
    // Built even when the buffer is null or too small, as its size is what the caller must be
    // told.
    const std::vector<BYTE> image = recordImage(values, *buffer);
    // With *size 100 and an image of 140 bytes, *size becomes 140 and nothing is copied; the
    // caller can retry with a larger buffer. *count is left alone on this path, so the identifiers
    // can be passed again unchanged.
    if (*buffer == nullptr || image.size() > *size) {
        *size = static_cast<DWORD>(image.size());
        return fail<CEOID>(ERROR_INSUFFICIENT_BUFFER, 0);
    }
    std::memcpy(*buffer, image.data(), image.size());
    *count = static_cast<WORD>(values.size());
    return open->current;
}

// An oid of 0 adds a record, any other changes one that must belong to this handle's database.
// Properties not listed keep their values. A count of 0 is valid and adds an empty record or
// merely checks that the given one exists.
CEOID CeWriteRecordProps(HANDLE database, CEOID oid, WORD count, CEPROPVAL* props) {
    const std::shared_ptr<OpenDatabase> open = lookup(database);
    if (open == nullptr) {
        return fail<CEOID>(ERROR_INVALID_HANDLE, 0);
    }
    if (count > 0 && props == nullptr) {
        return fail<CEOID>(ERROR_INVALID_PARAMETER, 0);
    }
    // The whole list is checked before the write begins, so a bad last entry does not leave the
    // earlier ones applied.
    for (WORD i = 0; i < count; ++i) {
        if (!writable(props[i])) {
            return fail<CEOID>(ERROR_INVALID_PARAMETER, 0);
        }
    }
    CEOID record = oid;
    const LONG error = platform::store::write([&](sqlite3* db) {
        int rc = SQLITE_OK;
        if (record == 0) {
            Statement insert(db, "INSERT INTO record (database) VALUES (?) RETURNING oid");
            if (rc = insert.bind(1, static_cast<std::int64_t>(open->oid)).step(); rc != SQLITE_ROW) {
                return errorFor(rc);
            }
            record = static_cast<CEOID>(insert.integer(0));
            if (rc = insert.run(); rc != SQLITE_DONE) {
                return errorFor(rc);
            }
        } else {
            Statement find(db, "SELECT 1 FROM record WHERE oid = ? AND database = ?");
            rc = find.bind(1, static_cast<std::int64_t>(record))
                     .bind(2, static_cast<std::int64_t>(open->oid))
                     .step();
            if (rc != SQLITE_ROW) {
                return rc == SQLITE_DONE ? ERROR_INVALID_PARAMETER : errorFor(rc);
            }
        }
        // Entries are applied in turn, so when a property is listed twice the later entry decides.
        // Deleting one the record does not have succeeds.
        for (WORD i = 0; i < count; ++i) {
            const CEPROPVAL& prop = props[i];
            const auto propid = static_cast<std::int64_t>(prop.propid);
            if ((prop.wFlags & CEDB_PROPDELETE) != 0) {
                Statement remove(db, "DELETE FROM property WHERE record = ? AND propid = ?");
                rc = remove.bind(1, static_cast<std::int64_t>(record)).bind(2, propid).run();
                if (rc != SQLITE_DONE) {
                    return errorFor(rc);
                }
                continue;
            }
            // Updating first keeps the position of an existing property, so rewriting a value does
            // not change the order in which CeReadRecordPropsEx returns it.
            Statement update(db, "UPDATE property SET value = ? WHERE record = ? AND propid = ?");
            bindValue(update, 1, prop).bind(2, static_cast<std::int64_t>(record)).bind(3, propid);
            if (rc = update.run(); rc != SQLITE_DONE) {
                return errorFor(rc);
            }
            // Must come straight after the update, as it counts the rows of the latest change; no
            // row means the property is new and has to be inserted.
            if (platform::store::changes(db) > 0) {
                continue;
            }
            // A new property goes after the highest position in use, or to 0 in an empty record,
            // where max gives null. With positions 0 and 2 left after a deletion it gets 3, so the
            // gap is not filled.
            Statement insert(
                db, "INSERT INTO property (record, position, propid, value) VALUES "
                    "(?1, (SELECT coalesce(max(position) + 1, 0) FROM property WHERE record = ?1), ?2, ?3)");
            insert.bind(1, static_cast<std::int64_t>(record)).bind(2, propid);
            if (rc = bindValue(insert, 3, prop).run(); rc != SQLITE_DONE) {
                return errorFor(rc);
            }
        }
        return ERROR_SUCCESS;
    });
    if (error != ERROR_SUCCESS) {
        return fail<CEOID>(static_cast<DWORD>(error), 0);
    }
    return record;
}

namespace platform {

// Drops the map's share only; a call still running keeps the state alive through its own. False
// means the handle is not an open database, which includes one closed before.
bool closeDatabaseHandle(HANDLE handle) {
    std::lock_guard lock(handlesMutex);
    return handles.erase(handle) != 0;
}

} // namespace platform
