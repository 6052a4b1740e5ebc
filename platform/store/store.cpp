#include "platform/store/store.h"

#include "platform/system/crt.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Simple case folding (the C and S mappings of Unicode's case folding), in runs: every code
// point from `first` to `last` in steps of `stride` folds to itself plus `delta`.
struct FoldRun {
    char32_t first;
    char32_t last;
    std::int32_t delta;
    std::uint32_t stride;
};

constexpr FoldRun foldRuns[] = {
    {0x0041, 0x005A, 32, 1},     {0x00B5, 0x00B5, 775, 1},    {0x00C0, 0x00DE, 32, 2},
    {0x00C1, 0x00D6, 32, 1},     {0x00D9, 0x00DE, 32, 1},     {0x0100, 0x012E, 1, 2},
    {0x0132, 0x0136, 1, 2},      {0x0139, 0x0147, 1, 2},      {0x014A, 0x0176, 1, 2},
    {0x0178, 0x0178, -121, 1},   {0x0179, 0x017D, 1, 2},      {0x017F, 0x017F, -268, 1},
    {0x0181, 0x0181, 210, 1},    {0x0182, 0x0184, 1, 2},      {0x0186, 0x0186, 206, 1},
    {0x0187, 0x0187, 1, 1},      {0x0189, 0x018A, 205, 1},    {0x018B, 0x018B, 1, 1},
    {0x018E, 0x018E, 79, 1},     {0x018F, 0x018F, 202, 1},    {0x0190, 0x0190, 203, 1},
    {0x0191, 0x0191, 1, 1},      {0x0193, 0x0193, 205, 1},    {0x0194, 0x0194, 207, 1},
    {0x0196, 0x0196, 211, 1},    {0x0197, 0x0197, 209, 1},    {0x0198, 0x0198, 1, 1},
    {0x019C, 0x019C, 211, 1},    {0x019D, 0x019D, 213, 1},    {0x019F, 0x019F, 214, 1},
    {0x01A0, 0x01A4, 1, 2},      {0x01A6, 0x01A6, 218, 1},    {0x01A7, 0x01A7, 1, 1},
    {0x01A9, 0x01A9, 218, 1},    {0x01AC, 0x01AC, 1, 1},      {0x01AE, 0x01AE, 218, 1},
    {0x01AF, 0x01AF, 1, 1},      {0x01B1, 0x01B2, 217, 1},    {0x01B3, 0x01B5, 1, 2},
    {0x01B7, 0x01B7, 219, 1},    {0x01B8, 0x01B8, 1, 1},      {0x01BC, 0x01BC, 1, 1},
    {0x01C4, 0x01C4, 2, 1},      {0x01C5, 0x01C5, 1, 1},      {0x01C7, 0x01C7, 2, 1},
    {0x01C8, 0x01C8, 1, 1},      {0x01CA, 0x01CA, 2, 1},      {0x01CB, 0x01DB, 1, 2},
    {0x01DE, 0x01EE, 1, 2},      {0x01F1, 0x01F1, 2, 1},      {0x01F2, 0x01F4, 1, 2},
    {0x01F6, 0x01F6, -97, 1},    {0x01F7, 0x01F7, -56, 1},    {0x01F8, 0x021E, 1, 2},
    {0x0220, 0x0220, -130, 1},   {0x0222, 0x0232, 1, 2},      {0x023A, 0x023A, 10795, 1},
    {0x023B, 0x023B, 1, 1},      {0x023D, 0x023D, -163, 1},   {0x023E, 0x023E, 10792, 1},
    {0x0241, 0x0241, 1, 1},      {0x0243, 0x0243, -195, 1},   {0x0244, 0x0244, 69, 1},
    {0x0245, 0x0245, 71, 1},     {0x0246, 0x024E, 1, 2},      {0x0345, 0x0345, 116, 1},
    {0x0370, 0x0372, 1, 2},      {0x0376, 0x0376, 1, 1},      {0x037F, 0x037F, 116, 1},
    {0x0386, 0x0386, 38, 1},     {0x0388, 0x038A, 37, 1},     {0x038C, 0x038C, 64, 1},
    {0x038E, 0x038F, 63, 1},     {0x0391, 0x03AB, 32, 2},     {0x0392, 0x03A1, 32, 1},
    {0x03A4, 0x03AB, 32, 1},     {0x03C2, 0x03C2, 1, 1},      {0x03CF, 0x03CF, 8, 1},
    {0x03D0, 0x03D0, -30, 1},    {0x03D1, 0x03D1, -25, 1},    {0x03D5, 0x03D5, -15, 1},
    {0x03D6, 0x03D6, -22, 1},    {0x03D8, 0x03EE, 1, 2},      {0x03F0, 0x03F0, -54, 1},
    {0x03F1, 0x03F1, -48, 1},    {0x03F4, 0x03F4, -60, 1},    {0x03F5, 0x03F5, -64, 1},
    {0x03F7, 0x03F7, 1, 1},      {0x03F9, 0x03F9, -7, 1},     {0x03FA, 0x03FA, 1, 1},
    {0x03FD, 0x03FF, -130, 1},   {0x0400, 0x040F, 80, 1},     {0x0410, 0x042F, 32, 1},
    {0x0460, 0x0480, 1, 2},      {0x048A, 0x04BE, 1, 2},      {0x04C0, 0x04C0, 15, 1},
    {0x04C1, 0x04CD, 1, 2},      {0x04D0, 0x052E, 1, 2},      {0x0531, 0x0556, 48, 1},
    {0x10A0, 0x10C5, 7264, 1},   {0x10C7, 0x10C7, 7264, 1},   {0x10CD, 0x10CD, 7264, 1},
    {0x13F8, 0x13FD, -8, 1},     {0x1C80, 0x1C80, -6222, 1},  {0x1C81, 0x1C81, -6221, 1},
    {0x1C82, 0x1C82, -6212, 1},  {0x1C83, 0x1C84, -6210, 1},  {0x1C85, 0x1C85, -6211, 1},
    {0x1C86, 0x1C86, -6204, 1},  {0x1C87, 0x1C87, -6180, 1},  {0x1C88, 0x1C88, 35267, 1},
    {0x1C90, 0x1CBA, -3008, 1},  {0x1CBD, 0x1CBF, -3008, 1},  {0x1E00, 0x1E94, 1, 2},
    {0x1E9B, 0x1E9B, -58, 1},    {0x1E9E, 0x1E9E, -7615, 1},  {0x1EA0, 0x1EFE, 1, 2},
    {0x1F08, 0x1F0F, -8, 1},     {0x1F18, 0x1F1D, -8, 1},     {0x1F28, 0x1F2F, -8, 1},
    {0x1F38, 0x1F3F, -8, 1},     {0x1F48, 0x1F4D, -8, 1},     {0x1F59, 0x1F5F, -8, 2},
    {0x1F68, 0x1F6F, -8, 1},     {0x1F88, 0x1F8F, -8, 1},     {0x1F98, 0x1F9F, -8, 1},
    {0x1FA8, 0x1FAF, -8, 1},     {0x1FB8, 0x1FB9, -8, 1},     {0x1FBA, 0x1FBB, -74, 1},
    {0x1FBC, 0x1FBC, -9, 1},     {0x1FBE, 0x1FBE, -7173, 1},  {0x1FC8, 0x1FCB, -86, 1},
    {0x1FCC, 0x1FCC, -9, 1},     {0x1FD8, 0x1FD9, -8, 1},     {0x1FDA, 0x1FDB, -100, 1},
    {0x1FE8, 0x1FE9, -8, 1},     {0x1FEA, 0x1FEB, -112, 1},   {0x1FEC, 0x1FEC, -7, 1},
    {0x1FF8, 0x1FF9, -128, 1},   {0x1FFA, 0x1FFB, -126, 1},   {0x1FFC, 0x1FFC, -9, 1},
    {0x2126, 0x2126, -7517, 1},  {0x212A, 0x212A, -8383, 1},  {0x212B, 0x212B, -8262, 1},
    {0x2132, 0x2132, 28, 1},     {0x2160, 0x216F, 16, 1},     {0x2183, 0x2183, 1, 1},
    {0x24B6, 0x24CF, 26, 1},     {0x2C00, 0x2C2F, 48, 1},     {0x2C60, 0x2C60, 1, 1},
    {0x2C62, 0x2C62, -10743, 1}, {0x2C63, 0x2C63, -3814, 1},  {0x2C64, 0x2C64, -10727, 1},
    {0x2C67, 0x2C6B, 1, 2},      {0x2C6D, 0x2C6D, -10780, 1}, {0x2C6E, 0x2C6E, -10749, 1},
    {0x2C6F, 0x2C6F, -10783, 1}, {0x2C70, 0x2C70, -10782, 1}, {0x2C72, 0x2C72, 1, 1},
    {0x2C75, 0x2C75, 1, 1},      {0x2C7E, 0x2C7F, -10815, 1}, {0x2C80, 0x2CE2, 1, 2},
    {0x2CEB, 0x2CED, 1, 2},      {0x2CF2, 0x2CF2, 1, 1},      {0xA640, 0xA66C, 1, 2},
    {0xA680, 0xA69A, 1, 2},      {0xA722, 0xA72E, 1, 2},      {0xA732, 0xA76E, 1, 2},
    {0xA779, 0xA77B, 1, 2},      {0xA77D, 0xA77D, -35332, 1}, {0xA77E, 0xA786, 1, 2},
    {0xA78B, 0xA78B, 1, 1},      {0xA78D, 0xA78D, -42280, 1}, {0xA790, 0xA792, 1, 2},
    {0xA796, 0xA7A8, 1, 2},      {0xA7AA, 0xA7AA, -42308, 1}, {0xA7AB, 0xA7AB, -42319, 1},
    {0xA7AC, 0xA7AC, -42315, 1}, {0xA7AD, 0xA7AD, -42305, 1}, {0xA7AE, 0xA7AE, -42308, 1},
    {0xA7B0, 0xA7B0, -42258, 1}, {0xA7B1, 0xA7B1, -42282, 1}, {0xA7B2, 0xA7B2, -42261, 1},
    {0xA7B3, 0xA7B3, 928, 1},    {0xA7B4, 0xA7C2, 1, 2},      {0xA7C4, 0xA7C4, -48, 1},
    {0xA7C5, 0xA7C5, -42307, 1}, {0xA7C6, 0xA7C6, -35384, 1}, {0xA7C7, 0xA7C9, 1, 2},
    {0xA7D0, 0xA7D0, 1, 1},      {0xA7D6, 0xA7D8, 1, 2},      {0xA7F5, 0xA7F5, 1, 1},
    {0xAB70, 0xABBF, -38864, 1}, {0xFF21, 0xFF3A, 32, 1},     {0x10400, 0x10427, 40, 1},
    {0x104B0, 0x104D3, 40, 1},   {0x10570, 0x10594, 39, 2},   {0x10571, 0x1057A, 39, 1},
    {0x1057D, 0x1058A, 39, 1},   {0x1058D, 0x10592, 39, 1},   {0x10595, 0x10595, 39, 1},
    {0x10C80, 0x10CB2, 64, 1},   {0x118A0, 0x118BF, 32, 1},   {0x16E40, 0x16E5F, 32, 1},
    {0x1E900, 0x1E921, 34, 1},
};

