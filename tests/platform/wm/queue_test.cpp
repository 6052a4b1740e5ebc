// The window thread's queue: sent and posted messages, painting, timers, the quit message.
#include "platform/gdi/gdi.h"
#include "platform/headless/headless_presenter.h"
#include "platform/system/thread.h"
#include "support/rect.h"
#include "support/wait.h"
#include "support/windows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

using namespace wmtest;

namespace {

// Puts the window thread's message queue under load from both sides. The test body stands on the
// window thread and pumps, peeks or waits, while workers send and post to its windows. A job
// struct on the test's stack carries the arguments to a worker, and for a send also the result
// back, so the struct has to outlive the worker's use of it. What the window procedure answers is
// set through the shared `handler`, and what it received is read back from the shared `seen`
// record with `count` and `only`.
constexpr UINT WM_PROBE = WM_USER + 1;

// The worker writes `finished` and `result` while the test thread polls them, hence the atomics.
// `result` starts at -1 so that a 0 found later must have come from the send itself.
struct SendJob {
    HWND window;
    UINT message;
    std::atomic<bool> finished{false};
    std::atomic<LRESULT> result{-1};
};

DWORD sendFromWorker(LPVOID parameter) {
    auto* job = static_cast<SendJob*>(parameter);
    // The 5 and 6 arrive as wParam and lParam; a handler that computes wParam * 10 + lParam
    // answers 56.
    job->result = SendMessageW(job->window, job->message, 5, 6);
    // Set after the result, so whoever sees `finished` true can already read the final result.
    job->finished = true;
    return 0;
}

class Queue : public ::testing::Test {
  protected:
    void SetUp() override { registerTestClass(); }
};

} // namespace

TEST_F(Queue, SendFromAnotherThreadRunsOnTheWindowThreadAndWaitsForTheResult) {
    HWND window = makeWindow();
    const DWORD windowThread = GetCurrentThreadId();
    DWORD ranOn = 0;
    std::atomic<bool> ran{false};
    handler = [&](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
        if (message != WM_PROBE) {
            // An empty optional means the handler has no answer for this message.
            return std::nullopt;
        }
        ranOn = GetCurrentThreadId();
        ran = true;
        return static_cast<LRESULT>(wParam * 10 + lParam);
    };
    SendJob job{window, WM_PROBE};
    HANDLE worker = CreateThread(nullptr, 0, sendFromWorker, &job, 0, nullptr);
    ASSERT_NE(worker, nullptr);
    // The sender stays blocked while the window thread does not run its queue.
    waitUntil([] { return platform::sentMessagesWaiting() == 1; });
    EXPECT_FALSE(job.finished);
    EXPECT_FALSE(ran);
    // Pumping runs the waiting send and keeps going until the worker has reported back, for at
    // most five seconds.
    ASSERT_TRUE(platform::pumpMessages([&] { return job.finished.load(); }, 5000));
    EXPECT_EQ(ranOn, windowThread);
    // 5 * 10 + 6: both parameters and the return value crossed the threads.
    EXPECT_EQ(job.result, 56);
    EXPECT_EQ(WaitForSingleObject(worker, 5000), WAIT_OBJECT_0);
    CloseHandle(worker);
}

