// The window thread's queue: posted and sent messages, WM_PAINT and WM_TIMER when the queue runs
// dry, the message loop's calls, and the pump for tests.
#include "platform/system/thread.h"
#include "platform/wm/internal.h"

#include <algorithm>

namespace platform::wm {

namespace {

DWORD me() {
    return GetCurrentThreadId();
}

// Releases every sender still waiting on this queue with result 0. The caller holds the mutex,
// because SendMessageW waits for `done` under it. Clearing the queue leaves each message alive for
// its sender, who holds a shared pointer of its own.
void closeQueueLocked(ThreadQueue& q) {
    q.closed = true;
    for (auto& m : q.sent) {
        m->done = true;
        m->result = 0;
        m->finished.notify_all();
    }
    q.sent.clear();
}

// A thread that ends leaves its message loop for good.
struct ThreadExit {
    // Stays 0 until queueOf creates a queue for the running thread, so a thread that never did so
    // has nothing to close at its end.
    DWORD thread = 0;
    ~ThreadExit() {
        if (thread == 0) {
            return;
        }
        std::lock_guard lock(state().mutex);
        if (ThreadQueue* q = existingQueue(thread)) {
            closeQueueLocked(*q);
        }
    }
};
thread_local ThreadExit threadExit;

// A window filter also admits messages for the window's descendants. A range of 0 to 0 admits
// every message; otherwise both ends are included. Needs the mutex, as isDescendant walks the
// window table.
bool matches(const MSG& m, HWND filter, UINT low, UINT high) {
    if (filter != nullptr && m.hwnd != filter && !isDescendant(m.hwnd, filter)) {
        return false;
    }
    return (low == 0 && high == 0) || (m.message >= low && m.message <= high);
}

// Searches depth first, a parent before its children. A hidden window, or one of another thread,
// ends the search of its whole subtree. A window that needs paint but fails the filter is passed
// over, and its children are still searched.
Window* windowToPaint(Window* w, HWND filter, UINT low, UINT high) {
    if (w == nullptr || w->thread != me() || (w->style & WS_VISIBLE) == 0) {
        return nullptr;
    }
    if (!w->update.empty()) {
        MSG m{w->handle, WM_PAINT, 0, 0, 0, {0, 0}};
        if (matches(m, filter, low, high)) {
            return w;
        }
    }
    for (HWND child : w->children) {
        if (Window* found = windowToPaint(find(child), filter, low, high)) {
            return found;
        }
    }
    return nullptr;
}

// Reads the shared last pointer position, so callers hold the mutex.
MSG makeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return MSG{window, message, wParam, lParam, GetTickCount(), state().lastPointer};
}

// Rounds up, so that a wait does not end just short of its time: 2.3 ms left gives 3. A time
// already past gives 0, never a negative number, which waitInput would take as "for ever".
int millisecondsUntil(Clock::time_point when) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

// Finds the next message for the calling thread, in the platform's order: sent messages (run at
// once), posted messages and input, the quit request, paints, timers. Returns false when none
// came before `deadline` (or at once, without `wait`).
bool fetch(MSG* out, HWND filter, UINT low, UINT high, bool remove, bool wait, Clock::time_point deadline) {
    // Each pass starts again from the top, because running a sent message or delivering input can
    // bring new work of a higher rank.
    for (;;) {
        // Must run without the mutex: the window procedures called from here take it themselves.
        runSentMessages();
        {
            std::lock_guard lock(state().mutex);
            ThreadQueue& q = queueOf(me());
            // Messages that fail the filter stay in place and keep their order for a later call.
            for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
                if (matches(*it, filter, low, high)) {
                    *out = *it;
                    if (remove) {
                        q.posted.erase(it);
                    }
                    return true;
                }
            }
        }
        // Polls without waiting. After an event the search restarts, so waiting input is taken in
        // before the quit request, paints or timers are considered.
        Presenter* p = presenter();
        if (InputEvent event; p != nullptr && p->waitInput(event, 0)) {
            deliverInput(event);
            continue;
        }
        // The moment an idle wait must end: the deadline, or the first due time of a matching
        // timer if that is sooner. With no deadline and timers due in 40 and 15 ms, the wait lasts
        // 15 ms.
        Clock::time_point wakeAt = deadline;
        {
            std::lock_guard lock(state().mutex);
            State& s = state();
            ThreadQueue& q = queueOf(me());
            // The quit request ignores the filter. It is reached once no matching posted message
            // is left, and stays set when the caller only peeks.
            if (q.quitPosted) {
                *out = makeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0);
                if (remove) {
                    q.quitPosted = false;
                }
                return true;
            }
            // Nothing is taken off a queue here: the window keeps its update region, so WM_PAINT
            // is found again on later calls until that region is emptied.
            for (HWND h : s.topLevels) {
                if (Window* w = windowToPaint(find(h), filter, low, high)) {
                    *out = makeMessage(w->handle, WM_PAINT, 0, 0);
                    return true;
                }
            }
            const auto now = Clock::now();
            Timer* due = nullptr;
            for (Timer& t : s.timers) {
                if (t.thread != me() || !matches(makeMessage(t.window, WM_TIMER, 0, 0), filter, low, high)) {
                    continue;
                }
                // Of several timers due, the one waiting longest goes first, so a short period
                // cannot starve the others.
                if (t.due <= now && (due == nullptr || t.due < due->due)) {
                    due = &t;
                }
                wakeAt = std::min(wakeAt, t.due);
            }
            if (due != nullptr) {
                *out = makeMessage(due->window, WM_TIMER, due->id, reinterpret_cast<LPARAM>(due->procedure));
                // The next tick counts from now, not from the missed time, so a late timer does
                // not fire in a burst: with a period of 50, due at 100 but fetched at 180, it is
                // next due at 230. A peek leaves it due.
                if (remove) {
                    due->due = now + std::chrono::milliseconds(due->period);
                }
                return true;
            }
        }
        // Reached when nothing is left to hand out, before the thread waits or returns, so one
        // call serves all the changes made by the messages before it. Called without the mutex.
        composeIfNeeded();
        // The deadline is tested after the search, so even a call whose time has passed looks
        // through everything once.
        if (!wait || Clock::now() >= deadline) {
            return false;
        }
        if (p != nullptr) {
            InputEvent event;
            // -1 waits without limit, used when there is neither a deadline nor a matching timer.
            // Messages from other threads still end the wait, as wakeThread calls wake().
            const int timeout = wakeAt == Clock::time_point::max() ? -1 : millisecondsUntil(wakeAt);
            if (p->waitInput(event, timeout)) {
                deliverInput(event);
            }
            // An event, a timeout and a wake() are treated alike: the next pass finds out what
            // there is to do.
            continue;
        }
        // Without a presenter the thread sleeps on its queue's condition variable. The condition
        // is tested under the mutex, so work added since the search above is seen before sleeping.
        // Timers are not part of it; `wakeAt` covers them.
        std::unique_lock lock(state().mutex);
        ThreadQueue& q = queueOf(me());
        auto ready = [&q] {
            return !q.posted.empty() || !q.sent.empty() || !q.calls.empty() || q.quitPosted;
        };
        if (wakeAt == Clock::time_point::max()) {
            q.wakeup.wait(lock, ready);
        } else {
            q.wakeup.wait_until(lock, wakeAt, ready);
        }
    }
}

} // namespace