constexpr int SchemaVersion = 1;
constexpr const char* StoreFileName = "store.db";
// Long enough for a second copy's write to finish, short enough not to freeze the game.
constexpr int BusyTimeoutMs = 5000;

constexpr const char* Schema = R"sql(
CREATE TABLE registry_key (
    hive INTEGER NOT NULL,
    path BLOB NOT NULL,
    name TEXT NOT NULL,
    PRIMARY KEY (hive, path)
) WITHOUT ROWID;
CREATE TABLE registry_value (
    hive INTEGER NOT NULL,
    path BLOB NOT NULL,
    fold BLOB NOT NULL,
    name TEXT NOT NULL,
    type INTEGER NOT NULL,
    data BLOB NOT NULL,
    PRIMARY KEY (hive, path, fold)
) WITHOUT ROWID;
CREATE TABLE property_database (
    oid INTEGER PRIMARY KEY AUTOINCREMENT,
    fold BLOB NOT NULL UNIQUE,
    name TEXT NOT NULL,
    type INTEGER NOT NULL
);
CREATE TABLE sort_order (
    database INTEGER NOT NULL REFERENCES property_database (oid),
    position INTEGER NOT NULL,
    propid INTEGER NOT NULL,
    flags INTEGER NOT NULL,
    PRIMARY KEY (database, position)
) WITHOUT ROWID;
CREATE TABLE record (
    oid INTEGER PRIMARY KEY AUTOINCREMENT,
    database INTEGER NOT NULL REFERENCES property_database (oid)
);
CREATE INDEX record_by_database ON record (database);
CREATE TABLE property (
    record INTEGER NOT NULL REFERENCES record (oid),
    position INTEGER NOT NULL,
    propid INTEGER NOT NULL,
    value,
    PRIMARY KEY (record, position),
    UNIQUE (record, propid)
) WITHOUT ROWID;
)sql";

