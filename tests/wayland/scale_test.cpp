// SPDX-License-Identifier: Zlib
// The buffer's size at a fractional scale: the logical size times the
// scale in 120ths, rounded to the nearest pixel (half up), so a compositor
// that divides it back by the scale gets the logical size again.
#include <gtest/gtest.h>

#include "wayland_scale.h"

using namespace kelvor_shell;

TEST(FractionalLength, IsTheLogicalLengthAtTheScaleRoundedToTheNearest) {
    const struct {
        int32_t Logical;
        uint32_t Fraction;
        int32_t Pixels;
    } Cases[] = {
        {640, 120, 640}, {480, 120, 480},  // scale 1
        {640, 180, 960}, {480, 180, 720},  // 1.5
        {640, 125, 667},                   // 666.67 up
        {640, 121, 645},                   // 645.33 down
        {1, 60, 1},                        // a half goes up
        {640, 240, 1280},                  // 2
    };
    for (const auto& C : Cases)
        EXPECT_EQ(FractionalLength(C.Logical, C.Fraction), C.Pixels) << C.Logical << " at " << C.Fraction << "/120";
}
