// SPDX-License-Identifier: Zlib
// Tests that pass, skip or fail, chosen with --gtest_filter.
#include <gtest/gtest.h>

TEST(Fixture, Passes) {}
TEST(Fixture, Skips) { GTEST_SKIP() << "cannot do what it checks"; }
TEST(Fixture, Fails) { FAIL() << "a real failure"; }
TEST(Fixture, DISABLED_Off) {}
