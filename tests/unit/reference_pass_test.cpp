// reference_pass_test.cpp -- the benchmark's straightforward pass still computes what the game's pass does,
// to the bit, with the mosquitoes' pushes walked along the list and summed from the push field alike.
#include <gtest/gtest.h>

#include "bench/reference_world.h"
#include "tests/support/world_release.h"

namespace {

TEST(ReferencePass, LeavesTheGamesWorldToTheBitLayingIncluded) {
    // 7 mosquitoes are walked along the list; 60 are summed from the push field
    for (int count : {7, 60}) {
        SCOPED_TRACE(testing::Message() << count << " mosquitoes");
        EXPECT_TRUE(reference::PassesAgree(count, 150));
    }
    ReleaseWorld();
}

}  // namespace
