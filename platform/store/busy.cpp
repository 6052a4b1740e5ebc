// The store while another program keeps it busy: one short wait a busy spell, no wait after it;
// what cannot wait is kept in the order made, tried again every little while on a thread of the
// store's own and at every access, and saved at the program's end with a wait bounded by the other
// program's progress. Nothing kept is said to be saved before its write has committed.
#include "platform/store/internal.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <sys/stat.h>

namespace platform {
namespace store::detail {

namespace {

// The one wait of a busy spell: long enough for a second copy's write to finish, short enough
// that the game never stalls on it. After it the store counts as busy, accesses do not wait, and
// a write that finds it busy is kept until it is free, so nothing is lost by giving up early.
constexpr int BusyTimeoutMs = 50;
// The longest wait for a program that works on the store while it is waited for.
constexpr int WorkedOnWaitMs = 250;
// What was kept is tried again this often while the game is idle.
constexpr int RetryEveryMs = 200;
// At the end of the program, what was kept is tried in waits of this length, for as long as the
// program that keeps the store busy changes it, until it has done nothing for NoProgressMs, and
// never longer than FinishBoundMs in all.
constexpr int FinishStepMs = 100;
constexpr int NoProgressMs = 3000;
constexpr int FinishBoundMs = 60000;

int busyTimeout(const StoreState& s, bool writing) {
    if (s.finishing) {
        return FinishStepMs;
    }
    return (writing ? s.writesBusy : s.readsBusy) ? 0 : BusyTimeoutMs;
}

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

void startRetrier(StoreState& s);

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
            s.retrierWake.wait_for(lock, std::chrono::milliseconds(RetryEveryMs),
                                   [&s] { return s.retrierStop; });
            if (!s.retrierStop && !s.finishing) {
                doKept();
            }
        }
        s.retrierRunning = false;
    });
}

} // namespace

thread_local bool accessWrites = false;

// SQLite's wait for a lock another program holds, called with the state locked: short steps, so
// that a store shared with a second copy that writes often is still taken between its writes, for
// as long as busyTimeout allows at the start of the wait. A program that works on the store (the
// file or its journal changes: copies of the game writing in turn) is waited for longer, and even
// in a busy spell, as its writes end soon; one that holds a lock idle is not.
int waitForTheLock(void*, int count) {
    thread_local std::chrono::steady_clock::time_point start;
    thread_local std::chrono::steady_clock::time_point until;
    thread_local std::string trace;
    thread_local bool lengthened = false;
    const auto now = std::chrono::steady_clock::now();
    StoreState& s = state();
    if (count == 0) {
        start = now;
        lengthened = false;
        trace = traceOfWork(s.path);
        int timeout = busyTimeout(s, accessWrites);
        if (timeout == 0 && trace != s.lastTrace) {
            timeout = BusyTimeoutMs; // worked on since the spell's last look
        }
        s.lastTrace = trace;
        until = now + std::chrono::milliseconds(timeout);
    } else if (!lengthened && !s.finishing && now < until && traceOfWork(s.path) != trace) {
        lengthened = true;
        until = std::max(until, start + std::chrono::milliseconds(WorkedOnWaitMs));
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
        std::fprintf(
            stderr, "quintarole: the game store %s is kept busy by another program; %s\n", path.c_str(),
            reading && !s.everRead
                ? "the game plays on its default settings until the store is free, and then reads it; "
                  "what it saves meanwhile is kept until then."
                : "the game plays on without waiting for it, and what it saves meanwhile is kept "
                  "until the store is free.");
    }
    if (!s.readsBusy && !s.writesBusy) {
        s.lastTrace = traceOfWork(path);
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

} // namespace store::detail

using namespace store::detail;

bool storeIsBusy() {
    StoreState& s = state();
    std::lock_guard lock(s.mutex);
    return s.readsBusy || s.writesBusy;
}

void finishStore() {
    StoreState& s = state();
    std::unique_lock lock(s.mutex);
    if (s.kept.empty()) {
        // A retrier that emptied the list has ended its work but still wants its join; one that
        // is in the middle of a write finishes it first.
        stopRetrier(lock);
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

namespace store {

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
    keepLocked(s, {what,
                   [writes](sqlite3* db) {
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
