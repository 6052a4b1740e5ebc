// The object store: one SQLite file that holds the registry and the property databases. This file
// opens the store (placed, checked and recovered by store_file.cpp) on its first use and lets go of
// it when it is closed, replaced or removed, and runs every access as one transaction, which the
// store calls inside it join; a busy store is busy.cpp's.
#include "platform/store/internal.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace store::detail {

StoreState& state() {
    static StoreState s;
    return s;
}

thread_local Scope* currentScope = nullptr;

void say(Trouble kind, const std::string& text) {
    StoreState& s = state();
    if (s.said[kind]) {
        return;
    }
    s.said[kind] = true;
    std::fprintf(stderr, "quintarole: %s\n", text.c_str());
}

void sayCannotSave(const std::string& path, int sqliteCode) {
    say(CannotSave, "cannot save to the game store " + path + " (" + sqlite3_errstr(sqliteCode) +
                        "); what was saved before is kept.");
}

namespace {

// Prepared statements kept for the next use of the same text on the same connection: preparing
// is most of what a small access costs (a third of the browser's start, where the first runs of
// SQLite's parser are compiled as they come).
struct KeptStatement {
    sqlite3* db;
    sqlite3_stmt* statement;
};
std::mutex keptMutex;
std::vector<KeptStatement> keptStatements;

sqlite3_stmt* takeKeptStatement(sqlite3* db, const char* sql) {
    std::lock_guard hold(keptMutex);
    const auto it = std::find_if(keptStatements.begin(), keptStatements.end(), [&](const KeptStatement& k) {
        return k.db == db && std::strcmp(sqlite3_sql(k.statement), sql) == 0;
    });
    if (it == keptStatements.end()) {
        return nullptr;
    }
    sqlite3_stmt* statement = it->statement;
    keptStatements.erase(it);
    return statement;
}

void keepStatement(sqlite3* db, sqlite3_stmt* statement) {
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    std::lock_guard hold(keptMutex);
    // One of a text is enough: a second, in use at the same time, goes.
    const bool kept = std::any_of(keptStatements.begin(), keptStatements.end(), [&](const KeptStatement& k) {
        return k.db == db && std::strcmp(sqlite3_sql(k.statement), sqlite3_sql(statement)) == 0;
    });
    if (kept) {
        sqlite3_finalize(statement);
    } else {
        keptStatements.push_back({db, statement});
    }
}

} // namespace

void closeDatabase(sqlite3* db) {
    {
        std::lock_guard hold(keptMutex);
        std::erase_if(keptStatements, [&](const KeptStatement& k) {
            if (k.db != db) {
                return false;
            }
            sqlite3_finalize(k.statement);
            return true;
        });
    }
    sqlite3_close_v2(db);
}

void closeConnection(StoreState& s) {
    if (s.db != nullptr) {
        closeDatabase(s.db);
        s.db = nullptr;
    }
}

} // namespace store::detail

using namespace store::detail;

namespace {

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
    bool made = false;
    if (LONG error = placeStore(s, path, made); error != ERROR_SUCCESS) {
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
    // A store this call has just laid out is the game's own: its checks are for stores found.
    const std::string why = made && rc == SQLITE_OK ? std::string() : whyUnfit(db, path, rc);
    if (isBusy(rc)) {
        // Another program holds the store: this call fails, a later one tries again.
        closeDatabase(db);
        s.path = path;
        return enterBusy(s, path, true);
    }
    if (!why.empty()) {
        closeDatabase(db);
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

void closeStore() {
    StoreState& s = state();
    std::unique_lock lock(s.mutex);
    resetLocked(lock);
}

namespace store {

Statement::Statement(sqlite3* db, const char* sql) : db_(db) {
    statement_ = takeKeptStatement(db, sql);
    if (statement_ == nullptr) {
        status_ = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement_, nullptr);
    }
}

Statement::~Statement() {
    if (statement_ != nullptr) {
        keepStatement(db_, statement_);
    }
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

LONG detail::transactionLocked(StoreState& s, bool writes, const Body& body) {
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
            // The write lock is held: the commit gets the short wait for readers to finish.
            const bool writesWereBusy = s.writesBusy;
            s.writesBusy = s.writesBusy && !writes;
            if (int rc = exec(db, "COMMIT"); rc != SQLITE_OK) {
                s.writesBusy = writesWereBusy;
                result = isBusy(rc) ? enterBusy(s, s.path, !writes) : errorFor(rc);
            } else {
                s.writesBusy = writesWereBusy;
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

namespace {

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

} // namespace store
} // namespace platform
