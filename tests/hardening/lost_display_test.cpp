// SPDX-License-Identifier: Zlib
// The X server goes away under the running program, shut down or killed
// outright: one clear line on standard error and a plain failure status,
// soon, never a hang or a signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "kelvor_run.h"

namespace {

TEST_F(KelvorRun, LosingTheXServerEndsItWithOneLineAndAPlainFailureStatus) {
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
        ASSERT_TRUE(StartChild(Child, {Program}, Server.Name));
        MovePointer(Server.Dpy, 400, 300);
        const bool Running = WaitForFrames(S, 5);
        // Under way, with input: the connection has traffic both ways.
        MovePointer(Server.Dpy, 410, 310);
        const bool StillRunning = WaitFrames(S, 2);

        XCloseDisplay(Server.Dpy);
        Server.Dpy = nullptr;
        const int64_t Start = NowMs();
        kill(Server.Pid, C.Signal);
        // Generous: this is the bound against a hang, not the target.
        const bool Ended = WaitChild(Child, 15000);
        const int64_t Took = NowMs() - Start;
        StopXServer(Server);

        ASSERT_TRUE(Running && StillRunning) << Child.Err;
        std::printf("server %s: kelvor ended %lld ms later (target: within 1000 ms), status %d\n", C.How,
                    static_cast<long long>(Took), Child.ExitCode);
        ASSERT_TRUE(Ended) << "still running " << Took << " ms after the server went";
        EXPECT_NE(Child.ExitCode, 0);
        EXPECT_LT(Child.ExitCode, 128) << "ended by a signal";
        EXPECT_EQ(Child.Err, "kelvor: lost the connection to the X display\n");
        TLineCheck Lines;
        EXPECT_TRUE(CheckMouseLines(Child.Out, Lines, true)) << Lines.Bad;
    }
}

}  // namespace