// The tables and their columns, and the indexes, by name: what tells the game's store from
// another database of the same version.
constexpr const char* SchemaShape = R"sql(
SELECT group_concat(entry, ';') FROM (
    SELECT m.type || ' ' || m.name || ' (' ||
           coalesce((SELECT group_concat(c.name, ',') FROM pragma_table_info(m.name) c), '') || ')' AS entry
    FROM sqlite_schema m ORDER BY m.type, m.name)
)sql";

// What kind of trouble has been said on stderr this run: each kind once.
enum Trouble { Unusable, CannotSave, Busy, Recovered, TroubleKinds };

struct StoreState {
    std::mutex mutex;
    std::string directory; // from setStoreDirectory; empty for the default place
    sqlite3* db = nullptr;
    LONG unusable = ERROR_SUCCESS; // why the store cannot be used this run
    bool said[TroubleKinds] = {};
};

StoreState& state() {
    static StoreState s;
    return s;
}

void say(Trouble kind, const std::string& text) {
    StoreState& s = state();
    if (s.said[kind]) {
        return;
    }
    s.said[kind] = true;
    std::fprintf(stderr, "quintarole: %s\n", text.c_str());
}

void sayBusy(const std::string& path) {
    say(Busy,
        "the game store " + path + " is kept busy by another copy of the game; the game goes on without it.");
}

