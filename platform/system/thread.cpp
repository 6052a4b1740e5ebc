// Threads, events and waits. Handles live in a table and are never reused; a wait holds its own
// share of the object, so a CloseHandle from another thread ends the wait with WAIT_FAILED.
#include "platform/system/thread.h"

#include "platform/system/sent_work.h"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <system_error>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Keeps events and threads as shared wait objects in one handle table, all of their state guarded
// by waitLock(). A state change (SetEvent, a thread routine returning, CloseHandle) is made under
// that lock and then announced through the object's condition variable. WaitForSingleObject looks
// the handle up once, then loops on the object itself, rechecking its state after each wake-up and
// running sent work in between. Sent work and foreign handles reach this code through two
// registered pointers, both null until set.
struct WaitObject {
    enum class Kind { Event, Thread } kind = Kind::Event;
    bool manualReset = true;
    bool signalled = false;
    bool closed = false;
    int waiting = 0; // WaitForSingleObject calls under way on it
    std::condition_variable changed;
};

// Counts a wait on the object while it lasts; made and dropped with waitLock() held.
struct CountedWait {
    explicit CountedWait(WaitObject& o) : object(o) { ++object.waiting; }
    ~CountedWait() { --object.waiting; }
    CountedWait(const CountedWait&) = delete;
    CountedWait& operator=(const CountedWait&) = delete;
    WaitObject& object;
};

// Guarded by waitLock(), which the window manager shares, so that a wait on the window thread can
// watch both the object and the messages sent to the thread.
std::map<std::uintptr_t, std::shared_ptr<WaitObject>>& table() {
    // Never freed, so a detached thread still running while statics are destroyed finds the map
    // intact.
    static auto* objects = new std::map<std::uintptr_t, std::shared_ptr<WaitObject>>();
    return *objects;
}
std::uintptr_t nextHandle = 0x10000;

std::atomic<const platform::SentWork*> sentWork{nullptr};

std::atomic<DWORD> nextThreadId{1};
// 0 means no id yet; real ids start at 1.
thread_local DWORD currentThreadId = 0;

// Call with waitLock() held. The step of 4 keeps the two low bits clear: the first handle is
// 0x10004, the next 0x10008.
HANDLE addLocked(std::shared_ptr<WaitObject> object) {
    nextHandle += 4;
    table()[nextHandle] = std::move(object);
    return reinterpret_cast<HANDLE>(nextHandle);
}

std::shared_ptr<WaitObject> lookupLocked(HANDLE handle) {
    auto it = table().find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == table().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return it->second;
}

} // namespace

DWORD GetCurrentThreadId() {
    if (currentThreadId == 0) {
        currentThreadId = nextThreadId.fetch_add(1, std::memory_order_relaxed);
    }
    return currentThreadId;
}

