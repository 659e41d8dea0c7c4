// SPDX-License-Identifier: Zlib
// The display server (an X server, a Wayland compositor) goes away under
// the running program, shut down or killed outright: one clear line on
// standard error and a plain failure status, soon, never a hang or a signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "kelvor_run.h"

namespace {

class KelvorRunOn : public KelvorDeskTest {};

TEST_P(KelvorRunOn, LosingTheServerEndsItWithOneLineAndAPlainFailureStatus) {
    const struct {
        const char* How;
        int Signal;
    } Cases[] = {
        {"shut down (SIGTERM)", SIGTERM},
        {"killed (SIGKILL)", SIGKILL},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.How);
        ASSERT_NO_FATAL_FAILURE(StartServer());
        if (IsSkipped()) return;
        ASSERT_TRUE(StartIn(S, Child, {S.Desk->Place(S, Program)}));
        const bool Running = WaitForFrames(S, 5);
        // Under way, with input: the connection has traffic both ways.
        MoveTo(S, 400, 300);
        MoveTo(S, 410, 310);
        const bool StillRunning = WaitFrames(S, 2);

        const int64_t Start = NowMs();
        S.Desk->Lose(S, C.Signal);
        // Generous: this is the bound against a hang, not the target.
        const bool Ended = WaitChild(Child, 15000);
        const int64_t Took = NowMs() - Start;
        S.Desk->Stop(S);

        ASSERT_TRUE(Running && StillRunning) << Child.Err;
        std::printf("server %s: kelvor ended %lld ms later (target: within 1000 ms), status %d\n", C.How,
                    static_cast<long long>(Took), Child.ExitCode);
        ASSERT_TRUE(Ended) << "still running " << Took << " ms after the server went";
        EXPECT_NE(Child.ExitCode, 0);
        EXPECT_LT(Child.ExitCode, 128) << "ended by a signal";
        EXPECT_EQ(Child.Err, std::string(S.Desk->LostLine) + "\n");
        TLineCheck Lines;
        EXPECT_TRUE(CheckMouseLines(Child.Out, Lines, true)) << Lines.Bad;
    }
}

INSTANTIATE_TEST_SUITE_P(X11, KelvorRunOn, ::testing::Values(&XDesk), DeskName);
INSTANTIATE_TEST_SUITE_P(Wayland, KelvorRunOn, ::testing::Values(&WaylandDesk), DeskName);

}  // namespace
