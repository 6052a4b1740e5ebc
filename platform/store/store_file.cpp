// The store's file itself: where it is placed, how a new one is made (whole, under a name of its
// own, linked into place), how one found there is recovered (a journal rolled back, a stray log
// folded in, a journal that holds nothing removed) and checked (whole, indexes and shape included)
// before the game uses it. A file unfit for the store is never written, moved or removed.
#include "platform/store/internal.h"

#include "platform/store/owner.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::store::detail {

namespace {

constexpr int SchemaVersion = 1;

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

void onSqliteLog(void*, int code, const char*) {
    if (code == SQLITE_NOTICE_RECOVER_ROLLBACK) {
        journalRolledBack = true;
    }
}

// Before any connection exists: SQLite takes its log only before it is first used.
[[maybe_unused]] const bool sqliteLogSet = [] {
    return sqlite3_config(SQLITE_CONFIG_LOG, onSqliteLog, nullptr) == SQLITE_OK;
}();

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

// Lays the schema and the owner information into a store nobody has used yet. On failure, why
// gets the first error's cause: a rollback after it has nothing more to say.
int createSchema(sqlite3* db, std::string& why) {
    int rc = exec(db, "BEGIN IMMEDIATE");
    if (rc == SQLITE_OK) {
        rc = exec(db, Schema);
    }
    if (rc == SQLITE_OK) {
        rc = exec(db, ("PRAGMA user_version = " + std::to_string(SchemaVersion)).c_str());
    }
    if (rc == SQLITE_OK) {
        rc = storeOwnerInformation(db);
    }
    if (rc == SQLITE_OK) {
        rc = exec(db, "COMMIT");
    }
    if (rc != SQLITE_OK) {
        why = sqlite3_errstr(rc);
        // An I/O error or a full disk may have ended the transaction already.
        if (!sqlite3_get_autocommit(db)) {
            exec(db, "ROLLBACK");
        }
    }
    return rc;
}

// A new store is built under a name of its own and linked into place only when complete, so that
// no other copy ever sees half a store, and a store that another copy made first is never replaced.
// made: this one is the store now.
int createStore(const std::string& path, std::string& why, bool& made) {
    const std::string building = path + ".new-" + std::to_string(getpid());
    unlink(building.c_str());
    // Made here first, so that a folder that refuses it is said in the system's words.
    const int file = open(building.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (file < 0) {
        why = std::strerror(errno);
        return SQLITE_CANTOPEN;
    }
    close(file);
    int rc = SQLITE_OK;
    sqlite3* db = openConnection(building, SQLITE_OPEN_READWRITE, rc);
    if (db != nullptr) {
        rc = createSchema(db, why);
        closeDatabase(db);
    } else {
        why = sqlite3_errstr(rc);
    }
    made = rc == SQLITE_OK && link(building.c_str(), path.c_str()) == 0;
    if (rc == SQLITE_OK && !made && errno != EEXIST) {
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
        made = renamed == 0;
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

// A store that a copy killed while it built one left under its building name, with its journal:
// nobody will ever link it into place, and no store beside it is the poorer for its going. One
// whose builder still runs is left to it.
void removeDeadBuilds(const std::string& directory) {
    DIR* folder = opendir(directory.c_str());
    if (folder == nullptr) {
        return;
    }
    const std::string prefix = std::string(StoreFileName) + ".new-";
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.rfind(prefix, 0) != 0) {
            continue;
        }
        char* end = nullptr;
        const long builder = std::strtol(name.c_str() + prefix.size(), &end, 10);
        const std::string rest = end;
        if (builder <= 0 || end == name.c_str() + prefix.size() || (!rest.empty() && rest != "-journal")) {
            continue;
        }
        if (kill(static_cast<pid_t>(builder), 0) != 0 && errno == ESRCH) {
            unlink((directory + "/" + name).c_str());
        }
    }
    closedir(folder);
}

} // namespace

// SQLite says on its log when it rolled back a journal that a write cut short left behind; the
// open that caused it, on this thread, then tells the player.
thread_local bool journalRolledBack = false;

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

int exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

sqlite3* openConnection(const std::string& path, int flags, int& rc) {
    sqlite3* db = nullptr;
    rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_handler(db, waitForTheLock, nullptr);
        rc = exec(db, "PRAGMA synchronous = FULL");
    }
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    return db;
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
        return ERROR_WRITE_FAULT;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return ERROR_BUSY;
    case SQLITE_NOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return ERROR_BADDB;
    }
}

LONG unusable(const std::string& path, const std::string& why, LONG error) {
    StoreState& s = state();
    s.unusable = error;
    // What is there is never touched; where nothing is, there is nothing to move away.
    struct stat info {};
    const bool somethingThere = lstat(path.c_str(), &info) == 0;
    say(Unusable,
        "the game store " + path + " " + why +
            "; playing on with the default settings, and nothing is saved this run." +
            (!somethingThere         ? ""
             : S_ISREG(info.st_mode) ? " The file is left as it is (move it away to start a new store)."
                                     : " It is left as it is (move it away to start a new store)."));
    return error;
}

