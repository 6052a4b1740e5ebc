// How a wait reaches the messages sent to a thread that owns windows: the window manager, above
// the system, keeps them and registers the way to them.
#pragma once

#include "platform/system/types.h"

#include <condition_variable>
#include <mutex>

namespace platform {
// A thread that owns windows goes on running what other threads send it while it waits on a
// handle. The window manager above keeps those messages and registers how to reach them when it
// makes a thread's queue; `pending` and `interruptWith` are called with waitLock() held.
struct SentWork {
    // Whether something sent waits to be run by `thread`.
    bool (*pending)(DWORD thread);
    // While `thread` waits, a send to it notifies `changed` (nullptr: the wait is over).
    void (*interruptWith)(DWORD thread, std::condition_variable* changed);
    // Runs what waits for the calling thread; called without the lock.
    void (*run)();
};
void registerSentWork(const SentWork* work);
// The one lock of the waits and of the window manager's records, so that a send never slips in
// between a wait's last look and its sleep.
std::mutex& waitLock();

} // namespace platform
