// Threads, events and waits.
#include "platform/system/thread.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace {

// Shared between a test and its thread, so it must outlive the thread: the tests wait for the
// thread handle before it goes out of scope. The starting result is neither WAIT_OBJECT_0 nor
// WAIT_FAILED, so a wait that has not finished cannot pass for one that has. A null released means
// nobody counts.
struct Waiter {
    HANDLE event;
    std::atomic<int>* released;
    std::atomic<DWORD> result{0xDEAD};
};

// Counts a wait just when it succeeded, so a failed wait does not look like a release.
DWORD waitOnce(LPVOID parameter) {
    auto* w = static_cast<Waiter*>(parameter);
    w->result = WaitForSingleObject(w->event, INFINITE);
    if (w->result == WAIT_OBJECT_0 && w->released != nullptr) {
        ++*w->released;
    }
    return 0;
}

} // namespace

TEST(Thread, AnAutoResetEventReleasesOneWaitPerSet) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    std::atomic<int> released{0};
    Waiter a{event, &released};
    Waiter b{event, &released};
    HANDLE ta = CreateThread(nullptr, 0, waitOnce, &a, 0, nullptr);
    HANDLE tb = CreateThread(nullptr, 0, waitOnce, &b, 0, nullptr);
    waitUntil([&] { return platform::threadsWaitingOn(event) == 2; }); // both have reached their wait
    EXPECT_EQ(released, 0);
    SetEvent(event);
    waitUntil([&] { return released == 1; });
    // The other is still in its wait, the set used up by the first.
    waitUntil([&] { return platform::threadsWaitingOn(event) == 1; });
    EXPECT_EQ(released, 1);
    SetEvent(event);
    waitUntil([&] { return released == 2; });
    EXPECT_EQ(released, 2);
    // Both threads use a and b on this stack, so they must have ended before the test returns.
    EXPECT_EQ(WaitForSingleObject(ta, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(tb, 5000), WAIT_OBJECT_0);

    // A set with nobody waiting lets exactly the next wait through.
    SetEvent(event);
    // A timeout of 0 polls without blocking. The first poll uses up the set and the second finds
    // nothing.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    // A reset before any wait discards the pending set.
    SetEvent(event);
    ResetEvent(event);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    CloseHandle(ta);
    CloseHandle(tb);
    CloseHandle(event);
}

TEST(Thread, AManualResetEventStaysSetUntilReset) {
    // The second argument makes it manual-reset and the third starts it set, so both waits below
    // pass without a SetEvent.
    HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ResetEvent(event));
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(event, 40), WAIT_TIMEOUT);
    // The wait may take longer than asked but must not give up before the 40 ms have passed.
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(40));
    CloseHandle(event);
}

TEST(Thread, AWaitOnAHandleClosedMeanwhileFails) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    Waiter w{event, nullptr};
    HANDLE thread = CreateThread(nullptr, 0, waitOnce, &w, 0, nullptr);
    // Without this the close could come before the wait, and the test would cover a handle that
    // was already closed instead of one closed during the wait.
    waitUntil([&] { return platform::threadsWaitingOn(event) == 1; });
    EXPECT_TRUE(CloseHandle(event));
    // The thread has to be finished before its result is read.
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(w.result, WAIT_FAILED);
    CloseHandle(thread);
}

TEST(Thread, NullAndClosedHandlesFailWithoutHarm) {
    EXPECT_FALSE(SetEvent(nullptr));
    EXPECT_FALSE(ResetEvent(nullptr));
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
    EXPECT_FALSE(CloseHandle(nullptr));
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    EXPECT_TRUE(CloseHandle(event));
    EXPECT_FALSE(CloseHandle(event));
    EXPECT_FALSE(SetEvent(event));
    // An infinite wait on a closed handle must return at once with a failure; if it blocked, the
    // test would hang.
    EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_FAILED);
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
}

namespace {
std::atomic<DWORD> seenId{0};
// Leaves its own thread id for the test to compare and returns the parameter as a number.
DWORD recordId(LPVOID parameter) {
    seenId = GetCurrentThreadId();
    return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(parameter));
}
} // namespace

TEST(Thread, AThreadHandleIsSignalledWhenItsRoutineReturns) {
    DWORD id = 0;
    // The 4 travels in the pointer value itself, so no object has to outlive the call.
    HANDLE thread = CreateThread(nullptr, 0, recordId, reinterpret_cast<LPVOID>(std::uintptr_t{4}), 0, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0); // stays signalled
    // Read after the wait, when the routine has stored it. It must match the id that CreateThread
    // reported.
    EXPECT_EQ(seenId, id);
    EXPECT_NE(id, GetCurrentThreadId());
    EXPECT_FALSE(SetEvent(thread)); // not an event
    CloseHandle(thread);
}