// Finds the store's file, making its folder and a new store on first use; fills in its path, and
// made when this call made the store.
LONG placeStore(const StoreState& s, std::string& path, bool& made) {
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
    path = directory + "/" + StoreFileName;
    removeDeadBuilds(directory);
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        if (errno != ENOENT) {
            return unusable(path, std::string("cannot be read: ") + std::strerror(errno),
                            ERROR_ACCESS_DENIED);
        }
        std::string why;
        if (int rc = createStore(path, why, made); rc != SQLITE_OK) {
            return unusable(path, "cannot be made: " + why, errorCode(rc));
        }
    } else if (!S_ISREG(info.st_mode)) {
        return unusable(path, "is not a file", ERROR_BADDB);
    } else if (info.st_size == 0) {
        return unusable(path, "is empty", ERROR_BADDB);
    }
    return ERROR_SUCCESS;
}

// Recovery comes first, as SQLite does it: a journal left by a write cut short is rolled back at
// the first read, and leaving WAL mode folds a log's valid frames into the file and removes the
// log, so that every write from now on goes to the store file alone. folded gets the number of
// the log's frames that belonged to the store (a log of junk, or of another file, has none).
int recoverLeftovers(sqlite3* db, bool strayWal, int& folded) {
    int rc = SQLITE_OK;
    folded = 0;
    if (strayWal) {
        // The first read opens the log; the checkpoint says how much of it was the store's.
        firstRow(db, "SELECT count(*) FROM sqlite_schema", rc);
        sqlite3_stmt* checkpoint = nullptr;
        if (rc == SQLITE_OK &&
            sqlite3_prepare_v2(db, "PRAGMA wal_checkpoint", -1, &checkpoint, nullptr) == SQLITE_OK &&
            sqlite3_step(checkpoint) == SQLITE_ROW) {
            folded = std::max(0, sqlite3_column_int(checkpoint, 2));
        }
        sqlite3_finalize(checkpoint);
        if (rc != SQLITE_OK) {
            return rc;
        }
    }
    const std::string mode = firstRow(db, "PRAGMA journal_mode = DELETE", rc);
    if (rc == SQLITE_OK && mode != "delete") {
        rc = SQLITE_BUSY; // another program holds the store open in WAL mode
    }
    return rc;
}

// Why the open file cannot serve as the game's store, or empty when it can; rc is the result of
// the steps before and gets the result of the check.
std::string whyUnfit(sqlite3* db, const std::string& path, int& rc) {
    // The full check, indexes included: an index that disagrees with its table passes the quick
    // one, and the next write through it would break the records.
    std::string check = rc == SQLITE_OK ? firstRow(db, "PRAGMA integrity_check", rc) : "";
    if ((rc & 0xFF) == SQLITE_NOTADB) {
        return "is not a game store (not a database)";
    }
    if ((rc & 0xFF) == SQLITE_CORRUPT) {
        return "is damaged";
    }
    if (rc != SQLITE_OK) {
        return std::string("cannot be read: ") + sqlite3_errstr(rc);
    }
    if (check != "ok") {
        // The first finding is enough to tell the player.
        std::size_t from = check.find("***\n");
        from = from == std::string::npos ? 0 : from + 4;
        check = check.substr(from, check.find('\n', from) - from);
        return "is damaged (" + check + ")";
    }
    if (!wholePages(db, path)) {
        // SQLite writes whole pages only; a part of one is a file cut short, whatever it held.
        return "is damaged (its last page is cut short)";
    }
    const std::string version = firstRow(db, "PRAGMA user_version", rc);
    int tablesRc = SQLITE_OK;
    const std::string tables = firstRow(db, "SELECT count(*) FROM sqlite_schema", tablesRc);
    int shapeRc = SQLITE_OK;
    const std::string shape = firstRow(db, SchemaShape, shapeRc);
    rc = rc != SQLITE_OK ? rc : tablesRc != SQLITE_OK ? tablesRc : shapeRc;
    if (rc != SQLITE_OK) {
        return std::string("cannot be read: ") + sqlite3_errmsg(db);
    }
    if (std::atoi(version.c_str()) > SchemaVersion) {
        return "was made by a newer version of the game";
    }
    if (std::atoi(version.c_str()) != SchemaVersion) {
        return tables == "0" ? "holds no game store" : "is not a game store";
    }
    if (shape != expectedShape()) {
        // A database of the right version whose tables are not the game's.
        return "is not a game store (its tables are not the game's)";
    }
    return {};
}

// A journal that SQLite does not roll back (a write killed before it changed the store leaves one
// with an empty header) is a stray: with the write lock held no write of another copy is under way,
// and a journal that undid anything would have been rolled back by taking it, so what is left is
// removed. True when one was.
bool removeStrayJournal(sqlite3* db, const std::string& path) {
    const std::string journal = path + "-journal";
    struct stat info {};
    if (lstat(journal.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    accessWrites = true;
    if (exec(db, "BEGIN IMMEDIATE") != SQLITE_OK) {
        return false; // another copy writes: the journal is its own
    }
    const bool removed =
        lstat(journal.c_str(), &info) == 0 && S_ISREG(info.st_mode) && unlink(journal.c_str()) == 0;
    exec(db, "COMMIT");
    return removed && !journalRolledBack;
}

} // namespace platform::store::detail
