// The parts of the object store that its three files share: the store's state for this run, the
// transaction a thread runs, and what each file gives the other two. store.cpp opens and closes the
// store and runs its transactions; busy.cpp waits for another program's lock and keeps what cannot
// wait; store_file.cpp places, makes, checks and recovers the file. All of it with the state's lock
// held, unless a function says otherwise.
#pragma once

#include "platform/store/store.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace platform::store::detail {

inline constexpr const char* StoreFileName = "store.db";

// What kind of trouble has been said on stderr this run: each kind once.
enum Trouble { Unusable, CannotSave, Recovered, TroubleKinds };

// A write that could not be done while the store was busy, kept to be done when it is free.
struct Kept {
    std::string what;
    Body body;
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
    std::string lastTrace; // of the file and its journal, when a busy access last looked
    bool readsBusy = false;
    bool writesBusy = false;
    bool everRead = false;  // this run has read the store: what it shows is the store's
    bool sayFree = false;   // a busy spell has ended: said once what was kept is in
    bool finishing = false; // the program's end: what is kept gets its last, longer waits
    std::deque<Kept> kept;
    bool flushing = false;
    std::atomic<unsigned> generation{0}; // counts the resets, which forget what was kept; read unlocked
    // The thread that tries what was kept again every little while, until nothing is.
    std::thread retrier;
    std::condition_variable_any retrierWake;
    bool retrierStop = false;
    bool retrierRunning = false;
};

StoreState& state();

// The transaction this thread runs, which the store calls of its body join. While it collects,
// the store was busy at its start: its keepable writes are gathered to be kept as one.
struct Scope {
    sqlite3* db = nullptr;
    bool collecting = false;
    std::vector<Kept> collected;
};
extern thread_local Scope* currentScope;

struct ScopeGuard {
    Scope* previous;
    explicit ScopeGuard(Scope* scope) : previous(currentScope) { currentScope = scope; }
    ~ScopeGuard() { currentScope = previous; }
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;
};

// store.cpp: opening, closing, and the transactions.
void say(Trouble kind, const std::string& text);
void sayCannotSave(const std::string& path, int sqliteCode);
// Closes a connection, with the statements kept for it.
void closeDatabase(sqlite3* db);
void closeConnection(StoreState& s);
// Opens the store when it is not open yet and runs the body in one transaction of its kind.
LONG transactionLocked(StoreState& s, bool writes, const Body& body);

// busy.cpp: the wait for another program's lock, and what is kept while it lasts.
// Whether the access under way on this thread writes, for the wait.
extern thread_local bool accessWrites;
int waitForTheLock(void*, int count);
LONG enterBusy(StoreState& s, const std::string& path, bool reading);
void leaveBusy(StoreState& s, bool wrote);
bool isBusy(int sqliteCode);
// Does what was kept; called without the lock or with it held once.
void doKept();
// With the lock held once, which is let go of while the retrier ends.
void stopRetrier(std::unique_lock<std::recursive_mutex>& lock);

// store_file.cpp: the file itself.
// Set by SQLite's log when an open on this thread rolled back a journal.
extern thread_local bool journalRolledBack;
std::string resolveDirectory(const std::string& chosen);
int exec(sqlite3* db, const char* sql);
sqlite3* openConnection(const std::string& path, int flags, int& rc);
LONG errorCode(int sqliteCode);
LONG unusable(const std::string& path, const std::string& why, LONG error);
LONG placeStore(const StoreState& s, std::string& path, bool& made);
int recoverLeftovers(sqlite3* db, bool strayWal, int& folded);
std::string whyUnfit(sqlite3* db, const std::string& path, int& rc);
bool removeStrayJournal(sqlite3* db, const std::string& path);

} // namespace platform::store::detail
