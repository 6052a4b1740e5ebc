#include "platform/store/store.h"

#include "platform/store/owner.h"

#include "platform/system/crt.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

constexpr int SchemaVersion = 1;
constexpr const char* StoreFileName = "store.db";
// The one wait of a busy spell: long enough for a second copy's write to finish, short enough
// that the game never stalls on it. After it the store counts as busy, accesses do not wait, and
// a write that finds it busy is kept until it is free, so nothing is lost by giving up early.
constexpr int BusyTimeoutMs = 50;
// What was kept is tried again this often while the game is idle.
constexpr int RetryEveryMs = 200;
// At the end of the program, what was kept is tried in waits of this length, for as long as the
// program that keeps the store busy changes it, until it has done nothing for NoProgressMs, and
// never longer than FinishBoundMs in all.
constexpr int FinishStepMs = 100;
constexpr int NoProgressMs = 3000;
constexpr int FinishBoundMs = 60000;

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
enum Trouble { Unusable, CannotSave, Recovered, TroubleKinds };

// A write that could not be done while the store was busy, kept to be done when it is free.
struct Kept {
    std::string what;
    store::Body body;
    std::function<void()> saved; // after its commit
};

struct StoreState {
    // Recursive: a body's own store calls join the transaction that runs it.
    std::recursive_mutex mutex;
    std::string directory; // from setStoreDirectory; empty for the default place
    sqlite3* db = nullptr;
    std::string path; // of the file open
    dev_t device = 0; // and which file that is
    ino_t inode = 0;
    LONG unusable = ERROR_SUCCESS; // why the store cannot be used this run
    bool said[TroubleKinds] = {};
    // Another program keeps the store busy: for reads (it holds the whole file) or for writes only
    // (it has a write of its own under way). Accesses of a kind that is busy do not wait.
    bool readsBusy = false;
    bool writesBusy = false;
    bool everRead = false;    // this run has read the store: what it shows is the store's
    bool sayFree = false;     // a busy spell has ended: said once what was kept is in
    bool finishing = false;   // the program's end: what is kept gets its last, longer waits
    std::deque<Kept> kept;
    bool flushing = false;
    std::atomic<unsigned> generation{0}; // counts the resets, which forget what was kept; read unlocked
    // The thread that tries what was kept again every little while, until nothing is.
    std::thread retrier;
    std::condition_variable_any retrierWake;
    bool retrierStop = false;
    bool retrierRunning = false;
};

StoreState& state() {
    static StoreState s;
    return s;
}

// The transaction this thread runs, which the store calls of its body join. While it collects,
// the store was busy at its start: its keepable writes are gathered to be kept as one.
struct Scope {
    sqlite3* db = nullptr;
    bool collecting = false;
    std::vector<Kept> collected;
};
thread_local Scope* currentScope = nullptr;

struct ScopeGuard {
    Scope* previous;
    explicit ScopeGuard(Scope* scope) : previous(currentScope) { currentScope = scope; }
    ~ScopeGuard() { currentScope = previous; }
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;
};

void say(Trouble kind, const std::string& text) {
    StoreState& s = state();
    if (s.said[kind]) {
        return;
    }
    s.said[kind] = true;
    std::fprintf(stderr, "quintarole: %s\n", text.c_str());
}

int busyTimeout(const StoreState& s, bool writing) {
    if (s.finishing) {
        return FinishStepMs;
    }
    return (writing ? s.writesBusy : s.readsBusy) ? 0 : BusyTimeoutMs;
}

// Whether the access under way on this thread writes, for the wait below.
thread_local bool accessWrites = false;

// SQLite's wait for a lock another program holds, called with the state locked: short steps, so
// that a store shared with a second copy that writes often is still taken between its writes, for
// as long as busyTimeout allows at the start of the wait.
int waitForTheLock(void*, int count) {
    thread_local std::chrono::steady_clock::time_point until;
    const auto now = std::chrono::steady_clock::now();
    if (count == 0) {
        until = now + std::chrono::milliseconds(busyTimeout(state(), accessWrites));
    }
    if (now >= until) {
        return 0;
    }
    sqlite3_sleep(1);
    return 1;
}

