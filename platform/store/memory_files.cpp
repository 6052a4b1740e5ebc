#include "platform/store/memory_files.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace platform::store {

namespace {

sqlite3_vfs* base = nullptr;
WrittenBack writtenBack;

struct File;

// One file's bytes, shared by every connection of this program that has it open.
struct Content {
    std::string name; // its key in `files`; empty once deleted, or for a nameless temporary file
    bool mainDatabase = false;
    bool inFolder = false; // a file of this name is in the folder too (and goes with a delete)
    std::vector<unsigned char> bytes;
    int opened = 0;
    // The bytes the folder's file lacks, for a main database.
    std::size_t changedFrom = SIZE_MAX;
    std::size_t changedTo = 0;
    bool shrunk = false;
    int readers = 0;          // connections holding SHARED or more
    File* writer = nullptr;   // the connection holding RESERVED or more
};

std::mutex mutex; // guards every Content and the table
std::map<std::string, Content*, std::less<>> files;

struct alignas(8) File {
    sqlite3_file file; // first, so that SQLite's pointer is ours
    sqlite3_file* real; // the folder's file under a main database; else unopened
    Content* content;
    int lock;
};

File* fileOf(sqlite3_file* file) {
    return reinterpret_cast<File*>(file);
}

// The journal or log of a main database that is open: SQLite asks for them at every transaction,
// and this program's own are in memory, the folder's taken along when the database was opened.
bool companionOfAnOpenDatabase(std::string_view name) {
    for (std::string_view suffix : {"-journal", "-wal"}) {
        if (name.ends_with(suffix)) {
            const auto it = files.find(name.substr(0, name.size() - suffix.size()));
            return it != files.end() && it->second->mainDatabase;
        }
    }
    return false;
}

// The bytes of a file in the folder, through the layer below; false when it could not be read.
bool readFromFolder(sqlite3_file* real, std::vector<unsigned char>& bytes) {
    sqlite3_int64 size = 0;
    if (real->pMethods->xFileSize(real, &size) != SQLITE_OK) {
        return false;
    }
    bytes.resize(static_cast<std::size_t>(size));
    return size == 0 || real->pMethods->xRead(real, bytes.data(), static_cast<int>(size), 0) == SQLITE_OK;
}

// A journal or log left in the folder beside a database being opened, taken into memory.
void takeAlong(const std::string& name) {
    int there = 0;
    if (files.count(name) != 0 || base->xAccess(base, name.c_str(), SQLITE_ACCESS_EXISTS, &there) != SQLITE_OK ||
        !there) {
        return;
    }
    std::vector<char> space(static_cast<std::size_t>(base->szOsFile));
    auto* real = reinterpret_cast<sqlite3_file*>(space.data());
    int flags = SQLITE_OPEN_READONLY;
    auto* content = new Content;
    if (base->xOpen(base, name.c_str(), real, SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_JOURNAL, &flags) ==
            SQLITE_OK &&
        readFromFolder(real, content->bytes)) {
        content->name = name;
        content->inFolder = true;
        files[name] = content;
    } else {
        delete content;
    }
    if (real->pMethods != nullptr) {
        real->pMethods->xClose(real);
    }
}

// Puts what a write changed back in the folder's file; false when the layer below refused it.
bool writeBack(File* f) {
    Content& c = *f->content;
    if (!c.mainDatabase || f->real->pMethods == nullptr || (c.changedFrom == SIZE_MAX && !c.shrunk)) {
        return false;
    }
    int rc = SQLITE_OK;
    if (c.shrunk) {
        rc = f->real->pMethods->xTruncate(f->real, static_cast<sqlite3_int64>(c.bytes.size()));
    }
    const std::size_t to = std::min(c.changedTo, c.bytes.size());
    if (rc == SQLITE_OK && c.changedFrom < to) {
        rc = f->real->pMethods->xWrite(f->real, c.bytes.data() + c.changedFrom, static_cast<int>(to - c.changedFrom),
                                       static_cast<sqlite3_int64>(c.changedFrom));
    }
    c.changedFrom = SIZE_MAX;
    c.changedTo = 0;
    c.shrunk = false;
    return rc == SQLITE_OK;
}

void forget(Content* content) {
    if (!content->name.empty()) {
        files.erase(content->name);
    }
    delete content;
}

int fileClose(sqlite3_file* file) {
    File* f = fileOf(file);
    std::unique_lock hold(mutex);
    Content* c = f->content;
    const bool written = writeBack(f);
    const std::string name = c->name;
    if (--c->opened == 0 && (c->mainDatabase || c->name.empty())) {
        forget(c); // the folder has the database; a nameless file is gone with its last connection
    }
    hold.unlock();
    if (written && writtenBack) {
        writtenBack(name.c_str());
    }
    if (f->real->pMethods != nullptr) {
        f->real->pMethods->xClose(f->real);
    }
    return SQLITE_OK;
}

int fileRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    std::lock_guard hold(mutex);
    const std::vector<unsigned char>& bytes = fileOf(file)->content->bytes;
    const auto from = static_cast<std::size_t>(offset);
    const std::size_t have = from < bytes.size() ? std::min<std::size_t>(amount, bytes.size() - from) : 0;
    if (have > 0) {
        std::memcpy(buffer, bytes.data() + from, have);
    }
    if (have < static_cast<std::size_t>(amount)) {
        std::memset(static_cast<char*>(buffer) + have, 0, amount - have);
        return SQLITE_IOERR_SHORT_READ;
    }
    return SQLITE_OK;
}

int fileWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
    std::lock_guard hold(mutex);
    Content& c = *fileOf(file)->content;
    const auto from = static_cast<std::size_t>(offset);
    try {
        if (from + amount > c.bytes.size()) {
            c.bytes.resize(from + amount);
        }
    } catch (const std::bad_alloc&) {
        return SQLITE_FULL;
    }
    std::memcpy(c.bytes.data() + from, buffer, amount);
    c.changedFrom = std::min(c.changedFrom, from);
    c.changedTo = std::max(c.changedTo, from + amount);
    return SQLITE_OK;
}

int fileTruncate(sqlite3_file* file, sqlite3_int64 size) {
    std::lock_guard hold(mutex);
    Content& c = *fileOf(file)->content;
    if (static_cast<std::size_t>(size) < c.bytes.size()) {
        c.bytes.resize(static_cast<std::size_t>(size));
        c.shrunk = true;
    }
    return SQLITE_OK;
}

// The folder's file is written when the transaction ends, all of it at once.
int fileSync(sqlite3_file*, int) {
    return SQLITE_OK;
}

int fileSize(sqlite3_file* file, sqlite3_int64* size) {
    std::lock_guard hold(mutex);
    *size = static_cast<sqlite3_int64>(fileOf(file)->content->bytes.size());
    return SQLITE_OK;
}

// SQLite's locking rules, between this program's connections: readers share, one writer reserves,
// and a writer waiting to commit (PENDING) keeps new readers out until the old ones are gone.
int fileLock(sqlite3_file* file, int level) {
    File* f = fileOf(file);
    std::lock_guard hold(mutex);
    Content& c = *f->content;
    if (f->lock >= level) {
        return SQLITE_OK;
    }
    if (level == SQLITE_LOCK_SHARED) {
        if (c.writer != nullptr && c.writer != f && c.writer->lock >= SQLITE_LOCK_PENDING) {
            return SQLITE_BUSY;
        }
        ++c.readers;
        f->lock = SQLITE_LOCK_SHARED;
        return SQLITE_OK;
    }
    if (c.writer != nullptr && c.writer != f) {
        return SQLITE_BUSY;
    }
    c.writer = f;
    if (level == SQLITE_LOCK_RESERVED) {
        f->lock = SQLITE_LOCK_RESERVED;
        return SQLITE_OK;
    }
    f->lock = SQLITE_LOCK_PENDING;
    if (c.readers > 1) {
        return SQLITE_BUSY;
    }
    f->lock = level;
    return SQLITE_OK;
}

// The end of a write transaction puts the database back in the folder, and says so.
int fileUnlock(sqlite3_file* file, int level) {
    File* f = fileOf(file);
    std::unique_lock hold(mutex);
    Content& c = *f->content;
    if (f->lock <= level) {
        return SQLITE_OK;
    }
    bool written = false;
    if (f->lock >= SQLITE_LOCK_RESERVED) {
        written = writeBack(f);
        c.writer = nullptr;
    }
    if (level == SQLITE_LOCK_NONE) {
        --c.readers;
    }
    f->lock = level;
    const std::string name = c.name;
    hold.unlock();
    if (written && writtenBack) {
        writtenBack(name.c_str());
    }
    return SQLITE_OK;
}

int fileCheckReservedLock(sqlite3_file* file, int* out) {
    std::lock_guard hold(mutex);
    *out = fileOf(file)->content->writer != nullptr ? 1 : 0;
    return SQLITE_OK;
}

int fileControl(sqlite3_file* file, int op, void* arg) {
    File* f = fileOf(file);
    switch (op) {
    case SQLITE_FCNTL_LOCKSTATE:
        *static_cast<int*>(arg) = f->lock;
        return SQLITE_OK;
    case SQLITE_FCNTL_SIZE_HINT:
    case SQLITE_FCNTL_CHUNK_SIZE:
        return SQLITE_OK;
    case SQLITE_FCNTL_HAS_MOVED:
        // Whether the folder's file is still the one this connection writes back to.
        if (f->real->pMethods != nullptr) {
            return f->real->pMethods->xFileControl(f->real, op, arg);
        }
        *static_cast<int*>(arg) = 0;
        return SQLITE_OK;
    default:
        return SQLITE_NOTFOUND;
    }
}

int fileSectorSize(sqlite3_file*) {
    return 4096;
}

int fileDeviceCharacteristics(sqlite3_file*) {
    return SQLITE_IOCAP_POWERSAFE_OVERWRITE;
}

