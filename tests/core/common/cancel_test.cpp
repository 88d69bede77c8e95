/*
 * Checks the per-thread stop scope: a StopScope makes its token the one that StopRequested,
 * ThrowIfStopped and CurrentStopToken read, and a nested scope hides the outer token until it
 * ends.
 */
#include "core/common/cancel.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/common/errors.h"

namespace mirovane {
namespace {

TEST(StopScope, NestsAndGivesBackTheTokenBeforeIt) {
    EXPECT_FALSE(CurrentStopToken().stop_possible());
    EXPECT_NO_THROW(ThrowIfStopped());

    std::stop_source outer, inner;
    outer.request_stop();
    {
        const StopScope a(outer.get_token());
        EXPECT_TRUE(StopRequested());
        {
            const StopScope b(inner.get_token());
            // The inner source was never stopped, so it hides the outer stop while b lives.
            EXPECT_FALSE(StopRequested());
            EXPECT_NO_THROW(ThrowIfStopped());
        }
        // With b gone, the stopped outer token is current again, so the call throws, carrying the
        // path.
        try {
            ThrowIfStopped("/pictures/a.jpg");
            ADD_FAILURE() << "no CancelledError";
        } catch (const CancelledError& e) {
            EXPECT_EQ(e.Kind(), ErrorKind::Cancelled);
            EXPECT_EQ(e.Path(), "/pictures/a.jpg");
        }
    }
    EXPECT_FALSE(CurrentStopToken().stop_possible());
}

// Each thread has its own: a scope on one thread stops nothing on another.
TEST(StopScope, BelongsToItsThread) {
    std::stop_source stop;
    stop.request_stop();
    const StopScope scope(stop.get_token());
    bool elsewhere = true;
    std::thread([&] { elsewhere = StopRequested(); }).join();
    EXPECT_FALSE(elsewhere);
    EXPECT_TRUE(StopRequested());
}

}  // namespace
}  // namespace mirovane
