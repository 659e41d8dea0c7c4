// memcheck over a short run of the real program with input: W and D held,
// pointer motion, Left Shift, A and S, then Escape. No invalid read or
// write, no use of uninitialised memory and no definite leak may be
// reported outside what valgrind.supp names (only system libraries).
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "kelvor_run.h"

namespace {

// memcheck on software GL draws a few frames a second: bounds against a
// hang only.
const int PhaseMs = 600000;

std::string ReadText(const std::string& Path) {
    std::ifstream F(Path);
    std::stringstream S;
    S << F.rdbuf();
    return S.str();
}

TEST_F(KelvorRun, MemcheckFindsNothingInAShortRunWithInput) {
    S.Temp = MakeTempDir("kelvor-memcheck-");
    const std::string Log = S.Temp + "/memcheck.log";
    ASSERT_NO_FATAL_FAILURE(StartServer());
    S.StartLimitMs = S.LimitMs = PhaseMs;
    Display* Dpy = Server.Dpy;
    // LP_NUM_THREADS=0: the driver rasterises on the program's own thread,
    // several times faster under valgrind than with its worker threads.
    ASSERT_TRUE(StartChild(Child,
                           {VALGRIND_COMMAND, "--tool=memcheck", "--error-exitcode=99", "--leak-check=full",
                            "--errors-for-leak-kinds=definite", "--show-leak-kinds=definite",
                            "--suppressions=" VALGRIND_SUPPRESSIONS, "--num-callers=40", "--log-file=" + Log,
                            Program},
                           Server.Name, {"LP_NUM_THREADS=0"}));
    const int64_t Start = NowMs();
    MovePointer(Dpy, 500, 400);
    ASSERT_TRUE(WaitForFrames(S, 5)) << Child.Err << ReadText(Log);
    const int64_t FirstFrames = NowMs() - Start;

    // Pointer motion alone.
    for (int I = 0; I < 20; ++I) {
        MovePointer(Dpy, 40 + I * 29, 30 + (I * 97) % 440);
        ASSERT_TRUE(WaitFrames(S, 2));
    }
    // Walking and turning.
    PressKey(Dpy, XK_w, true);
    PressKey(Dpy, XK_d, true);
    ASSERT_TRUE(WaitFrames(S, 60));
    PressKey(Dpy, XK_d, false);
    PressKey(Dpy, XK_w, false);
    // The pointer kept at (100, 100) while it is moved away.
    PressKey(Dpy, XK_Shift_L, true);
    for (int I = 0; I < 10; ++I) {
        MovePointer(Dpy, 300 + I * 20, 200 + I * 10);
        ASSERT_TRUE(WaitFrames(S, 3));
    }
    PressKey(Dpy, XK_Shift_L, false);
    // The other keys, and the body catching up with the head.
    PressKey(Dpy, XK_a, true);
    PressKey(Dpy, XK_s, true);
    ASSERT_TRUE(WaitFrames(S, 40));
    PressKey(Dpy, XK_s, false);
    PressKey(Dpy, XK_a, false);
    ASSERT_TRUE(WaitFrames(S, 40));

    ASSERT_TRUE(EscapeOverTheWindowEnds(S));
    const std::string Report = ReadText(Log);
    const size_t Summary = Report.rfind("ERROR SUMMARY:");
    const std::string SummaryLine =
        Summary == std::string::npos ? "(none)" : Report.substr(Summary, Report.find('\n', Summary) - Summary);
    std::printf("memcheck over %zu frames in %lld ms (first frames after %lld ms): %s\n", LineCount(Child.Out),
                static_cast<long long>(NowMs() - Start), static_cast<long long>(FirstFrames),
                SummaryLine.c_str());
    EXPECT_EQ(Child.ExitCode, 0);
    EXPECT_EQ(SummaryLine.compare(0, 26, "ERROR SUMMARY: 0 errors fr"), 0);
    EXPECT_EQ(Report.find("definitely lost in loss record"), std::string::npos);
    if (HasFailure()) std::printf("%s", Report.c_str());
    EXPECT_GE(LineCount(Child.Out), 200u);
    TLineCheck Lines;
    EXPECT_TRUE(CheckMouseLines(Child.Out, Lines, true)) << Lines.Bad;
}

}  // namespace
