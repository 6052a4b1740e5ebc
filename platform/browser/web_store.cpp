// The page mounts the store's folder from IndexedDB before the program starts (IDBFS). Files
// there live in memory; this wraps SQLite's own file layer so that the end of each write
// transaction (the database lock dropping below RESERVED) copies the folder back to IndexedDB,
// the program waiting until it is done: no file changes while the copy is taken.
#include "platform/browser/web_store.h"

#include <emscripten/em_asm.h>
#include <emscripten/threading.h>
#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace platform::web {

namespace {

constexpr double SyncTimeoutMs = 10000;

sqlite3_vfs* base = nullptr;

struct alignas(8) File {
    sqlite3_file file; // first, so that SQLite's pointer is ours
    sqlite3_file* real;
    int lock;
    bool mainDatabase;
};

// The word the page's thread answers in: 1 done, 2 failed. It is on the heap because after a
// time-out the page may still answer, and must not write into a stack frame that is gone.
using PageAnswer = std::atomic<std::uint32_t>;

// Waits for the page's answer; false when it failed or took too long. An unanswered word is left
// to the page.
bool awaitPage(PageAnswer* done) {
    while (done->load() == 0 && emscripten_futex_wait(done, 0, SyncTimeoutMs) != -ETIMEDOUT) {
    }
    const std::uint32_t answer = done->load();
    if (answer != 0) {
        delete done;
    }
    return answer == 1;
}

void flush() {
    static std::atomic<bool> warned{false};
    auto* done = new PageAnswer{0};
    MAIN_THREAD_ASYNC_EM_ASM(
        {
            var answered = false;
            function answer(error) {
                if (!answered) {
                    answered = true;
                    Atomics.store(HEAP32, $0 >> 2, error ? 2 : 1);
                    Atomics.notify(HEAP32, $0 >> 2);
                }
            }
            Module.quintaroleStoreAborted = answer;
            FS.syncfs(false, answer);
        },
        done);
    if (!awaitPage(done) && !warned.exchange(true)) {
        std::fprintf(stderr, "quintarole: the browser did not keep the store; changes last until the "
                             "page is closed\n");
        MAIN_THREAD_ASYNC_EM_ASM({ Module.quintarole.storage('unkept'); });
    }
}

sqlite3_file* real(sqlite3_file* file) {
    return reinterpret_cast<File*>(file)->real;
}

int fileClose(sqlite3_file* file) {
    return real(file)->pMethods->xClose(real(file));
}
int fileRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    return real(file)->pMethods->xRead(real(file), buffer, amount, offset);
}
int fileWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
    return real(file)->pMethods->xWrite(real(file), buffer, amount, offset);
}
int fileTruncate(sqlite3_file* file, sqlite3_int64 size) {
    return real(file)->pMethods->xTruncate(real(file), size);
}
int fileSync(sqlite3_file* file, int flags) {
    return real(file)->pMethods->xSync(real(file), flags);
}
int fileSize(sqlite3_file* file, sqlite3_int64* size) {
    return real(file)->pMethods->xFileSize(real(file), size);
}
int fileLock(sqlite3_file* file, int level) {
    const int rc = real(file)->pMethods->xLock(real(file), level);
    if (rc == SQLITE_OK) {
        reinterpret_cast<File*>(file)->lock = level;
    }
    return rc;
}
int fileUnlock(sqlite3_file* file, int level) {
    File* f = reinterpret_cast<File*>(file);
    const int rc = f->real->pMethods->xUnlock(f->real, level);
    const bool wrote = f->lock >= SQLITE_LOCK_RESERVED && level < SQLITE_LOCK_RESERVED;
    if (rc == SQLITE_OK) {
        f->lock = level;
    }
    if (wrote && f->mainDatabase) {
        flush();
    }
    return rc;
}
int fileCheckReservedLock(sqlite3_file* file, int* out) {
    return real(file)->pMethods->xCheckReservedLock(real(file), out);
}
int fileControl(sqlite3_file* file, int op, void* arg) {
    return real(file)->pMethods->xFileControl(real(file), op, arg);
}
int fileSectorSize(sqlite3_file* file) {
    return real(file)->pMethods->xSectorSize(real(file));
}
int fileDeviceCharacteristics(sqlite3_file* file) {
    return real(file)->pMethods->xDeviceCharacteristics(real(file));
}
int fileShmMap(sqlite3_file* file, int page, int size, int extend, void volatile** out) {
    return real(file)->pMethods->xShmMap(real(file), page, size, extend, out);
}
int fileShmLock(sqlite3_file* file, int offset, int n, int flags) {
    return real(file)->pMethods->xShmLock(real(file), offset, n, flags);
}
void fileShmBarrier(sqlite3_file* file) {
    real(file)->pMethods->xShmBarrier(real(file));
}
int fileShmUnmap(sqlite3_file* file, int deleteFlag) {
    return real(file)->pMethods->xShmUnmap(real(file), deleteFlag);
}
int fileFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
    return real(file)->pMethods->xFetch(real(file), offset, amount, out);
}
int fileUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
    return real(file)->pMethods->xUnfetch(real(file), offset, page);
}