// The store has been busy for the whole of one wait: said once a busy spell, and from now on
// accesses of that kind do not wait for it until one finds it free again.
LONG enterBusy(StoreState& s, const std::string& path, bool reading) {
    if (!s.readsBusy && !s.writesBusy && !s.finishing) {
        std::fprintf(stderr, "quintarole: the game store %s is kept busy by another program; %s\n", path.c_str(),
                     reading && !s.everRead
                         ? "the game plays on its default settings until the store is free, and then reads it; "
                           "what it saves meanwhile is kept until then."
                         : "the game plays on without waiting for it, and what it saves meanwhile is kept "
                           "until the store is free.");
    }
    s.readsBusy = s.readsBusy || reading;
    s.writesBusy = true;
    return ERROR_BUSY;
}

// An access of this kind went through.
void leaveBusy(StoreState& s, bool wrote) {
    if (!wrote) {
        s.readsBusy = false;
        s.everRead = true;
        return;
    }
    if (s.readsBusy || s.writesBusy) {
        s.readsBusy = false;
        s.writesBusy = false;
        s.sayFree = true;
    }
    s.everRead = true;
    if (s.sayFree && s.kept.empty()) {
        s.sayFree = false;
        std::fprintf(stderr, "quintarole: the game store %s is free again.\n", s.path.c_str());
    }
}

void stopRetrier(std::unique_lock<std::recursive_mutex>& lock);
void startRetrier(StoreState& s);

// Does what was kept, in the order kept, until the store is busy again: all of it in one
// transaction, so that a store shared with a busy second copy is taken once for all of it, and
// when that fails for another reason than a busy store, each on its own, so that only what fails
// is lost (and named).
void doKept() {
    StoreState& s = state();
    std::unique_lock lock(s.mutex);
    if (s.flushing || s.kept.empty() || currentScope != nullptr) {
        return;
    }
    s.flushing = true;
    const unsigned generation = s.generation.load();
    std::vector<Kept> batch(s.kept.begin(), s.kept.end());
    const LONG error = store::write([&batch](sqlite3* db) {
        for (const Kept& k : batch) {
            if (LONG failed = k.body(db); failed != ERROR_SUCCESS) {
                return failed;
            }
        }
        return ERROR_SUCCESS;
    });
    std::size_t done = 0;
    if (error == ERROR_SUCCESS) {
        done = batch.size();
        for (const Kept& k : batch) {
            if (k.saved) {
                k.saved();
            }
        }
    } else if (error != ERROR_BUSY) {
        for (const Kept& k : batch) {
            if (LONG alone = store::write(k.body); alone == ERROR_BUSY) {
                break;
            } else if (alone == ERROR_SUCCESS) {
                if (k.saved) {
                    k.saved();
                }
            } else if (!k.what.empty()) {
                std::fprintf(stderr, "quintarole: not saved: %s.\n", k.what.c_str());
            }
            ++done;
        }
    }
    s.flushing = false;
    // A reset in the meantime has forgotten what was kept.
    if (generation != s.generation.load()) {
        return;
    }
    s.kept.erase(s.kept.begin(), s.kept.begin() + static_cast<std::ptrdiff_t>(std::min(done, s.kept.size())));
    if (done > 0 && s.kept.empty() && s.sayFree) {
        s.sayFree = false;
        std::fprintf(stderr, "quintarole: the game store %s is free again; what was kept is saved now.\n",
                     s.path.c_str());
    }
}

// With the state locked: keeps a write, behind what was kept before it.
void keepLocked(StoreState& s, Kept entry) {
    s.kept.push_back(std::move(entry));
    startRetrier(s);
}

void startRetrier(StoreState& s) {
    if (s.retrierRunning || s.finishing) {
        return;
    }
    if (s.retrier.joinable()) {
        s.retrier.join(); // it has let go of the lock for good
    }
    s.retrierStop = false;
    s.retrierRunning = true;
    s.retrier = std::thread([&s] {
        std::unique_lock lock(s.mutex);
        while (!s.retrierStop && !s.kept.empty()) {
            s.retrierWake.wait_for(lock, std::chrono::milliseconds(RetryEveryMs), [&s] { return s.retrierStop; });
            if (!s.retrierStop && !s.finishing) {
                doKept();
            }
        }
        s.retrierRunning = false;
    });
}

// With the lock held, which is let go of while the retrier ends (it may be waiting for the lock).
void stopRetrier(std::unique_lock<std::recursive_mutex>& lock) {
    StoreState& s = state();
    if (!s.retrier.joinable() || s.retrier.get_id() == std::this_thread::get_id()) {
        return;
    }
    // One level of the lock only: a reset is never made from inside a transaction.
    s.retrierStop = true;
    s.retrierWake.notify_all();
    std::thread retrier = std::move(s.retrier);
    lock.unlock();
    retrier.join();
    lock.lock();
}