// Looks a queue up without creating one, so that callers can tell a thread that has none. Needs
// the mutex.
ThreadQueue* existingQueue(DWORD thread) {
    auto it = state().queues.find(thread);
    return it != state().queues.end() ? it->second.get() : nullptr;
}

namespace {

// How a wait on a thread that owns windows reaches what is sent to it.
constexpr SentWork QueuedWork{
    [](DWORD thread) {
        const ThreadQueue* q = existingQueue(thread);
        return q != nullptr && (!q->sent.empty() || !q->calls.empty());
    },
    [](DWORD thread, std::condition_variable* changed) {
        if (ThreadQueue* q = existingQueue(thread)) {
            // A thread blocked on some other condition variable lends it here; wakeThread then
            // notifies that one too, and the wait can run what was sent.
            q->waitInterrupt = changed;
        }
    },
    [] { runSentMessages(); },
};

} // namespace

// Creates the queue on first use, even for a thread other than the caller. The caller holds the
// mutex. The queue lives on the heap, so the reference stays good when the map grows.
ThreadQueue& queueOf(DWORD thread) {
    auto& slot = state().queues[thread];
    if (!slot) {
        registerSentWork(&QueuedWork);
        slot = std::make_shared<ThreadQueue>();
        slot->thread = thread;
        // `threadExit` is thread-local, so it can be armed only for the calling thread.
        if (thread == me()) {
            threadExit.thread = thread;
        }
    }
    return *slot;
}

// The thread may be asleep in three places: on its queue, on a condition variable lent through
// QueuedWork, or in the presenter. All three are told, since the caller cannot know which applies.
// Callers hold the mutex.
void wakeThread(ThreadQueue& queue) {
    queue.wakeup.notify_all();
    if (queue.waitInterrupt != nullptr) {
        queue.waitInterrupt->notify_all();
    }
    // Even the thread itself: it may be posting from inside the presenter's idle hook.
    if (Presenter* p = presenter()) {
        p->wake();
    }
}