void sayCannotSave(const std::string& path, int sqliteCode) {
    say(CannotSave, "cannot save to the game store " + path + " (" + sqlite3_errstr(sqliteCode) +
                        "); what was saved before is kept.");
}

void closeConnection(StoreState& s) {
    if (s.db != nullptr) {
        sqlite3_close_v2(s.db);
        s.db = nullptr;
    }
}

// Closes the store and forgets this run's troubles, so that the next use tries afresh.
void resetLocked(StoreState& s) {
    closeConnection(s);
    s.unusable = ERROR_SUCCESS;
    std::fill(std::begin(s.said), std::end(s.said), false);
}

// SQLite says on its log when it rolled back a journal that a write cut short left behind; the
// open that caused it, on this thread, then tells the player.
thread_local bool journalRolledBack = false;

void onSqliteLog(void*, int code, const char*) {
    if (code == SQLITE_NOTICE_RECOVER_ROLLBACK) {
        journalRolledBack = true;
    }
}

// Before any connection exists: SQLite takes its log only before it is first used.
[[maybe_unused]] const bool sqliteLogSet = [] {
    return sqlite3_config(SQLITE_CONFIG_LOG, onSqliteLog, nullptr) == SQLITE_OK;
}();

std::string resolveDirectory(const std::string& chosen) {
    if (!chosen.empty()) {
        return chosen;
    }
    if (const char* env = std::getenv("QUINTAROLE_STORE"); env != nullptr && *env != 0) {
        return env;
    }
    // A relative data folder is ignored, as the desktop convention asks.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') {
        return std::string(data) + "/quintarole";
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == 0) {
        const passwd* account = getpwuid(getuid());
        home = account != nullptr ? account->pw_dir : nullptr;
    }
    if (home == nullptr || *home == 0) {
        return {};
    }
    return std::string(home) + "/.local/share/quintarole";
}

// At most the first 80 characters of a name, for a message.
std::string shortened(const std::string& text) {
    constexpr std::size_t Shown = 80;
    return text.size() <= Shown ? text : text.substr(0, Shown) + "...";
}

