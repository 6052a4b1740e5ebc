// EXPECT_THAT(rect, IsRect(left, top, right, bottom)): the four sides at once, and a rectangle
// that differs shown whole.
#pragma once

#include "platform/system/types.h"

#include <gmock/gmock.h>

#include <ostream>

inline void PrintTo(const RECT& r, std::ostream* out) {
    *out << "(" << r.left << ", " << r.top << ")-(" << r.right << ", " << r.bottom << ")";
}

MATCHER_P4(IsRect, left, top, right, bottom,
           "is (" + testing::PrintToString(left) + ", " + testing::PrintToString(top) + ")-(" +
               testing::PrintToString(right) + ", " + testing::PrintToString(bottom) + ")") {
    return arg.left == left && arg.top == top && arg.right == right && arg.bottom == bottom;
}
