// SPDX-License-Identifier: Zlib
// However a test program ends, what it started and made is gone soon after:
// its X server (with the server's lock file and socket), its children and
// what one left running in its group, its scratch directory; and a child of it
// that ends through exit() takes only its own directory with it. The
// fixture program starts all of it and then ends one way or another.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "xharness.h"

namespace fs = std::filesystem;

namespace {

// Dead, or a zombie nobody has reaped yet.
bool Gone(int Pid) {
    std::ifstream Stat("/proc/" + std::to_string(Pid) + "/stat");
    std::string Line;
    if (!std::getline(Stat, Line)) return true;
    const size_t Paren = Line.rfind(')');
    return Paren != std::string::npos && Paren + 2 < Line.size() && Line[Paren + 2] == 'Z';
}

std::vector<int> Descendants(int Pid) {
    std::vector<int> Found;
    for (const auto& E : fs::directory_iterator("/proc")) {
        const std::string Name = E.path().filename().string();
        if (Name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream Stat(E.path() / "stat");
        std::string Line;
        if (!std::getline(Stat, Line) || Line.rfind(')') == std::string::npos) continue;
        int Parent = 0;
        if (std::sscanf(Line.c_str() + Line.rfind(')') + 2, "%*c %d", &Parent) == 1 && Parent == Pid) {
            Found.push_back(std::stoi(Name));
            for (int D : Descendants(std::stoi(Name))) Found.push_back(D);
        }
    }
    return Found;
}

// A socket left by a server that was killed: there, and nobody listening.
bool StaleSocket(int Number) {
    const std::string Path = "/tmp/.X11-unix/X" + std::to_string(Number);
    if (!fs::exists(Path)) return false;
    sockaddr_un A = {};
    A.sun_family = AF_UNIX;
    std::snprintf(A.sun_path, sizeof A.sun_path, "%s", Path.c_str());
    const int S = socket(AF_UNIX, SOCK_STREAM, 0);
    const bool Refused = connect(S, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0 && errno == ECONNREFUSED;
    close(S);
    return Refused;
}

// The watcher ends the groups a test started; one whose number was given
// to another since (the run's CTest, another test's server) it leaves be.
TEST(Leftovers, AGroupWhoseNumberIsAnothersNowIsLeftAlone) {
    if (geteuid() != 0 || !OnPath("unshare")) GTEST_SKIP() << "needs root and unshare, for a pid namespace";
    const std::string Script =
        "set -e; Out=$(KELVOR_LEFTOVERS_END=reuse GTEST_FILTER=Reused.* \"$0\"); "
        "set -- $(printf '%s\\n' \"$Out\" | sed -n 's/^number: //p'); [ \"${1:-}\" = reused ] || { echo \"no reuse: $Out\"; exit 0; }; "
        "while grep -qx kelvor-watcher /proc/[0-9]*/comm 2>/dev/null; do sleep 0.05; done; "
        "if kill -0 \"$2\" 2>/dev/null; then echo alive; else echo ended; fi";
    TChild Child;
    ASSERT_TRUE(StartChild(Child, {"unshare", "--pid", "--fork", "--mount-proc", "sh", "-c", Script, LEFTOVERS_FIXTURE}, ""));
    ASSERT_TRUE(WaitChild(Child, 60000)) << Child.Out << Child.Err;
    if (Child.ExitCode != 0 && Child.Err.find("unshare") != std::string::npos)
        GTEST_SKIP() << "no pid namespace here: " << Child.Err;
    ASSERT_EQ(Child.ExitCode, 0) << Child.Out << Child.Err;
    if (Child.Out.find("no reuse") != std::string::npos) GTEST_SKIP() << "the number was not given out again: " << Child.Out;
    EXPECT_NE(Child.Out.find("alive"), std::string::npos) << Child.Out;
}

enum class TEnd { Fail, FailAndBreak, Kill, Term, KillTree, KillGroup };

struct TCase {
    const char* Name;
    TEnd End;
};

class Leftovers : public ::testing::TestWithParam<TCase> {};

TEST_P(Leftovers, NothingIsLeftAfterTheProgramEnds) {
    const TEnd End = GetParam().End;
    std::vector<std::string> Env = {std::string("KELVOR_LEFTOVERS_END=") +
                                    (End == TEnd::Fail || End == TEnd::FailAndBreak ? "fail" : "hang")};
    // Whatever this program was given (the mutation check breaks on a failure).
    Env.push_back(End == TEnd::FailAndBreak ? "GTEST_BREAK_ON_FAILURE=1" : "GTEST_BREAK_ON_FAILURE=0");
    Env.push_back("GTEST_FILTER=Leftovers.*");
    TChild F;
    ASSERT_TRUE(StartChild(F, {LEFTOVERS_FIXTURE}, "", Env));
    int Xvfb = 0, Number = -1, Child = 0, Grandchild = 0, Kept = 0;
    char Dir[4096] = "", ChildDir[4096] = "";
    ASSERT_TRUE(PumpUntil(F, 60000, [&] {
        const size_t At = F.Out.find("started ");
        return (At != std::string::npos && F.Out.find('\n', At) != std::string::npos) || F.Exited;
    })) << F.Out << F.Err;
    const size_t At = F.Out.find("started ");
    ASSERT_NE(At, std::string::npos) << F.Out << F.Err;
    ASSERT_EQ(std::sscanf(F.Out.c_str() + At,
                          "started xvfb %d display :%d child %d grandchild %d dir %4095s kept %d childdir %4095s",
                          &Xvfb, &Number, &Child, &Grandchild, Dir, &Kept, ChildDir),
              7)
        << F.Out;
    // A child's exit() is no end of the program's: its directories stay.
    EXPECT_EQ(Kept, 1) << Dir << " went with a child of the program";
    EXPECT_FALSE(fs::exists(ChildDir)) << "the child's own " << ChildDir << " outlived it";
    // The ends that wait for them find them there.
    if (End != TEnd::Fail && End != TEnd::FailAndBreak) {
        ASSERT_TRUE(fs::exists(Dir));
        ASSERT_TRUE(fs::exists("/tmp/.X11-unix/X" + std::to_string(Number)));
        ASSERT_FALSE(Gone(Xvfb));
    }

    if (End == TEnd::Kill) kill(F.Pid, SIGKILL);
    if (End == TEnd::Term) kill(F.Pid, SIGTERM);
    if (End == TEnd::KillTree) {
        // As CTest ends a test past its time: the program and every
        // descendant it has, at once.
        kill(F.Pid, SIGSTOP);
        for (int D : Descendants(F.Pid)) kill(D, SIGKILL);
        kill(F.Pid, SIGKILL);
    }
    // As a run is killed from outside, or Ctrl+C ends it: the program's
    // whole process group at once.
    if (End == TEnd::KillGroup) kill(-F.Pid, SIGKILL);
    ASSERT_TRUE(WaitChild(F, 60000));
    if (End == TEnd::Fail) {
        EXPECT_EQ(F.ExitCode, 1);
    }
    if (End == TEnd::FailAndBreak) {
        // Ended by the signal of the deliberate fault.
        EXPECT_GT(F.ExitCode, 128) << F.Out;
    }

    // Soon after, not at once: the watcher works once the program has gone.
    auto Clean = [&] {
        return Gone(Xvfb) && Gone(Child) && Gone(Grandchild) && !StaleSocket(Number) && !fs::exists(Dir);
    };
    const int64_t Until = NowMs() + 20000;
    while (!Clean() && NowMs() < Until) SleepMs(20);
    EXPECT_TRUE(Gone(Xvfb)) << "the X server is still running";
    EXPECT_TRUE(Gone(Child)) << "the child is still running";
    EXPECT_TRUE(Gone(Grandchild)) << "what a child left running is still running";
    if (!Gone(Grandchild)) kill(Grandchild, SIGKILL);
    EXPECT_FALSE(StaleSocket(Number)) << "the server's socket is still there";
    EXPECT_FALSE(fs::exists(Dir)) << Dir << " is still there";
}

INSTANTIATE_TEST_SUITE_P(Ends, Leftovers,
                         ::testing::Values(TCase{"AFailedAssertion", TEnd::Fail},
                                           TCase{"ACrashAtTheFirstFailure", TEnd::FailAndBreak},
                                           TCase{"SIGKILL", TEnd::Kill}, TCase{"SIGTERM", TEnd::Term},
                                           TCase{"ATimeoutKillingTheWholeTree", TEnd::KillTree},
                                           TCase{"SIGKILLOfTheWholeProcessGroup", TEnd::KillGroup}),
                         [](const auto& I) { return std::string(I.param.Name); });

}  // namespace