// Why the folder can never hold the store, or empty: a name too long for the file system or for
// SQLite is refused before any folder of it is made.
std::string unfitFolder(const std::string& directory) {
    std::string absolute = directory;
    if (directory[0] != '/') {
        char cwd[PATH_MAX];
        absolute = (getcwd(cwd, sizeof cwd) != nullptr ? std::string(cwd) : std::string(PATH_MAX, 'x')) +
                   "/" + directory;
    }
    // The longest name the store's folder ever holds: a store being built, with its journal.
    const std::size_t longest = absolute.size() + std::strlen("/store.db.new-4294967295-journal");
    const sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    const std::size_t limit = std::min<std::size_t>(PATH_MAX, vfs != nullptr ? vfs->mxPathname : PATH_MAX);
    if (longest >= limit) {
        return "has a name too long for a store (" + std::to_string(absolute.size()) +
               " characters; a folder name of at most " +
               std::to_string(limit - (longest - absolute.size()) - 1) + " characters is needed)";
    }
    for (std::size_t start = 0; start < directory.size();) {
        std::size_t slash = directory.find('/', start);
        slash = slash == std::string::npos ? directory.size() : slash;
        if (slash - start > NAME_MAX) {
            return "has a folder name longer than " + std::to_string(NAME_MAX) + " characters";
        }
        start = slash + 1;
    }
    struct stat info {};
    if (stat(directory.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
        return "is not a folder";
    }
    return {};
}

bool makeDirectories(const std::string& path) {
    std::string partial;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) {
            slash = path.size();
        }
        partial = path.substr(0, slash);
        start = slash + 1;
        if (partial.empty()) {
            continue;
        }
        if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// Lays the schema and the owner information into a store nobody has used yet.
int createSchema(sqlite3* db) {
    int rc = exec(db, "BEGIN IMMEDIATE");
    if (rc != SQLITE_OK) {
        return rc;
    }
    rc = exec(db, Schema);
    if (rc == SQLITE_OK) {
        rc = exec(db, ("PRAGMA user_version = " + std::to_string(SchemaVersion)).c_str());
    }
    const passwd* account = getpwuid(getuid());
    const std::u16string realName = realNameFromGecos(account != nullptr ? account->pw_gecos : nullptr);
    if (rc == SQLITE_OK && !realName.empty()) {
        const std::u16string parent = u"\\ControlPanel";
        const std::u16string key = u"\\ControlPanel\\Owner";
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
    }
    if (rc == SQLITE_OK) {
        rc = exec(db, "COMMIT");
    }
    if (rc != SQLITE_OK) {
        exec(db, "ROLLBACK");
    }
    return rc;
}

sqlite3* openConnection(const std::string& path, int flags, int& rc) {
    sqlite3* db = nullptr;
    rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, BusyTimeoutMs);
        rc = exec(db, "PRAGMA synchronous = FULL");
    }
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    return db;
}

// A new store is built under a name of its own and linked into place only when complete, so that
// no other copy ever sees half a store, and a store that another copy made first is never replaced.
int createStore(const std::string& path, std::string& why) {
    const std::string building = path + ".new-" + std::to_string(getpid());
    unlink(building.c_str());
    int rc = SQLITE_OK;
    sqlite3* db = openConnection(building, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, rc);
    if (db != nullptr) {
        rc = createSchema(db);
        if (rc != SQLITE_OK) {
            why = sqlite3_errmsg(db);
        }
        sqlite3_close_v2(db);
    } else {
        why = sqlite3_errstr(rc);
    }
    if (rc == SQLITE_OK && link(building.c_str(), path.c_str()) != 0 && errno != EEXIST) {
        // Some file systems have no hard links; a rename that refuses to replace does as well.
#ifdef RENAME_NOREPLACE
        const int renamed = renameat2(AT_FDCWD, building.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
#else
        // A C library without renameat2 (the browser's, where one copy runs at a time): a store
        // already there is still never replaced.
        struct stat existing;
        const int renamed = lstat(path.c_str(), &existing) == 0 ? (errno = EEXIST, -1)
                                                                : rename(building.c_str(), path.c_str());
#endif
        if (renamed != 0 && errno != EEXIST) {
            why = std::strerror(errno);
            rc = SQLITE_CANTOPEN;
        }
    }
    unlink(building.c_str());
    unlink((building + "-journal").c_str());
    return rc;
}

std::string firstRow(sqlite3* db, const char* sql, int& rc) {
    sqlite3_stmt* statement = nullptr;
    std::string text;
    rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW) {
            const unsigned char* value = sqlite3_column_text(statement, 0);
            text = value != nullptr ? reinterpret_cast<const char*>(value) : "";
            rc = SQLITE_OK;
        } else if (rc == SQLITE_DONE) {
            rc = SQLITE_OK;
        }
    }
    sqlite3_finalize(statement);
    return text;
}