// Answers 0 to sends still queued for this window, so their senders do not wait for a window that
// is going. A message runSentMessages has already taken off the queue is not affected and finishes
// normally. The caller holds the mutex.
void cancelSendsTo(HWND window) {
    for (auto& [thread, q] : state().queues) {
        std::erase_if(q->sent, [window](const std::shared_ptr<SentMessage>& m) {
            if (m->window != window) {
                return false;
            }
            m->done = true;
            m->result = 0;
            m->finished.notify_all();
            return true;
        });
    }
}

// Runs everything sent to the calling thread, including what arrives meanwhile, and tells whether
// anything ran. Queued calls go before sent messages. One item is taken per lock, and the mutex is
// free while it runs.
bool runSentMessages() {
    bool ran = false;
    for (;;) {
        std::shared_ptr<SentMessage> m;
        std::function<void()> call;
        {
            std::lock_guard lock(state().mutex);
            ThreadQueue* q = existingQueue(me());
            if (q == nullptr || (q->sent.empty() && q->calls.empty())) {
                return ran;
            }
            if (!q->calls.empty()) {
                call = std::move(q->calls.front());
                q->calls.pop_front();
            } else {
                m = q->sent.front();
                q->sent.pop_front();
            }
        }
        ran = true;
        if (call) {
            call();
            continue;
        }
        const LRESULT result = callProcedure(m->window, m->message, m->wParam, m->lParam);
        {
            // The result is stored before `done` and both under the mutex, so the sender cannot
            // wake to a half-written answer or miss the change between its test and its sleep.
            std::lock_guard lock(state().mutex);
            m->result = result;
            m->done = true;
        }
        m->finished.notify_all();
    }
}

} // namespace platform::wm

using namespace platform::wm;

// On the window's own thread this is a direct call, ahead of anything posted. From another thread
// the message is queued and the sender blocks until it is answered.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<SentMessage> m;
    {
        std::unique_lock lock(state().mutex);
        Window* w = find(window);
        if (w == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        if (w->thread != GetCurrentThreadId()) {
            ThreadQueue* q = existingQueue(w->thread);
            // A window on its way out, or a thread done with its loop, answers 0 at once: the
            // computer's thread may still send taps while the program closes.
            if (w->destroying || q == nullptr || q->closed) {
                return 0;
            }
            // Shared between the queue and the sender, so it outlives its removal from the queue
            // until the result has been read.
            m = std::make_shared<SentMessage>();
            m->window = window;
            m->message = message;
            m->wParam = wParam;
            m->lParam = lParam;
            q->sent.push_back(m);
            wakeThread(*q);
            // Waiting releases the mutex, which the receiving thread needs to take the message.
            // `done` is set when the message has run, when its window's sends are cancelled, or
            // when the queue closes; the last two give 0.
            m->finished.wait(lock, [&m] { return m->done; });
            return m->result;
        }
    }
    // The mutex is free by now, so callProcedure looks the window up again.
    return callProcedure(window, message, wParam, lParam);
}

// Returns without waiting for the message to be handled. A null window posts to the calling thread
// itself; otherwise the window's thread gets it, with a queue created if it has none yet.
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    std::lock_guard lock(state().mutex);
    DWORD thread = GetCurrentThreadId();
    if (window != nullptr) {
        Window* w = find(window);
        if (w == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        thread = w->thread;
    }
    ThreadQueue& q = queueOf(thread);
    q.posted.push_back(MSG{window, message, wParam, lParam, GetTickCount(), state().lastPointer});
    wakeThread(q);
    return TRUE;
}

// Sets a flag instead of posting, so messages already posted come first. After PostQuitMessage(3)
// they are handed out, then fetch makes a WM_QUIT with wParam 3. A second call before that
// replaces the code.
void PostQuitMessage(int exitCode) {
    std::lock_guard lock(state().mutex);
    ThreadQueue& q = queueOf(GetCurrentThreadId());
    q.quitPosted = true;
    q.quitCode = exitCode;
}

BOOL GetMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax) {
    if (msg == nullptr) {
        // -1 is neither TRUE nor FALSE, so a bad argument can be told from WM_QUIT.
        return -1;
    }
    if (window != nullptr && !IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    // With no deadline fetch returns only once it has a message, so its result needs no test.
    fetch(msg, window, filterMin, filterMax, true, true, Clock::time_point::max());
    if (msg->message == WM_QUIT) {
        std::lock_guard lock(state().mutex);
        // The loop is over: pending senders are released with 0, and SendMessageW answers later
        // ones at once instead of waiting for a thread that no longer fetches.
        closeQueueLocked(queueOf(GetCurrentThreadId()));
        return FALSE;
    }
    return TRUE;
}

// Does not wait for a message, yet still runs sent messages and delivers pending input. Without
// PM_REMOVE a posted message, the quit request or a due timer stays for the next call.
BOOL PeekMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (msg == nullptr) {
        return FALSE;
    }
    return fetch(msg, window, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0, false,
                 Clock::time_point::max())
               ? TRUE
               : FALSE;
}

