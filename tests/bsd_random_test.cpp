/*
 * Pins the generator's first values after a reset and checks that its results stay non-negative.
 */
#include <gtest/gtest.h>

#include "core/bsd_random.h"

TEST(BsdRandom, UnseededSequenceStartsWithTheCheckValues)
{
    bsd_random_reset();
    EXPECT_EQ(bsd_random(), 2078917053);
    EXPECT_EQ(bsd_random(), 143302914);
    EXPECT_EQ(bsd_random(), 1027100827);
    EXPECT_EQ(bsd_random(), 1953210302);
}

TEST(BsdRandom, StaysNonNegativeAndResetRestartsTheSequence)
{
    // The generator's state outlives a test, so each one resets it first.
    bsd_random_reset();
    const int32_t first = bsd_random();
    for (int i = 0; i < 100000; ++i)
        ASSERT_GE(bsd_random(), 0);
    bsd_random_reset();
    EXPECT_EQ(bsd_random(), first);
}