const sqlite3_io_methods methods = {
    3,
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
    fileShmMap,
    fileShmLock,
    fileShmBarrier,
    fileShmUnmap,
    fileFetch,
    fileUnfetch,
};

int vfsOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    File* f = reinterpret_cast<File*>(file);
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    f->lock = SQLITE_LOCK_NONE;
    f->mainDatabase = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    f->file.pMethods = nullptr;
    const int rc = base->xOpen(base, name, f->real, flags, outFlags);
    if (f->real->pMethods != nullptr) {
        // A real file layer older than ours would be asked for what it lacks.
        f->file.pMethods = f->real->pMethods->iVersion >= 3 ? &methods : f->real->pMethods;
    }
    return rc;
}

int vfsRemove(sqlite3_vfs*, const char* name, int syncDir) {
    return base->xDelete(base, name, syncDir);
}
int vfsAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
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

sqlite3_vfs wrapper = {};

} // namespace

void mountStore(const char* folder) {
    auto* done = new PageAnswer{0};
    MAIN_THREAD_ASYNC_EM_ASM(
        {
            var folder = UTF8ToString($0);
            function finish(error) {
                Atomics.store(HEAP32, $1 >> 2, error ? 2 : 1);
                Atomics.notify(HEAP32, $1 >> 2);
            }
            try {
                FS.mkdir(folder);
                // Without IndexedDB at all, IDBFS would end the program rather than fail.
                if (typeof indexedDB == 'undefined') {
                    finish('no IndexedDB');
                    return;
                }
                FS.mount(IDBFS, {}, folder);
            } catch (error) {
                finish(error);
                return;
            }
            FS.syncfs(
                true, function(error) {
                    // The browser closes the database when the site's storage is cleared.
                    var database = IDBFS.dbs[folder];
                    if (!error && database) {
                        database.addEventListener(
                            'close', function() { Module.quintarole.storage('lost'); });
                        // IDBFS does not hear a write aborted for want of room, and would never
                        // answer.
                        database.transaction = function() {
                            var transaction = IDBDatabase.prototype.transaction.apply(database, arguments);
                            transaction.addEventListener(
                                'abort', function() {
                                    if (Module.quintaroleStoreAborted) {
                                        Module.quintaroleStoreAborted(transaction.error || 'aborted');
                                    }
                                });
                            return transaction;
                        };
                    }
                    finish(error);
                });
        },
        folder, done);
    if (!awaitPage(done)) {
        std::fprintf(stderr, "quintarole: the browser keeps no storage for this page; settings and scores "
                             "last until it is closed\n");
        MAIN_THREAD_ASYNC_EM_ASM({ Module.quintarole.storage('none'); });
    }
}

void writeStoreThrough() {
    if (base != nullptr || sqlite3_initialize() != SQLITE_OK) {
        return;
    }
    base = sqlite3_vfs_find(nullptr);
    if (base == nullptr) {
        return;
    }
    wrapper.iVersion = 2;
    wrapper.szOsFile = static_cast<int>(sizeof(File)) + base->szOsFile;
    wrapper.mxPathname = base->mxPathname;
    wrapper.zName = "quintarole-web";
    wrapper.xOpen = vfsOpen;
    wrapper.xDelete = vfsRemove;
    wrapper.xAccess = vfsAccess;
    wrapper.xFullPathname = vfsFullPathname;
    wrapper.xDlOpen = nullptr;
    wrapper.xRandomness = vfsRandomness;
    wrapper.xSleep = vfsSleep;
    wrapper.xCurrentTime = vfsCurrentTime;
    wrapper.xGetLastError = vfsLastError;
    wrapper.xCurrentTimeInt64 = vfsCurrentTimeInt64;
    sqlite3_vfs_register(&wrapper, 1);
}

} // namespace platform::web
