// SPDX-License-Identifier: Zlib
// The checker the process tests rely on for "every mouse line is
// well-formed": it must pass exactly the lines the program may write.
#include <gtest/gtest.h>

#include <string>

#include "kelvor_run.h"

namespace {

TEST(MouseLineCheck, PassesExactlyTheProgramsForm) {
    const struct {
        const char* Out;
        bool Ok;
        size_t Count;
        bool Finished = false;
    } Cases[] = {
        {"Mouse position X:   5 Y: 1234\r", true, 1},
        {"Mouse position X:  -7 Y:   0\rMouse position X: 639 Y: 479\r", true, 2},
        {"Mouse position X: -123 Y: -4567\r", true, 1},
        {"tex.tga 64 64 32\nFile not found :x\nMouse position X: 100 Y: 100\r", true, 1},
        {"Mouse position X:   1 Y:   2", true, 0},  // not written whole yet
        {"Mouse position X:   1 Y:   2", false, 0, true},
        {"", true, 0},
        {"Mouse position X:  5 Y:   5\r", false, 0},    // field too narrow
        {"Mouse position X:    5 Y:   5\r", false, 0},  // padded too far
        {"Mouse position X: 005 Y:   5\r", false, 0},
        {"Mouse position X:  +5 Y:   5\r", false, 0},
        {"Mouse position X:  -0 Y:   5\r", false, 0},
        {"Mouse position X:   5 Y:   5 \r", false, 0},
        {"Mouse position X:   5  Y:   5\r", false, 0},
        {"Mouse position X:   5 Y:   5\r\n", true, 1},  // a line feed starts the next one
        {"Mouse position X:   5 Y:   5\r\n", false, 1, true},
        {"Mouse position X:   5 Y:   5\r", true, 1, true},
        {"Mouse position X:   5 Y:   5\rMouse position X:   5\r", false, 1},
        {"Mouse position X: 99999999999 Y:   5\r", false, 0},
    };
    for (const auto& C : Cases) {
        TLineCheck Check;
        EXPECT_EQ(CheckMouseLines(C.Out, Check, C.Finished), C.Ok) << C.Out;
        EXPECT_EQ(Check.Count, C.Count) << C.Out;
    }
}

TEST(MouseLineCheck, ResumesWhereItLeftOff) {
    std::string Out = "a.tga 1 1 24\nMouse position X:   1 Y:   2\rMouse posi";
    TLineCheck Check;
    ASSERT_TRUE(CheckMouseLines(Out, Check));
    EXPECT_EQ(Check.Count, 1u);
    Out += "tion X:   3 Y:   4\rMouse position X: 5 Y: 6\r";
    EXPECT_FALSE(CheckMouseLines(Out, Check));
    EXPECT_EQ(Check.Count, 2u);
    EXPECT_EQ(Check.Bad, "Mouse position X: 5 Y: 6\r");
}

}  // namespace