bool wholePages(sqlite3* db, const std::string& path) {
    int rc = SQLITE_OK;
    const long pageSize = std::atol(firstRow(db, "PRAGMA page_size", rc).c_str());
    struct stat info {};
    return rc != SQLITE_OK || pageSize <= 0 || stat(path.c_str(), &info) != 0 || info.st_size % pageSize == 0;
}

// The shape of the schema as this version lays it.
const std::string& expectedShape() {
    static const std::string shape = [] {
        sqlite3* db = nullptr;
        std::string text;
        if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr) ==
                SQLITE_OK &&
            exec(db, Schema) == SQLITE_OK) {
            int rc = SQLITE_OK;
            text = firstRow(db, SchemaShape, rc);
        }
        sqlite3_close_v2(db);
        return text;
    }();
    return shape;
}

// The error code a caller sees for a SQLite result code.
LONG errorCode(int sqliteCode) {
    switch (sqliteCode & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        return ERROR_SUCCESS;
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return ERROR_ACCESS_DENIED;
    case SQLITE_FULL:
        return ERROR_DISK_FULL;
    case SQLITE_IOERR:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return ERROR_WRITE_FAULT;
    case SQLITE_NOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return ERROR_BADDB;
    }
}

LONG unusable(const std::string& path, const std::string& why, LONG error) {
    StoreState& s = state();
    s.unusable = error;
    say(Unusable, "the game store " + path + " " + why +
                      "; playing on with the default settings, and nothing is saved this run. The file "
                      "is left as it is (move it away to start a new store).");
    return error;
}

// Opens the store of this run, making it on first use. Called with the state locked.
LONG openLocked() {
    StoreState& s = state();
    if (s.db != nullptr) {
        return ERROR_SUCCESS;
    }
    if (s.unusable != ERROR_SUCCESS) {
        return s.unusable;
    }
    const std::string directory = resolveDirectory(s.directory);
    if (directory.empty()) {
        return unusable("(no folder)", "has no place: no home folder is known", ERROR_ACCESS_DENIED);
    }
    if (const std::string unfit = unfitFolder(directory); !unfit.empty()) {
        return unusable(shortened(directory), unfit, ERROR_ACCESS_DENIED);
    }
    if (!makeDirectories(directory)) {
        return unusable(directory, std::string("cannot be made: ") + std::strerror(errno),
                        ERROR_ACCESS_DENIED);
    }
    const std::string path = directory + "/" + StoreFileName;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        if (errno != ENOENT) {
            return unusable(path, std::string("cannot be read: ") + std::strerror(errno),
                            ERROR_ACCESS_DENIED);
        }
        std::string why;
        if (int rc = createStore(path, why); rc != SQLITE_OK) {
            return unusable(path, "cannot be made: " + why, errorCode(rc));
        }
    } else if (!S_ISREG(info.st_mode)) {
        return unusable(path, "is not a file", ERROR_BADDB);
    } else if (info.st_size == 0) {
        return unusable(path, "is empty", ERROR_BADDB);
    }

    // The game never keeps a write-ahead log: one beside the store is a stray, or was left by
    // another program.
    const std::string wal = path + "-wal";
    const bool strayWal = access(wal.c_str(), F_OK) == 0;
    journalRolledBack = false;
    int rc = SQLITE_OK;
    sqlite3* db = openConnection(path, SQLITE_OPEN_READWRITE, rc);
    // Recovery comes first, as SQLite does it: a journal left by a write cut short is rolled back
    // at the first read, and leaving WAL mode folds a log's valid frames into the file and
    // removes the log, so that every write from now on goes to the store file alone.
    std::string mode = db != nullptr ? firstRow(db, "PRAGMA journal_mode = DELETE", rc) : "";
    if (rc == SQLITE_OK && mode != "delete") {
        rc = SQLITE_BUSY; // another program holds the store open in WAL mode
    }
    // The full check, indexes included: an index that disagrees with its table passes the quick
    // one, and the next write through it would break the records.
    std::string check = rc == SQLITE_OK ? firstRow(db, "PRAGMA integrity_check", rc) : "";
    std::string why;
    if ((rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED) {
        // Another copy holds the store for a long while: this call fails, the next one tries again.
        sqlite3_close_v2(db);
        sayBusy(path);
        return ERROR_WRITE_FAULT;
    }
    if ((rc & 0xFF) == SQLITE_NOTADB) {
        why = "is not a game store (not a database)";
    } else if ((rc & 0xFF) == SQLITE_CORRUPT) {
        why = "is damaged";
    } else if (rc != SQLITE_OK) {
        why = std::string("cannot be read: ") + sqlite3_errstr(rc);
    } else if (check != "ok") {
        // The first finding is enough to tell the player.
        std::size_t from = check.find("***\n");
        from = from == std::string::npos ? 0 : from + 4;
        check = check.substr(from, check.find('\n', from) - from);
        why = "is damaged (" + check + ")";
    } else if (!wholePages(db, path)) {
        // SQLite writes whole pages only; a part of one is a file cut short, whatever it held.
        why = "is damaged (its last page is cut short)";
    } else {
        const std::string version = firstRow(db, "PRAGMA user_version", rc);
        int tablesRc = SQLITE_OK;
        const std::string tables = firstRow(db, "SELECT count(*) FROM sqlite_schema", tablesRc);
        int shapeRc = SQLITE_OK;
        const std::string shape = firstRow(db, SchemaShape, shapeRc);
        rc = rc != SQLITE_OK ? rc : tablesRc != SQLITE_OK ? tablesRc : shapeRc;
        if (rc != SQLITE_OK) {
            why = std::string("cannot be read: ") + sqlite3_errmsg(db);
        } else if (std::atoi(version.c_str()) > SchemaVersion) {
            why = "was made by a newer version of the game";
        } else if (std::atoi(version.c_str()) != SchemaVersion) {
            why = tables == "0" ? "holds no game store" : "is not a game store";
        } else if (shape != expectedShape()) {
            // A database of the right version whose tables are not the game's.
            why = "is not a game store (its tables are not the game's)";
        }
    }
    if (why.empty() && (strayWal || journalRolledBack)) {
        say(Recovered, "the game store " + path + " was recovered from " +
                           (strayWal ? "the write-ahead log " + wal + " beside it, which is now removed"
                                     : "the journal of a write that was cut short") +
                           ".");
    }
    if (!why.empty()) {
        sqlite3_close_v2(db);
        return unusable(path, why, errorCode(rc));
    }
    s.db = db;
    return ERROR_SUCCESS;
}

} // namespace