// Characters come from the presenter as WM_CHAR already; there is nothing to translate.
BOOL TranslateMessage(const MSG* msg) {
    return msg != nullptr && (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) ? TRUE : FALSE;
}

LRESULT DispatchMessageW(const MSG* msg) {
    if (msg == nullptr) {
        return 0;
    }
    // A timer without a procedure carries lParam 0 and goes on to the window's procedure like
    // other messages.
    if (msg->message == WM_TIMER && msg->lParam != 0) {
        TIMERPROC procedure = nullptr;
        {
            std::lock_guard lock(state().mutex);
            // Only a procedure that a live timer names is called, whatever the lParam says.
            for (const Timer& t : state().timers) {
                if (t.window == msg->hwnd && t.id == msg->wParam &&
                    reinterpret_cast<LPARAM>(t.procedure) == msg->lParam) {
                    procedure = t.procedure;
                }
            }
        }
        // Called without the mutex, so the procedure may set or kill timers. If the timer was
        // killed after its message was fetched, nothing matched above and the message is dropped.
        if (procedure != nullptr) {
            procedure(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        }
        return 0;
    }
    if (msg->hwnd == nullptr) {
        return 0;
    }
    return callProcedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// Calls exactly the procedure given, not the window's current one, so a replacement procedure can
// pass messages on to the one it replaced.
LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return procedure != nullptr ? procedure(window, message, wParam, lParam) : 0;
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapseMs, TIMERPROC procedure) {
    std::lock_guard lock(state().mutex);
    State& s = state();
    DWORD thread = GetCurrentThreadId();
    if (window != nullptr) {
        Window* w = find(window);
        if (w == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        // The timer belongs to the window's thread, whose fetch produces its messages, whichever
        // thread sets it.
        thread = w->thread;
    }
    // At least 1 ms: with a period of 0 the timer would be due again the moment it was fetched.
    const UINT period = std::max<UINT>(elapseMs, 1);
    Timer* timer = nullptr;
    for (Timer& t : s.timers) {
        // A window and an id name one timer. Without a window, ids are kept apart by thread.
        if (t.window == window && t.id == id && (window != nullptr || t.thread == thread)) {
            timer = &t;
        }
    }
    if (timer == nullptr) {
        // A new timer without a window gets a fresh id in place of the one asked for; the caller
        // must keep the returned id for KillTimer.
        if (window == nullptr) {
            id = s.nextThreadTimerId++;
        }
        s.timers.push_back(Timer{window, id, period, procedure, thread, {}});
        timer = &s.timers.back();
    }
    // Setting a timer again starts its period afresh.
    timer->period = period;
    timer->procedure = procedure;
    timer->due = Clock::now() + std::chrono::milliseconds(period);
    // A loop already asleep worked out its wait without this timer, so it is woken to look again.
    wakeThread(queueOf(thread));
    // 0 means failure, so a window timer with id 0 reports 1. The stored id remains 0, and
    // WM_TIMER carries 0.
    return window != nullptr && id == 0 ? 1 : id;
}

// Without a window, only the calling thread's own timers can be removed.
BOOL KillTimer(HWND window, UINT_PTR id) {
    std::lock_guard lock(state().mutex);
    const DWORD thread = GetCurrentThreadId();
    const auto removed = std::erase_if(state().timers, [&](const Timer& t) {
        return t.window == window && t.id == id && (window != nullptr || t.thread == thread);
    });
    return removed > 0 ? TRUE : FALSE;
}

namespace platform {

int sentMessagesWaiting() {
    std::lock_guard lock(state().mutex);
    const ThreadQueue* q = existingQueue(GetCurrentThreadId());
    return q != nullptr ? static_cast<int>(q->sent.size()) : 0;
}

// Runs a message loop until the condition holds or the time is up. The condition is tested first,
// so it can succeed even with a timeout of 0; a negative timeout counts as 0.
bool pumpMessages(const std::function<bool()>& until, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    // Idle waits are sliced, so that a condition another thread makes true is seen soon.
    constexpr auto slice = std::chrono::milliseconds(10);
    for (;;) {
        if (until()) {
            return true;
        }
        const auto now = Clock::now();
        if (now >= deadline) {
            return false;
        }
        MSG msg{};
        // Waits for one slice or what is left, whichever is shorter: 25 ms with no messages become
        // waits of about 10, 10 and 5. An empty slice just leads back to the condition.
        if (!fetch(&msg, nullptr, 0, 0, true, true, std::min(deadline, now + slice))) {
            continue;
        }
        if (msg.message == WM_QUIT) {
            // WM_QUIT ends the pump early, and the condition has the last word. Unlike
            // GetMessageW, this leaves the queue open.
            return until();
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

} // namespace platform
