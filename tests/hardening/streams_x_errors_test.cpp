// Started with a standard stream closed, its output's reader gone, or hit by
// an X protocol error, the program either runs as usual or ends soon with
// one line on standard error and status 1; it never hangs, never dies of a
// signal and never lends a standard descriptor to anything that would take
// its output.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "kelvor_run.h"

namespace {

// The access mode of the child's descriptor Fd, from /proc; -1 if closed.
int AccessMode(pid_t Pid, int Fd) {
    std::ifstream Info("/proc/" + std::to_string(Pid) + "/fdinfo/" + std::to_string(Fd));
    std::string Key;
    while (Info >> Key) {
        if (Key == "flags:") {
            std::string Octal;
            Info >> Octal;
            return static_cast<int>(std::stol(Octal, nullptr, 8) & O_ACCMODE);
        }
    }
    return -1;
}

const char* const XErrorLine = "kelvor: X error \\S+ \\([^()\n]+\\) in request \\S+ on resource 0x[0-9a-f]+\n";

enum TRun { EndsAlone, RunsUntilEscape, WindowDestroyed, ReaderGoes };
struct TCase {
    const char* What;
    const char* Screen;    // an X server's
    const char* Redirect;  // for the shell that starts it
    int ClosedFd;          // -1: none
    TRun Run;
    int ExitCode;
    std::string Err;  // a regular expression
};

// On a display server already started: the program started as the case
// says, brought to its end, and how it ended checked.
void RunCase(TKelvorSession& S, const TCase& C) {
    TChild& Child = S.Child;
    MoveTo(S, 320, 200);
    // As a shell starts it, with SIGPIPE at its default: only the program's
    // own handling stands between a gone reader and death by the signal.
    std::signal(SIGPIPE, SIG_DFL);
    ASSERT_TRUE(StartIn(S, Child,
                        {"/bin/sh", "-c", std::string("exec \"$0\" ") + C.Redirect, S.Desk->Place(S, Program)}));
    // From the cause of the end: the start, Escape, or the window going.
    int64_t From = NowMs();

    if (C.Run != EndsAlone) {
        ASSERT_TRUE(WaitForFrames(S, 5)) << Child.Err;
        // Used in its own direction it fails, as a closed stream does.
        if (C.ClosedFd >= 0) {
            EXPECT_EQ(AccessMode(Child.Pid, C.ClosedFd), C.ClosedFd == 0 ? O_WRONLY : O_RDONLY);
        }
    }
    bool Ended = false;
    if (C.Run == RunsUntilEscape) {
        From = NowMs();
        Ended = EscapeOverTheWindowEnds(S);
    }
    if (C.Run == ReaderGoes) {
        close(Child.OutFd);
        Child.OutFd = -1;
        From = NowMs();
    }
    if (C.Run == WindowDestroyed) {
        const std::vector<Window> Found = S.Windows(S.Server.Dpy, "kelvor");
        ASSERT_EQ(Found.size(), 1u);
        XDestroyWindow(S.Server.Dpy, Found[0]);
        XSync(S.Server.Dpy, False);
        From = NowMs();
    }
    // Generous: the bound against a hang, not the target.
    if (C.Run != RunsUntilEscape) Ended = WaitChild(Child, 15000);
    std::printf("%s: status %d, %lld ms after its cause; stderr: %s", C.What, Child.ExitCode,
                static_cast<long long>(NowMs() - From), Child.Err.empty() ? "(nothing)\n" : Child.Err.c_str());

    EXPECT_TRUE(Ended) << "killed: still running";
    EXPECT_EQ(Child.ExitCode, C.ExitCode);
    EXPECT_TRUE(std::regex_match(Child.Err, std::regex(C.Err))) << Child.Err;
    TLineCheck Lines;
    EXPECT_TRUE(CheckMouseLines(Child.Out, Lines, true)) << Lines.Bad;
}

class StreamsOn : public KelvorDeskTest {};

// Where the display connection could take a closed standard descriptor.
TEST_P(StreamsOn, ClosedStreamsEndItInOneLineOrNotAtAll) {
    const TCase Cases[] = {
        {"standard output closed", "", ">&-", 1, EndsAlone, 1,
         "kelvor: cannot write to standard output: Bad file descriptor\n"},
        // Its output piped into a program that has ended, as into head.
        {"standard output's reader gone", "", "", -1, ReaderGoes, 1,
         "kelvor: cannot write to standard output: Broken pipe\n"},
        {"standard error closed", "", "2>&-", 2, RunsUntilEscape, 0, ""},
        {"standard input closed", "", "<&-", 0, RunsUntilEscape, 0, ""},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        ASSERT_NO_FATAL_FAILURE(StartServer());
        if (IsSkipped()) return;
        ASSERT_NO_FATAL_FAILURE(RunCase(S, C));
        EndSession(S);
    }
}

INSTANTIATE_TEST_SUITE_P(X11, StreamsOn, ::testing::Values(&XDesk), DeskName);
INSTANTIATE_TEST_SUITE_P(Wayland, StreamsOn, ::testing::Values(&WaylandDesk), DeskName);

TEST_F(KelvorRun, XErrorsEndItInOneLine) {
    const TCase Cases[] = {
        {"its window destroyed by another client", "1024x768x24", "", -1, WindowDestroyed, 1, XErrorLine},
        // Its visual's depth is not the root's, and the window borrows the
        // root's border.
        {"a 16-bit screen", "1024x768x16", "", -1, EndsAlone, 1,
         "kelvor: X error BadMatch \\(invalid parameter attributes\\) in request X_CreateWindow on resource "
         "0x[0-9a-f]+\n"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        std::string Error;
        ASSERT_TRUE(StartXServer(Server, Error, true, C.Screen)) << Error;
        ASSERT_NO_FATAL_FAILURE(RunCase(S, C));
        EndSession(S);
    }
}

}  // namespace
