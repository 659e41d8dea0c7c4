// SPDX-License-Identifier: Zlib
// Which window system the Linux program runs: the first named one that
// starts; one found unnamed (a default socket) only where the environment
// names none; the last one tried whatever; a failure line naming all that
// were tried; and every later call going to the one that runs.
#include <gtest/gtest.h>

#include <string>

#include "linux_platform.h"

using namespace kelvor_shell;

namespace {

// Two stand-ins, scripted per test, counting their calls.
struct TScript {
    bool Named = false;
    bool Default = false;  // a server there unnamed
    bool Starts = false;
    std::string Reason;
    int Tries = 0;   // starts tried
    int Events = 0;  // ProcessEvents calls it got
};
TScript First, Last;

template <TScript& S>
struct TFake {
    static bool Named() { return S.Named; }
    static bool Default() { return S.Default; }
    static bool Create() {
        ++S.Tries;
        return S.Starts || GiveUp(S.Reason);
    }
    static void Destroy() {}
    static void Swap() {}
    static bool Events() {
        ++S.Events;
        return true;
    }
    static void GetPos(TVec2I&) {}
    static void SetPos(TVec2I&) {}
    static void* Entry(void*, const char*) { return nullptr; }
    static void Size(int32_t&, int32_t&) {}
    static constexpr TWindowSystem Table = {Named, Default, Create, Destroy, Swap, Events, GetPos, SetPos, Entry, Size};
};

const TWindowSystem* const List[] = {&TFake<First>::Table, &TFake<Last>::Table};

class WindowSystemChoice : public ::testing::Test {
  protected:
    void SetUp() override {
        First = TScript();
        Last = TScript();
        First.Reason = "no Wayland display could be connected";
        Last.Reason = "no X display could be opened (DISPLAY is not set)";
    }
    // CreateAppWindow over the stand-ins instead of the program's list.
    static std::string ChooseFrom() {
        bool Ok = CreateOnFirstThatStarts(List, 2);
        return Ok ? std::string() : AppWindowFailure();
    }
};

TEST_F(WindowSystemChoice, TheFirstNamedOneThatStartsRunsAndGetsTheEvents) {
    First.Named = First.Starts = true;
    Last.Named = Last.Starts = true;
    EXPECT_EQ(ChooseFrom(), "");
    EXPECT_EQ(Last.Tries, 0);
    ProcessEvents();
    EXPECT_EQ(First.Events, 1);
    EXPECT_EQ(Last.Events, 0);
}

TEST_F(WindowSystemChoice, OneNotNamedIsNotTriedButTheLastIsTriedWhatever) {
    Last.Starts = true;
    EXPECT_EQ(ChooseFrom(), "");
    EXPECT_EQ(First.Tries, 0);
    EXPECT_EQ(Last.Tries, 1);
    ProcessEvents();
    EXPECT_EQ(Last.Events, 1);

    // Nothing named, nothing starts: the last one's own line, alone.
    Last.Starts = false;
    EXPECT_EQ(ChooseFrom(), Last.Reason);
    EXPECT_EQ(First.Tries, 0);
}

TEST_F(WindowSystemChoice, OneThatFailsAfterConnectingGivesWayToTheNextAndBothAreNamedWhenNoneStarts) {
    First.Named = true;
    Last.Starts = true;
    EXPECT_EQ(ChooseFrom(), "");
    EXPECT_EQ(First.Tries, 1);
    ProcessEvents();
    EXPECT_EQ(Last.Events, 1);
    EXPECT_EQ(First.Events, 0);

    Last.Starts = false;
    EXPECT_EQ(ChooseFrom(), First.Reason + "; " + Last.Reason);
}

// The first one's default server (the Wayland socket of another seat, say)
// stays out of the choice while the environment names the last one.
TEST_F(WindowSystemChoice, ADefaultServerIsTriedOnlyWhereTheEnvironmentNamesNone) {
    const struct {
        const char* What;
        bool FirstDefault, LastNamed, FirstStarts;
        int FirstTries;
        std::string Line;  // "" when one starts
    } Cases[] = {
        {"the last named, the first's default there", true, true, true, 0, ""},
        {"none named, the first's default there", true, false, true, 1, ""},
        {"none named, the first's default failing", true, false, false, 1, "F; L"},
        {"none named, no default", false, false, true, 0, "L"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        First = TScript();
        Last = TScript();
        First.Default = C.FirstDefault;
        First.Starts = C.FirstStarts;
        First.Reason = "F";
        Last.Named = C.LastNamed;
        Last.Starts = C.Line.empty() && C.FirstTries == 0;
        Last.Reason = "L";
        EXPECT_EQ(ChooseFrom(), C.Line);
        EXPECT_EQ(First.Tries, C.FirstTries);
        ProcessEvents();
        EXPECT_EQ(First.Events + Last.Events, 1);
        EXPECT_EQ(First.Events, C.FirstTries == 1 && C.Line.empty() ? 1 : 0);
    }
}

}  // namespace
