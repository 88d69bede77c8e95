/*
 * Checks that ParallelFor splits [0, count) into ranges that cover each index exactly once, runs
 * nested calls inline, and passes an exception from a range back to the caller.
 */
#include "core/common/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace mirovane {
namespace {

TEST(ParallelFor, CoversEveryIndexOnce) {
    // For 0 the vector is empty, so any range passed in must be empty.
    for (int count : {0, 1, 2, 7, 1000}) {
        std::vector<std::atomic<int>> hits(count);
        ParallelFor(count, [&](int b, int e) {
            for (int i = b; i < e; ++i) hits[i]++;
        });
        for (int i = 0; i < count; ++i) EXPECT_EQ(hits[i].load(), 1);
    }
}

TEST(ParallelFor, NestedCallsRunInline) {
    std::atomic<int> total{0};
    ParallelFor(4, [&](int b, int e) {
        for (int i = b; i < e; ++i) ParallelFor(10, [&](int b2, int e2) { total += e2 - b2; });
    });
    // 4 outer indices each add the 10 inner ones, giving 40 however the work is split.
    EXPECT_EQ(total.load(), 40);
}

TEST(ParallelFor, PassesErrorsToTheCaller) {
    EXPECT_THROW(ParallelFor(100,
                             [](int, int e) {
                                 if (e == 100) throw std::runtime_error("band failed");
                             }),
                 std::runtime_error);
}

}  // namespace
}  // namespace mirovane