HANDLE CreateThread(SECURITY_ATTRIBUTES*, DWORD, LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD,
                    LPDWORD threadId) {
    if (start == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto object = std::make_shared<WaitObject>();
    object->kind = WaitObject::Kind::Thread;
    HANDLE handle;
    {
        std::lock_guard lock(platform::waitLock());
        handle = addLocked(object);
    }
    // Drawn before the thread starts, so that the new thread and the caller get the same number; a
    // failed start leaves a gap in the ids.
    const DWORD id = nextThreadId.fetch_add(1, std::memory_order_relaxed);
    try {
        // The lambda's own share keeps the object alive when the handle is closed while the
        // routine still runs. The routine's return value is dropped.
        std::thread([object, start, parameter, id] {
            currentThreadId = id;
            start(parameter);
            {
                std::lock_guard lock(platform::waitLock());
                object->signalled = true;
            }
            object->changed.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        std::lock_guard lock(platform::waitLock());
        table().erase(reinterpret_cast<std::uintptr_t>(handle));
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (threadId != nullptr) {
        *threadId = id;
    }
    return handle;
}

// The name is ignored: two calls with the same name make two separate events.
HANDLE CreateEventW(SECURITY_ATTRIBUTES*, BOOL manualReset, BOOL initialState, LPCWSTR) {
    auto object = std::make_shared<WaitObject>();
    object->manualReset = manualReset != FALSE;
    object->signalled = initialState != FALSE;
    std::lock_guard lock(platform::waitLock());
    return addLocked(std::move(object));
}

BOOL SetEvent(HANDLE event) {
    std::shared_ptr<WaitObject> object;
    {
        std::lock_guard lock(platform::waitLock());
        object = lookupLocked(event);
        if (!object || object->kind != WaitObject::Kind::Event) {
            return FALSE;
        }
        object->signalled = true;
    }
    // Wakes every waiter even for an auto-reset event: of three, the first to get the lock clears
    // the signal and the other two go back to sleep.
    object->changed.notify_all();
    return TRUE;
}

BOOL ResetEvent(HANDLE event) {
    std::lock_guard lock(platform::waitLock());
    auto object = lookupLocked(event);
    if (!object || object->kind != WaitObject::Kind::Event) {
        return FALSE;
    }
    object->signalled = false;
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD timeoutMs) {
    std::unique_lock lock(platform::waitLock());
    auto object = lookupLocked(handle);
    if (!object) {
        return WAIT_FAILED;
    }
    // With a timeout of 0 the deadline is already reached at the check below, so the call only
    // polls.
    const auto deadline = timeoutMs == INFINITE ? Clock::time_point::max()
                                                : Clock::now() + std::chrono::milliseconds(timeoutMs);
    const DWORD self = GetCurrentThreadId();
    // Declared after the lock and the share, so it is destroyed first, with the lock held and the
    // object alive.
    const CountedWait counted(*object);
    for (;;) {
        // Tested before the signal, so a closed object fails the wait even if it is signalled.
        if (object->closed) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        if (object->signalled) {
            // A finished thread stays signalled, so every later wait on it succeeds at once.
            if (object->kind == WaitObject::Kind::Event && !object->manualReset) {
                object->signalled = false; // one SetEvent, one released wait
            }
            return WAIT_OBJECT_0;
        }
        // The window thread goes on answering messages sent to its windows while it waits.
        const platform::SentWork* work = sentWork.load(std::memory_order_acquire);
        if (work != nullptr && work->pending(self)) {
            // The mutex is not recursive, and the work may itself call SetEvent or CloseHandle.
            // Everything may have changed meanwhile, hence the fresh pass.
            lock.unlock();
            work->run();
            lock.lock();
            continue;
        }
        if (Clock::now() >= deadline) {
            return WAIT_TIMEOUT;
        }
        if (work != nullptr) {
            work->interruptWith(self, &object->changed);
        }
        if (deadline == Clock::time_point::max()) {
            object->changed.wait(lock);
        } else {
            object->changed.wait_until(lock, deadline);
        }
        if (work != nullptr) {
            // Withdrawn after each sleep, before a return can drop the share that keeps the
            // condition variable alive.
            work->interruptWith(self, nullptr);
        }
    }
}

namespace {

std::atomic<platform::HandleCloser> foreignCloser{nullptr};

} // namespace

std::mutex& platform::waitLock() {
    static auto* lock = new std::mutex(); // never destroyed: threads still running at exit use it
    return *lock;
}

// Searches the table directly, since lookupLocked() would change the last error for an unknown
// handle.
int platform::threadsWaitingOn(HANDLE handle) {
    std::lock_guard lock(waitLock());
    auto found = table().find(reinterpret_cast<std::uintptr_t>(handle));
    return found != table().end() ? found->second->waiting : 0;
}

void platform::registerSentWork(const SentWork* work) {
    sentWork.store(work, std::memory_order_release);
}

// There is one slot: a later closer replaces the earlier one.
void platform::registerHandleCloser(HandleCloser closer) {
    foreignCloser.store(closer, std::memory_order_release);
}

BOOL CloseHandle(HANDLE handle) {
    // Asked first and without waitLock() held; only a handle it declines is looked up here.
    if (const platform::HandleCloser closer = foreignCloser.load(std::memory_order_acquire);
        closer != nullptr && closer(handle)) {
        return TRUE;
    }
    std::shared_ptr<WaitObject> object;
    {
        std::lock_guard lock(platform::waitLock());
        object = lookupLocked(handle);
        if (!object) {
            return FALSE;
        }
        table().erase(reinterpret_cast<std::uintptr_t>(handle));
        // Waiters hold the object, not the table entry, so this flag is how they learn of the
        // close.
        object->closed = true;
    }
    object->changed.notify_all();
    return TRUE;
}
