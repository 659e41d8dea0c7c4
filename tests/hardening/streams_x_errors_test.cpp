// SPDX-License-Identifier: Zlib
// Started with a standard stream closed, its output's reader gone, or hit by
// an X protocol error, the program either runs as usual or ends soon with
// one line on standard error and status 1; it never hangs, never dies of a
// signal and never lends a standard descriptor to anything that would take
// its output.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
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

// What the child's descriptor Fd is ("pipe:[...]", "socket:[...]", a
// path), from /proc; empty if closed.
std::string Target(pid_t Pid, int Fd) {
    char Link[256];
    const std::string Path = "/proc/" + std::to_string(Pid) + "/fd/" + std::to_string(Fd);
    const ssize_t N = readlink(Path.c_str(), Link, sizeof Link);
    return N > 0 ? std::string(Link, static_cast<size_t>(N)) : std::string();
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

// Where /dev/null cannot be opened (a chroot, a bare container), a closed
// stream is held all the same, and fails as it does with /dev/null: here
// /dev is an empty tmpfs in a mount namespace of the program's own.
TEST_F(KelvorRun, WithoutDevNullAClosedStreamIsHeldAllTheSame) {
    const char* const Probe = "unshare -rm sh -c 'mount -t tmpfs tmpfs /dev && ! test -e /dev/null' 2>/dev/null";
    const int Code = std::system(Probe);
    if (!WIFEXITED(Code) || WEXITSTATUS(Code) != 0)
        GTEST_SKIP() << "no mount namespace with /dev hidden can be made here (unshare -rm and a tmpfs on /dev)";

    const struct {
        const char* What;
        const char* Redirect;
        int ClosedFd;
        bool RunsUntilEscape;
        int ExitCode;
        std::string Err;
    } Cases[] = {
        {"standard output closed", ">&-", 1, false, 1, "kelvor: cannot write to standard output: Bad file descriptor\n"},
        {"standard error closed", "2>&-", 2, true, 0, ""},
        {"standard input closed", "<&-", 0, true, 0, ""},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        std::string Error;
        ASSERT_TRUE(StartXServer(Server, Error, true)) << Error;
        MovePointer(Server.Dpy, 320, 200);
        std::signal(SIGPIPE, SIG_DFL);
        // unshare and sh end in exec: the child's process is the program's.
        const std::string Script = std::string("mount -t tmpfs tmpfs /dev && exec \"$0\" ") + C.Redirect;
        ASSERT_TRUE(StartChild(Child, {"unshare", "-rm", "/bin/sh", "-c", Script, Program}, Server.Name));
        bool Ended;
        if (C.RunsUntilEscape) {
            ASSERT_TRUE(WaitForFrames(S, 5)) << Child.Err;
            // Held by a pipe's end against the stream's direction; none of
            // the three is the X connection.
            EXPECT_EQ(Target(Child.Pid, C.ClosedFd).rfind("pipe:", 0), 0u) << Target(Child.Pid, C.ClosedFd);
            EXPECT_EQ(AccessMode(Child.Pid, C.ClosedFd), C.ClosedFd == 0 ? O_WRONLY : O_RDONLY);
            for (int Fd = 0; Fd <= 2; ++Fd)
                EXPECT_EQ(Target(Child.Pid, Fd).rfind("socket:", 0), std::string::npos) << Fd << ": " << Target(Child.Pid, Fd);
            Ended = EscapeOverTheWindowEnds(S);
        } else {
            Ended = WaitChild(Child, 15000);
        }
        std::printf("%s: status %d; stderr: %s", C.What, Child.ExitCode, Child.Err.empty() ? "(nothing)\n" : Child.Err.c_str());
        EXPECT_TRUE(Ended) << "killed: still running";
        EXPECT_EQ(Child.ExitCode, C.ExitCode);
        EXPECT_EQ(Child.Err, C.Err);
        TLineCheck Lines;
        EXPECT_TRUE(CheckMouseLines(Child.Out, Lines, true)) << Lines.Bad;
        EndSession(S);
    }
}

}  // namespace