bool isBusy(int sqliteCode) {
    return (sqliteCode & 0xFF) == SQLITE_BUSY || (sqliteCode & 0xFF) == SQLITE_LOCKED;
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
void resetLocked(std::unique_lock<std::recursive_mutex>& lock) {
    StoreState& s = state();
    // What was kept belongs to the store let go of; a reset is a new run.
    s.kept.clear();
    ++s.generation;
    stopRetrier(lock);
    closeConnection(s);
    s.unusable = ERROR_SUCCESS;
    s.readsBusy = false;
    s.writesBusy = false;
    s.everRead = false;
    s.sayFree = false;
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

// A new store is built under a name of its own and linked into place only when complete, so that
// no other copy ever sees half a store, and a store that another copy made first is never replaced.
int createStore(const std::string& path, std::string& why) {
    const std::string building = path + ".new-" + std::to_string(getpid());
    unlink(building.c_str());
    // Made here first, so that a folder that refuses it is said in the system's words.
    const int made = open(building.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (made < 0) {
        why = std::strerror(errno);
        return SQLITE_CANTOPEN;
    }
    close(made);
    int rc = SQLITE_OK;
    sqlite3* db = openConnection(building, SQLITE_OPEN_READWRITE, rc);
    if (db != nullptr) {
        rc = createSchema(db, why);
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

// Finds the store's file, making its folder and a new store on first use; fills in its path.
LONG placeStore(const StoreState& s, std::string& path) {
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
    const bool removed = lstat(journal.c_str(), &info) == 0 && S_ISREG(info.st_mode) && unlink(journal.c_str()) == 0;
    exec(db, "COMMIT");
    return removed && !journalRolledBack;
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
    std::string path;
    if (LONG error = placeStore(s, path); error != ERROR_SUCCESS) {
        return error;
    }
    // The game never keeps a write-ahead log: one beside the store is a stray, or was left by
    // another program.
    const std::string wal = path + "-wal";
    const bool strayWal = access(wal.c_str(), F_OK) == 0;
    journalRolledBack = false;
    int rc = SQLITE_OK;
    sqlite3* db = openConnection(path, SQLITE_OPEN_READWRITE, rc);
    int folded = 0;
    if (db != nullptr) {
        rc = recoverLeftovers(db, strayWal, folded);
    }
    const std::string why = whyUnfit(db, path, rc);
    if (isBusy(rc)) {
        // Another program holds the store: this call fails, a later one tries again.
        sqlite3_close_v2(db);
        s.path = path;
        return enterBusy(s, path, true);
    }
    if (!why.empty()) {
        sqlite3_close_v2(db);
        return unusable(path, why, errorCode(rc));
    }
    const bool strayJournal = removeStrayJournal(db, path);
    if (journalRolledBack) {
        say(Recovered,
            "the game store " + path + " was recovered from the journal of a write that was cut short.");
    } else if (strayWal && folded > 0) {
        say(Recovered, "the game store " + path + " was recovered from the write-ahead log " + wal +
                           " beside it: its " + std::to_string(folded) +
                           (folded == 1 ? " frame was" : " frames were") +
                           " folded into the store, and the log is now removed.");
    } else if (strayWal) {
        say(Recovered, "the write-ahead log " + wal +
                           " beside the game store held nothing of the store; it is now removed.");
    } else if (strayJournal) {
        say(Recovered, "the journal " + path +
                           "-journal beside the game store held nothing of the store (a write cut short "
                           "before it changed anything); it is now removed.");
    }
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) {
        s.device = info.st_dev;
        s.inode = info.st_ino;
    }
    s.db = db;
    s.path = path;
    return ERROR_SUCCESS;
}


// A store replaced or removed while the game runs (a backup put back, a sync client) is let go,
// so that the next open takes what is there now, or makes a new store where none is.
void letGoOfAReplacedStore(StoreState& s) {
    if (s.db == nullptr) {
        return;
    }
    struct stat info {};
    const bool there = stat(s.path.c_str(), &info) == 0;
    if (there && info.st_dev == s.device && info.st_ino == s.inode) {
        return;
    }
    closeConnection(s);
    std::fprintf(stderr,
                 "quintarole: the game store %s was %s while the game ran; the game goes on with %s.\n",
                 s.path.c_str(), there ? "replaced" : "removed", there ? "the one there now" : "a new store");
    std::fill(std::begin(s.said), std::end(s.said), false);
}

} // namespace

void setStoreDirectory(const std::string& directory) {
    StoreState& s = state();
    std::unique_lock lock(s.mutex);
    resetLocked(lock);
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

unsigned storeGeneration() {
    return state().generation.load();
}

bool storeIsBusy() {
    StoreState& s = state();
    std::lock_guard lock(s.mutex);
    return s.readsBusy || s.writesBusy;
}

namespace {

// What the file system shows of another program's work on the store: the store file and its
// journal, as they change with every write.
std::string traceOfWork(const std::string& path) {
    std::string trace;
    for (const std::string& file : {path, path + "-journal"}) {
        struct stat info {};
        if (stat(file.c_str(), &info) == 0) {
            trace += std::to_string(info.st_ino) + ":" + std::to_string(info.st_size) + ":" +
                     std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) + ";";
        } else {
            trace += "-;";
        }
    }
    return trace;
}

} // namespace

void finishStore() {
    StoreState& s = state();
    std::unique_lock lock(s.mutex);
    if (s.kept.empty()) {
        return;
    }
    s.finishing = true;
    stopRetrier(lock);
    // A holder that makes progress (its writes change the file) is waited for, within a bound;
    // one that sits on the store without doing anything is waited for a short while only.
    const auto start = std::chrono::steady_clock::now();
    auto lastProgress = start;
    std::string trace = traceOfWork(s.path);
    std::size_t left = s.kept.size();
    while (!s.kept.empty()) {
        doKept();
        const auto now = std::chrono::steady_clock::now();
        if (const std::string seen = traceOfWork(s.path); seen != trace || s.kept.size() != left) {
            trace = seen;
            left = s.kept.size();
            lastProgress = now;
        }
        if (s.kept.empty() || now - lastProgress >= std::chrono::milliseconds(NoProgressMs) ||
            now - start >= std::chrono::milliseconds(FinishBoundMs) || s.unusable != ERROR_SUCCESS) {
            break;
        }
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(FinishStepMs / 5));
        lock.lock();
    }
    s.finishing = false;
    if (s.kept.empty()) {
        return;
    }
    std::string what;
    for (const Kept& k : s.kept) {
        if (!k.what.empty()) {
            what += (what.empty() ? "" : "; ") + k.what;
        }
    }
    s.kept.clear();
    if (what.empty()) {
        return;
    }
    std::fprintf(stderr, "quintarole: the game store %s is still busy; not saved: %s.\n", s.path.c_str(),
                 what.c_str());
}

void closeStore() {
    StoreState& s = state();
    std::unique_lock lock(s.mutex);
    resetLocked(lock);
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
    case ERROR_BUSY:
        return enterBusy(s, path, !accessWrites);
    case ERROR_WRITE_FAULT:
        sayCannotSave(path, sqliteCode);
        return error;
    default:
        // Damage found while playing: stop using the file, so that nothing more is written to it.
        closeConnection(s);
        return unusable(path, std::string("is damaged (") + sqlite3_errstr(sqliteCode) + ")", error);
    }
}

namespace {

LONG transactionLocked(StoreState& s, bool writes, const Body& body) {
    letGoOfAReplacedStore(s);
    if (LONG error = openLocked(); error != ERROR_SUCCESS) {
        return error;
    }
    sqlite3* db = s.db;
    LONG result = ERROR_SUCCESS;
    accessWrites = writes;
    if (int began = exec(db, writes ? "BEGIN IMMEDIATE" : "BEGIN"); began != SQLITE_OK) {
        result = isBusy(began) ? enterBusy(s, s.path, !writes) : errorFor(began);
    } else {
        Scope scope{db, false, {}};
        ScopeGuard joined(&scope);
        result = body(db);
        if (result == ERROR_SUCCESS && s.db != nullptr) {
            if (int rc = exec(db, "COMMIT"); rc != SQLITE_OK) {
                result = isBusy(rc) ? enterBusy(s, s.path, !writes) : errorFor(rc);
            }
        }
        if (result != ERROR_SUCCESS && s.db != nullptr && !sqlite3_get_autocommit(db)) {
            exec(db, "ROLLBACK");
        }
    }
    if (result != ERROR_BUSY && s.db != nullptr) {
        leaveBusy(s, writes);
    }
    return result;
}

// A store call inside a transaction of this thread: it joins it. A write of its own is a savepoint,
// so that a write that fails leaves the rest of the transaction as it was.
LONG joined(StoreState& s, Scope& scope, bool writes, const Body& body) {
    if (s.db != scope.db) {
        // The transaction's connection was let go of (damage found by an earlier step).
        return s.unusable != ERROR_SUCCESS ? s.unusable : ERROR_BADDB;
    }
    if (!writes) {
        return body(scope.db);
    }
    if (int rc = exec(scope.db, "SAVEPOINT joined"); rc != SQLITE_OK) {
        return errorFor(rc);
    }
    const LONG result = body(scope.db);
    if (s.db == scope.db) {
        if (result != ERROR_SUCCESS) {
            exec(scope.db, "ROLLBACK TO joined");
        }
        exec(scope.db, "RELEASE joined");
    }
    return result;
}

LONG transaction(bool writes, const Body& body) {
    StoreState& s = state();
    if (Scope* scope = currentScope; scope != nullptr && !scope->collecting) {
        std::lock_guard lock(s.mutex);
        return joined(s, *scope, writes, body);
    }
    if (currentScope == nullptr) {
        doKept();
    }
    if (writes && currentScope != nullptr) {
        return ERROR_BUSY; // collecting: the store was busy for this transaction
    }
    std::lock_guard lock(s.mutex);
    return transactionLocked(s, writes, body);
}

} // namespace

LONG read(const Body& body) {
    return transaction(false, body);
}

LONG write(const Body& body) {
    return transaction(true, body);
}

LONG writeOrKeep(const std::string& what, const Body& body, bool* kept) {
    StoreState& s = state();
    if (kept != nullptr) {
        *kept = false;
    }
    if (Scope* scope = currentScope; scope != nullptr && scope->collecting) {
        scope->collected.push_back({what, body, nullptr});
        if (kept != nullptr) {
            *kept = true;
        }
        return ERROR_SUCCESS;
    }
    if (currentScope != nullptr) {
        return write(body);
    }
    doKept();
    std::lock_guard lock(s.mutex);
    // An earlier write still waits: this one goes after it.
    const LONG result = s.kept.empty() ? transactionLocked(s, true, body) : ERROR_BUSY;
    if (result != ERROR_BUSY) {
        return result;
    }
    if (kept != nullptr) {
        *kept = true;
    }
    keepLocked(s, {what, body, nullptr});
    return ERROR_SUCCESS;
}

void keepWrite(const std::string& what, const Body& body, std::function<void()> saved) {
    StoreState& s = state();
    std::lock_guard lock(s.mutex);
    keepLocked(s, {what, body, std::move(saved)});
}

LONG inOneWrite(const std::function<void()>& steps, bool keepWrites) {
    StoreState& s = state();
    if (currentScope != nullptr) {
        steps(); // already inside one
        return ERROR_SUCCESS;
    }
    doKept();
    {
        std::lock_guard lock(s.mutex);
        if (s.kept.empty()) {
            bool ran = false;
            const LONG result = transactionLocked(s, true, [&steps, &ran](sqlite3*) {
                ran = true;
                steps();
                return ERROR_SUCCESS;
            });
            if (result == ERROR_SUCCESS || !keepWrites) {
                return result;
            }
            if (result != ERROR_BUSY) {
                // A store that cannot take it: each step fails its own way, as it would alone.
                if (!ran) {
                    steps();
                }
                return result;
            }
        } else if (!keepWrites) {
            return ERROR_BUSY; // what was kept goes first
        }
    }
    // The store is busy: the steps read what they can, and their writes are kept as one.
    Scope scope{nullptr, true, {}};
    {
        ScopeGuard collecting(&scope);
        steps();
    }
    if (scope.collected.empty()) {
        return ERROR_BUSY;
    }
    std::string what;
    for (const Kept& k : scope.collected) {
        if (!k.what.empty()) {
            what += (what.empty() ? "" : "; ") + k.what;
        }
    }
    auto writes = std::make_shared<std::vector<Kept>>(std::move(scope.collected));
    std::lock_guard lock(s.mutex);
    keepLocked(s, {what, [writes](sqlite3* db) {
                       for (const Kept& k : *writes) {
                           if (LONG failed = k.body(db); failed != ERROR_SUCCESS) {
                               return failed;
                           }
                       }
                       return ERROR_SUCCESS;
                   },
                   nullptr});
    return ERROR_BUSY;
}

} // namespace store
} // namespace platform
