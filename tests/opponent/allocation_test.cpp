// No heap allocation during a move choice: every operator new of this program is counted.
#include "support/analysis_fixture.h"

#include "opponent/novice.h"
#include "opponent/search.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> allocations{0};
}

// Not inlined: an inlined free would meet a pointer the compiler believes came from the built-in
// operator new, and warn.
[[gnu::noinline]] void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t size) {
    return operator new(size);
}
// The nothrow forms too (GoogleTest calls them): each must meet its own kind of release.
[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
[[gnu::noinline]] void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return operator new(size, std::nothrow);
}
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

TEST(Allocation, AMoveChoiceAllocatesNothing) {
    const char* positions[] = {"w..b.w....bbwwwbb.wb.", ".w...wwb..b.wwwbb..bb", ".....bbbb..ww.w.bw.b."};
    long counted = 0;
    for (const char* position : positions) {
        for (int level : {Novice, Amateur, Pro, Diehard}) {
            setPosition(position);
            const Position held = positionOf(position);
            const long before = allocations.load();
            const bool moved = chooseComputerMove(held, {level, -1, -1, 3, 0}).moved;
            counted += allocations.load() - before;
            EXPECT_TRUE(moved);
        }
    }
    EXPECT_EQ(counted, 0);
    // The counter itself works.
    const long before = allocations.load();
    int* volatile kept = new int(3); // volatile, so that the allocation is not elided
    delete kept;
    EXPECT_EQ(allocations.load() - before, 1);
}

} // namespace