const sqlite3_io_methods methods = {
    1,
    fileClose,
    fileRead,
    fileWrite,
    fileTruncate,
    fileSync,
    fileSize,
    fileLock,
    fileUnlock,
    fileCheckReservedLock,
    fileControl,
    fileSectorSize,
    fileDeviceCharacteristics,
    nullptr, // no shared memory, so no write-ahead log: the store never keeps one
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

int vfsOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    File* f = fileOf(file);
    f->file.pMethods = nullptr;
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    f->real->pMethods = nullptr;
    f->content = nullptr;
    f->lock = SQLITE_LOCK_NONE;
    const bool mainDatabase = (flags & SQLITE_OPEN_MAIN_DB) != 0 && name != nullptr;
    if (mainDatabase) {
        // Opened below too: what the folder holds, and where it goes back.
        if (int rc = base->xOpen(base, name, f->real, flags, outFlags); rc != SQLITE_OK) {
            return rc;
        }
    }
    std::lock_guard hold(mutex);
    const auto it = name != nullptr ? files.find(name) : files.end();
    Content* c = it != files.end() ? it->second : nullptr;
    if (c == nullptr) {
        if (!mainDatabase && (flags & SQLITE_OPEN_CREATE) == 0) {
            return SQLITE_CANTOPEN;
        }
        c = new Content;
        c->mainDatabase = mainDatabase;
        if (mainDatabase && !readFromFolder(f->real, c->bytes)) {
            delete c;
            f->real->pMethods->xClose(f->real);
            f->real->pMethods = nullptr;
            return SQLITE_IOERR_READ;
        }
        // A temporary file is nobody else's: it gets no name to be found by.
        if (name != nullptr && (flags & SQLITE_OPEN_DELETEONCLOSE) == 0) {
            c->name = name;
            files[c->name] = c;
        }
        if (mainDatabase) {
            takeAlong(c->name + "-journal");
            takeAlong(c->name + "-wal");
        }
    }
    ++c->opened;
    f->content = c;
    f->file.pMethods = &methods;
    if (outFlags != nullptr) {
        *outFlags = flags;
    }
    return SQLITE_OK;
}

int vfsDelete(sqlite3_vfs*, const char* name, int syncDirectory) {
    std::unique_lock hold(mutex);
    const auto it = files.find(name);
    if (it == files.end()) {
        hold.unlock();
        return base->xDelete(base, name, syncDirectory);
    }
    Content* c = it->second;
    const bool inFolder = c->inFolder;
    files.erase(it);
    c->name.clear();
    if (c->opened == 0) {
        delete c;
    }
    hold.unlock();
    if (inFolder) {
        const int rc = base->xDelete(base, name, syncDirectory);
        return rc == SQLITE_IOERR_DELETE_NOENT ? SQLITE_OK : rc;
    }
    return SQLITE_OK;
}

int vfsAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
    {
        std::lock_guard hold(mutex);
        if (const auto it = files.find(name); it != files.end()) {
            *out = flags == SQLITE_ACCESS_EXISTS ? !it->second->bytes.empty() : 1;
            return SQLITE_OK;
        }
        if (companionOfAnOpenDatabase(name)) {
            *out = 0;
            return SQLITE_OK;
        }
    }
    return base->xAccess(base, name, flags, out);
}

int vfsFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return base->xFullPathname(base, name, size, out);
}
int vfsRandomness(sqlite3_vfs*, int size, char* out) {
    return base->xRandomness(base, size, out);
}
int vfsSleep(sqlite3_vfs*, int microseconds) {
    return base->xSleep(base, microseconds);
}
int vfsCurrentTime(sqlite3_vfs*, double* out) {
    return base->xCurrentTime(base, out);
}
int vfsLastError(sqlite3_vfs*, int size, char* out) {
    return base->xGetLastError(base, size, out);
}
int vfsCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
    return base->xCurrentTimeInt64(base, out);
}

} // namespace

sqlite3_vfs* memoryFiles(WrittenBack written) {
    static sqlite3_vfs layer{};
    static std::once_flag once;
    std::call_once(once, [&] {
        if (sqlite3_initialize() != SQLITE_OK || (base = sqlite3_vfs_find(nullptr)) == nullptr) {
            return;
        }
        writtenBack = std::move(written);
        layer.iVersion = 2;
        layer.szOsFile = static_cast<int>(sizeof(File)) + base->szOsFile;
        layer.mxPathname = base->mxPathname;
        layer.zName = "quintarole-memory";
        layer.xOpen = vfsOpen;
        layer.xDelete = vfsDelete;
        layer.xAccess = vfsAccess;
        layer.xFullPathname = vfsFullPathname;
        layer.xRandomness = vfsRandomness;
        layer.xSleep = vfsSleep;
        layer.xCurrentTime = vfsCurrentTime;
        layer.xGetLastError = vfsLastError;
        layer.xCurrentTimeInt64 = vfsCurrentTimeInt64;
        sqlite3_vfs_register(&layer, 0);
    });
    return layer.zName != nullptr ? &layer : nullptr;
}

} // namespace platform::store