char32_t foldCase(char32_t c) {
    if (c < 0x80) {
        return c >= 'A' && c <= 'Z' ? c + 32 : c;
    }
    for (const FoldRun& run : foldRuns) {
        if (run.first > c) {
            break;
        }
        if (c <= run.last && (c - run.first) % run.stride == 0) {
            return static_cast<char32_t>(static_cast<std::int64_t>(c) + run.delta);
        }
    }
    return c;
}

std::u16string foldText(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        }
        const char32_t f = c >= 0xD800 && c <= 0xDFFF ? c : foldCase(c);
        if (f >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((f - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((f - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(f);
        }
    }
    return out;
}

std::vector<BYTE> ownerInformationFor(std::u16string_view name) {
    std::size_t length = std::min(name.size(), OwnerNameField);
    if (length == OwnerNameField && name.size() > OwnerNameField && name[length - 1] >= 0xD800 &&
        name[length - 1] <= 0xDBFF) {
        --length;
    }
    std::vector<BYTE> field(OwnerNameField * sizeof(WCHAR), 0);
    for (std::size_t i = 0; i < length; ++i) {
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
    first = first.substr(0, first.find(','));
    if (first.find_first_not_of(' ') == std::string::npos) {
        return {};
    }
    return toUtf16(first);
}

void setStoreDirectory(const std::string& directory) {
    StoreState& s = state();
    std::lock_guard lock(s.mutex);
    resetLocked(s);
    s.directory = directory;
}

std::string storeDirectory() {
    StoreState& s = state();
    std::lock_guard lock(s.mutex);
    return resolveDirectory(s.directory);
}

std::string storeFilePath() {
    const std::string directory = storeDirectory();
    return directory.empty() ? directory : directory + "/" + StoreFileName;
}

void closeStore() {
    StoreState& s = state();
    std::lock_guard lock(s.mutex);
    resetLocked(s);
}

namespace store {

Statement::Statement(sqlite3* db, const char* sql) {
    status_ = sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr);
}

Statement::~Statement() {
    sqlite3_finalize(statement_);
}

Statement& Statement::bind(int index, std::int64_t value) {
    if (status_ == SQLITE_OK) {
        status_ = sqlite3_bind_int64(statement_, index, value);
    }
    return *this;
}

Statement& Statement::bind(int index, double value) {
    if (status_ == SQLITE_OK) {
        status_ = sqlite3_bind_double(statement_, index, value);
    }
    return *this;
}

Statement& Statement::bindBlob(int index, const void* data, std::size_t size) {
    if (status_ == SQLITE_OK) {
        // A blob without bytes is still a blob, never NULL.
        status_ = size == 0 ? sqlite3_bind_zeroblob(statement_, index, 0)
                            : sqlite3_bind_blob64(statement_, index, data, size, SQLITE_TRANSIENT);
    }
    return *this;
}

Statement& Statement::bindBlob(int index, std::u16string_view text) {
    return bindBlob(index, text.data(), text.size() * sizeof(char16_t));
}

Statement& Statement::bindText(int index, std::u16string_view text) {
    if (status_ == SQLITE_OK) {
        status_ = sqlite3_bind_text16(statement_, index, text.empty() ? u"" : text.data(),
                                      static_cast<int>(text.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
    }
    return *this;
}

int Statement::step() {
    // A statement that is done stays done, rather than running again.
    if (status_ != SQLITE_OK && status_ != SQLITE_ROW) {
        return status_;
    }
    status_ = sqlite3_step(statement_);
    return status_;
}

int Statement::run() {
    int rc = step();
    while (rc == SQLITE_ROW) {
        rc = step();
    }
    return rc;
}

std::int64_t Statement::integer(int column) const {
    return sqlite3_column_int64(statement_, column);
}

double Statement::real(int column) const {
    return sqlite3_column_double(statement_, column);
}

std::vector<BYTE> Statement::blob(int column) const {
    const auto* data = static_cast<const BYTE*>(sqlite3_column_blob(statement_, column));
    const int size = sqlite3_column_bytes(statement_, column);
    return data != nullptr ? std::vector<BYTE>(data, data + size) : std::vector<BYTE>();
}

std::u16string Statement::blobText(int column) const {
    const void* data = sqlite3_column_blob(statement_, column);
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement_, column));
    std::u16string text(size / sizeof(char16_t), u'\0');
    if (data != nullptr && !text.empty()) {
        std::memcpy(text.data(), data, text.size() * sizeof(char16_t));
    }
    return text;
}

bool Statement::isNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

int changes(sqlite3* db) {
    return sqlite3_changes(db);
}

LONG errorFor(int sqliteCode) {
    StoreState& s = state();
    const std::string path = resolveDirectory(s.directory) + "/" + StoreFileName;
    const LONG error = errorCode(sqliteCode);
    switch (error) {
    case ERROR_SUCCESS:
    case ERROR_NOT_ENOUGH_MEMORY:
        return error;
    case ERROR_ACCESS_DENIED:
    case ERROR_DISK_FULL:
        sayCannotSave(path, sqliteCode);
        return error;
    case ERROR_WRITE_FAULT:
        if ((sqliteCode & 0xFF) == SQLITE_IOERR) {
            sayCannotSave(path, sqliteCode);
        } else {
            sayBusy(path);
        }
        return error;
    default:
        // Damage found while playing: stop using the file, so that nothing more is written to it.
        closeConnection(s);
        return unusable(path, std::string("is damaged (") + sqlite3_errstr(sqliteCode) + ")", error);
    }
}

namespace {

LONG transaction(const char* begin, const Body& body) {
    StoreState& s = state();
    std::lock_guard lock(s.mutex);
    if (LONG error = openLocked(); error != ERROR_SUCCESS) {
        return error;
    }
    sqlite3* db = s.db;
    if (int rc = exec(db, begin); rc != SQLITE_OK) {
        return errorFor(rc);
    }
    LONG result = body(db);
    if (result == ERROR_SUCCESS) {
        if (int rc = exec(db, "COMMIT"); rc != SQLITE_OK) {
            result = errorFor(rc);
        }
    }
    if (result != ERROR_SUCCESS && s.db != nullptr && !sqlite3_get_autocommit(db)) {
        exec(db, "ROLLBACK");
    }
    return result;
}

} // namespace

LONG read(const Body& body) {
    return transaction("BEGIN", body);
}

LONG write(const Body& body) {
    return transaction("BEGIN IMMEDIATE", body);
}

} // namespace store
} // namespace platform
