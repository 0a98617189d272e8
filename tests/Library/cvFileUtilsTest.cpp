/*
 * Checks that CleanFileName swaps each forbidden character for the given one and leaves spaces,
 * dots and brackets alone.
 */
#include "Library/cvFileUtils.h"

#include <gtest/gtest.h>

TEST(cvFileUtilsTest, CleanFileNameReplacesEveryForbiddenCharacter) {
    EXPECT_EQ(CleanFileName("a/b:c", '_'), "a_b_c");
    EXPECT_EQ(CleanFileName("\\?|><:/*\"", '-'), "---------");
    EXPECT_EQ(CleanFileName("Rosterly Rules 1.0 (Build 0.0).cvBus", '_'),
              "Rosterly Rules 1.0 (Build 0.0).cvBus");
}
