// The page mounts the store's folder from IndexedDB before the program starts (IDBFS). SQLite keeps
// its files in the module's memory (each call into the folder is a round trip to the page's
// thread), and the end of each write transaction that changed the store puts it back in the folder
// and copies the folder to IndexedDB, the program waiting until it is done: no file changes while
// the copy is taken.
#include "platform/browser/web_store.h"

#include "platform/store/memory_files.h"

#include <emscripten/em_asm.h>
#include <emscripten/threading.h>
#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>

namespace platform::web {

namespace {

constexpr double SyncTimeoutMs = 10000;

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

std::mutex copying; // one copy to IndexedDB at a time
std::mutex holding;
bool held = false;
bool heldBack = false; // a write was held back

void flush() {
    std::lock_guard one(copying);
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
    sqlite3_vfs* layer = store::memoryFiles([](const char*) {
        {
            std::lock_guard hold(holding);
            if (held) {
                heldBack = true;
                return;
            }
        }
        flush();
    });
    if (layer != nullptr) {
        sqlite3_vfs_register(layer, 1);
    }
}

void holdStoreCopies() {
    std::lock_guard hold(holding);
    held = true;
}

void releaseStoreCopies() {
    bool copy = false;
    {
        std::lock_guard hold(holding);
        copy = heldBack;
        held = false;
        heldBack = false;
    }
    if (copy) {
        flush();
    }
}

} // namespace platform::web