TEST_F(Queue, SendToAWindowDestroyedBeforeOrDuringTheSendReturnsZero) {
    // Destroyed while the send waits.
    HWND window = makeWindow();
    SendJob pending{window, WM_PROBE};
    HANDLE first = CreateThread(nullptr, 0, sendFromWorker, &pending, 0, nullptr);
    waitUntil([] { return platform::sentMessagesWaiting() == 1; });
    // Destroying the window has to release the blocked sender by itself, since no message loop
    // runs between here and the check of `finished`.
    DestroyWindow(window);
    waitUntil([&] { return pending.finished.load(); });
    EXPECT_TRUE(pending.finished);
    EXPECT_EQ(pending.result, 0);

    // Already gone.
    SendJob late{window, WM_PROBE};
    HANDLE second = CreateThread(nullptr, 0, sendFromWorker, &late, 0, nullptr);
    EXPECT_EQ(WaitForSingleObject(second, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(late.result, 0);
    // Neither send reached the procedure: both zeros come from the queue, not from a handler.
    EXPECT_EQ(count(WM_PROBE), 0);
    CloseHandle(first);
    CloseHandle(second);
}

TEST_F(Queue, SendToAThreadThatLeftItsLoopReturnsZero) {
    HWND window = makeWindow();
    PostQuitMessage(3);
    MSG msg;
    // GetMessageW returns 0 at the quit message, which ends the loop with the exit code left in
    // `msg`.
    while (GetMessageW(&msg, nullptr, 0, 0)) {
        DispatchMessageW(&msg);
    }
    EXPECT_EQ(msg.wParam, 3u);
    SendJob job{window, WM_PROBE};
    HANDLE worker = CreateThread(nullptr, 0, sendFromWorker, &job, 0, nullptr);
    EXPECT_EQ(WaitForSingleObject(worker, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(job.result, 0);
    // The window still exists, so the zero is due to the ended loop and not to a dead handle.
    EXPECT_TRUE(IsWindow(window));
    CloseHandle(worker);
}

TEST_F(Queue, AWaitOnTheWindowThreadRunsSentMessages) {
    HWND window = makeWindow();
    // An auto-reset event that starts unsignalled, so the first wait really has to wait.
    HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    handler = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_PROBE) {
            SetEvent(done);
            return 1;
        }
        return std::nullopt;
    };
    SendJob job{window, WM_PROBE};
    HANDLE worker = CreateThread(nullptr, 0, sendFromWorker, &job, 0, nullptr);
    // Only the wait itself can run the message that sets the event it waits for.
    EXPECT_EQ(WaitForSingleObject(done, 5000), WAIT_OBJECT_0);
    // The worker can end only after its send has returned, so this wait makes `result` final.
    EXPECT_EQ(WaitForSingleObject(worker, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(job.result, 1);
    CloseHandle(worker);
    CloseHandle(done);
}

namespace {
struct PostJob {
    HWND window;
    int count;
};
DWORD postFromWorker(LPVOID parameter) {
    auto* job = static_cast<PostJob*>(parameter);
    for (int i = 0; i < job->count; ++i) {
        // A message number of its own keeps the worker's stream apart from the window thread's.
        // Order is checked within each stream; how the two interleave is left open.
        PostMessageW(job->window, WM_PROBE + 1, static_cast<WPARAM>(i), 0);
    }
    return 0;
}
} // namespace

TEST_F(Queue, PostedMessagesKeepTheirOrder) {
    HWND window = makeWindow();
    settle();
    seen.clear();
    PostJob job{window, 200};
    HANDLE worker = CreateThread(nullptr, 0, postFromWorker, &job, 0, nullptr);
    for (int i = 0; i < 200; ++i) {
        PostMessageW(window, WM_PROBE, static_cast<WPARAM>(i), 0);
    }
    ASSERT_TRUE(
        platform::pumpMessages([] { return count(WM_PROBE) == 200 && count(WM_PROBE + 1) == 200; }, 5000));
    for (UINT message : {WM_PROBE, WM_PROBE + 1}) {
        const auto got = only(message);
        for (int i = 0; i < 200; ++i) {
            // wParam equal to the index shows that nothing in this stream was lost, doubled or
            // moved.
            EXPECT_EQ(got[static_cast<std::size_t>(i)].wParam, static_cast<WPARAM>(i));
        }
    }
    // `job` lives on this stack and the worker reads its count after the last post, so the worker
    // must end first.
    WaitForSingleObject(worker, 5000);
    CloseHandle(worker);
}

TEST_F(Queue, PaintComesWhenTheQueueIsEmptyOnlyForAnInvalidRegionAndIsClippedToIt) {
    platform::headless::HeadlessPresenter screen;
    platform::setPresenter(&screen);
    HWND window = makeWindow(WS_VISIBLE, nullptr, 0, 26, 240, 294);
    RECT paintRect{};
    handler = [&](HWND hwnd, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message != WM_PAINT) {
            return std::nullopt;
        }
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        paintRect = ps.rcPaint;
        // The fill covers the whole client area on purpose: which pixels turn black then depends
        // on the clip alone.
        RECT all{0, 0, 240, 294};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        EndPaint(hwnd, &ps);
        return 0;
    };
    settle();
    ASSERT_EQ(count(WM_PAINT), 1); // the first showing
    // White again, then two separate pieces invalid.
    {
        // A DC from GetDC is not clipped to the invalid region, so this whitens the whole client
        // area without a WM_PAINT.
        HDC dc = GetDC(window);
        RECT all{0, 0, 240, 294};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        ReleaseDC(window, dc);
    }
    seen.clear();
    PostMessageW(window, WM_PROBE, 0, 0);
    const RECT a{10, 10, 20, 20};
    const RECT b{100, 100, 110, 110};
    InvalidateRect(window, &a, FALSE);
    InvalidateRect(window, &b, FALSE);
    settle(60);
    // Two invalidations before the queue runs dry merge into a single paint.
    ASSERT_EQ(count(WM_PAINT), 1);
    EXPECT_EQ(seen.front().message, WM_PROBE); // posted before painted
    // rcPaint is the box around both pieces: from (10, 10) of the first to (110, 110) of the
    // second.
    EXPECT_THAT(paintRect, IsRect(10, 10, 110, 110));
    // Screen = client + 26 rows of navigation bar.
    EXPECT_EQ(screen.pixel(15, 26 + 15), 0x000000u);
    EXPECT_EQ(screen.pixel(105, 26 + 105), 0x000000u);
    EXPECT_EQ(screen.pixel(60, 26 + 60), 0xFFFFFFu); // inside the bounding box, outside the region
    EXPECT_EQ(screen.pixel(9, 26 + 15), 0xFFFFFFu);
    // A region outside the client area makes no paint.
    const RECT outside{300, 300, 310, 310};
    InvalidateRect(window, &outside, FALSE);
    settle();
    EXPECT_EQ(count(WM_PAINT), 1);
    // `screen` is a local, so it is unregistered before it goes out of scope.
    platform::setPresenter(nullptr);
}

TEST_F(Queue, ATimerFiresRepeatedlyUntilKilledAndASecondSetReplacesIt) {
    HWND window = makeWindow();
    settle();
    seen.clear();
    ASSERT_NE(SetTimer(window, 666, 15, nullptr), 0u);
    ASSERT_TRUE(platform::pumpMessages([] { return count(WM_TIMER) >= 3; }, 5000));
    for (const Seen& s : only(WM_TIMER)) {
        EXPECT_EQ(s.wParam, 666u);
    }
    EXPECT_TRUE(KillTimer(window, 666));
    // Taken after the kill; an unchanged count after more settling means no late tick came
    // through.
    const int fired = count(WM_TIMER);
    settle(80);
    EXPECT_EQ(count(WM_TIMER), fired);
    EXPECT_FALSE(KillTimer(window, 666));

    // Set again with a long period: the short one is gone.
    SetTimer(window, 5, 15, nullptr);
    // The same window and id name the same timer, so the 15 ms period is replaced and no second
    // timer starts.
    SetTimer(window, 5, 60000, nullptr);
    settle(80);
    EXPECT_EQ(count(WM_TIMER), fired);
    KillTimer(window, 5);
}

namespace {
// A timer procedure gets no context pointer, so its count has to live outside the test.
int procedureTicks = 0;
void tick(HWND, UINT message, UINT_PTR, DWORD) {
    if (message == WM_TIMER) {
        ++procedureTicks;
    }
}
} // namespace

TEST_F(Queue, ATimerWithAProcedureCallsItThroughDispatch) {
    HWND window = makeWindow();
    SetTimer(window, 9, 10, tick);
    ASSERT_TRUE(platform::pumpMessages([] { return procedureTicks >= 2; }, 5000));
    EXPECT_EQ(count(WM_TIMER), 0); // the procedure, not the window, gets them
    // A posted WM_TIMER naming a procedure that no timer has calls nothing.
    KillTimer(window, 9);
    const int before = procedureTicks;
    // Built by hand and dispatched directly, without passing through the queue. For WM_TIMER the
    // lParam names the procedure to call, and dispatch has to check it against the live timers
    // first.
    MSG forged{window, WM_TIMER, 9, reinterpret_cast<LPARAM>(&tick), 0, {0, 0}};
    DispatchMessageW(&forged);
    EXPECT_EQ(procedureTicks, before);
}

TEST_F(Queue, GetMessageEndsWithTheQuitCodeAfterEarlierMessages) {
    HWND window = makeWindow();
    PostMessageW(window, WM_PROBE, 1, 0);
    // The quit message is held back until the posted messages are gone, so the probe still comes
    // through.
    PostQuitMessage(7);
    MSG msg;
    int probes = 0;
    while (GetMessageW(&msg, nullptr, 0, 0)) {
        probes += msg.message == WM_PROBE;
        DispatchMessageW(&msg);
    }
    EXPECT_EQ(probes, 1);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 7u);
}

TEST_F(Queue, PeekMessageFiltersAndLeavesMessagesWhenAsked) {
    // Created without WS_VISIBLE, so no paint message can turn up in the final peek that expects
    // an empty queue.
    HWND window = makeWindow(0);
    PostMessageW(window, WM_PROBE, 1, 0);
    PostMessageW(window, WM_PROBE + 5, 2, 0);
    MSG msg;
    // The filter reaches past the earlier WM_PROBE, and PM_NOREMOVE leaves the match for the next
    // peek.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_PROBE + 5, WM_PROBE + 5, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, 2u);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_PROBE + 5, WM_PROBE + 5, PM_REMOVE));
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_PROBE + 5, WM_PROBE + 5, PM_REMOVE));
    ASSERT_TRUE(PeekMessageW(&msg, window, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_PROBE);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Queue, DefaultProcedureDestroysOnCloseAndValidatesOnPaint) {
    HWND window = makeWindow();
    settle();
    EXPECT_EQ(count(WM_PAINT), 1); // validated by the default procedure: no second paint
    // A send is synchronous: the default procedure has destroyed the window by the time it
    // returns.
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(count(WM_DESTROY), 1);
}

TEST_F(Queue, UpdateWindowPaintsAtOnceOnlyWhenSomethingIsInvalid) {
    HWND window = makeWindow(WS_VISIBLE, nullptr, 0, 26, 240, 294);
    settle();
    seen.clear();
    // Success means the window exists, not that something was painted.
    EXPECT_TRUE(UpdateWindow(window));
    EXPECT_EQ(count(WM_PAINT), 0);
    const RECT a{10, 10, 20, 20};
    InvalidateRect(window, &a, FALSE);
    EXPECT_TRUE(UpdateWindow(window)); // no message loop runs: the paint comes from the call itself
    EXPECT_EQ(count(WM_PAINT), 1);
    RECT left{};
    // FALSE means an empty update region: the paint has validated it.
    EXPECT_FALSE(GetUpdateRect(window, &left, FALSE));
    DestroyWindow(window);
    EXPECT_FALSE(UpdateWindow(window));
}
