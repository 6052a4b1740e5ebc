// The device's object store: one SQLite file that holds the registry and the property databases,
// so that settings and scores survive every restart, crash and second copy of the program.
#pragma once

#include "platform/store/fold.h"
#include "platform/store/owner.h"
#include "platform/system/types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

// The store lives in the folder given here (the --store flag), else in $QUINTAROLE_STORE, else in
// $XDG_DATA_HOME/quintarole, else in ~/.local/share/quintarole. An empty folder name goes back to
// that default. A store already open is closed; the next call opens the new place.
void setStoreDirectory(const std::string& directory);
std::string storeDirectory();
std::string storeFilePath();
// The store's error when another program keeps it busy.
constexpr LONG ERROR_BUSY = 170;
// True while another program keeps the store busy: after one short wait, accesses no longer wait
// for it, until one finds it free again.
bool storeIsBusy();
// At the end of the program: what was kept is saved, waiting as long as another program that keeps
// the store busy makes progress (within a bound); one line names whatever could still not be saved.
void finishStore();
// Changes whenever the store is let go of (closeStore, setStoreDirectory), and what was kept with
// it: a layer that keeps copies of kept writes drops them then.
unsigned storeGeneration();
// Closes the store's connection; the next call opens it again and says its troubles again, as a
// new run would.
void closeStore();

namespace store {

// A prepared statement over the store's connection; every value is bound, never spliced. It is
// prepared once a connection and text, and kept for the next use while the connection is open.
class Statement {
  public:
    Statement(sqlite3* db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, double value);
    Statement& bindBlob(int index, const void* data, std::size_t size);
    Statement& bindBlob(int index, std::u16string_view text);
    Statement& bindText(int index, std::u16string_view text);
    // SQLITE_ROW, SQLITE_DONE or an error code; after the first error every step returns it.
    int step();
    // Runs a statement that returns no rows: SQLITE_DONE or an error code.
    int run();
    std::int64_t integer(int column) const;
    double real(int column) const;
    std::vector<BYTE> blob(int column) const;
    std::u16string blobText(int column) const;
    bool isNull(int column) const;

  private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
    int status_ = 0;
};

// The number of rows the last statement of this connection changed.
int changes(sqlite3* db);

// A body gets the open connection and returns ERROR_SUCCESS or the error code for its caller;
// SQLite result codes are turned into error codes with errorFor, inside a body only. Every store
// call a body makes (the registry's, the databases') joins its transaction.
using Body = std::function<LONG(sqlite3*)>;
// Reads under a shared lock; fails with the store's error when the store cannot be used.
LONG read(const Body& body);
// Runs the body as one write transaction: all of it is stored, or nothing.
LONG write(const Body& body);
// As write, but while the store is busy the body is kept and ERROR_SUCCESS given, with *kept set;
// such a body owns copies of everything it uses. `what` names what it saves, for the player.
LONG writeOrKeep(const std::string& what, const Body& body, bool* kept = nullptr);
// Keeps a body to be written when the store is free again, after what was kept before it: tried
// again every little while, on a thread of the store's own, and at every access. `saved` runs once
// its write has committed (with the store's lock held: it must not use the store).
void keepWrite(const std::string& what, const Body& body, std::function<void()> saved = nullptr);
// Runs steps as one write transaction: every store call they make joins it, so that another copy of
// the program sees all of it or none of it, and nothing of another copy's comes between its reads
// and its writes. ERROR_SUCCESS when it committed. While the store is busy: ERROR_BUSY, and steps
// are not run, unless keepWrites: then they run, their reads go to the store as they can, and the
// writes they make through writeOrKeep are kept, to be saved together (and ERROR_BUSY is given).
LONG inOneWrite(const std::function<void()>& steps, bool keepWrites = false);
// The error code for a SQLite result code; says the cause on stderr once a run.
LONG errorFor(int sqliteCode);

} // namespace store
} // namespace platform
