// SPDX-License-Identifier: Zlib
// Run by leftovers_test only: starts an Xvfb, a child, one more that leaves
// a process running in its group, and a scratch directory, as the tests
// that drive the program do; forks two children that end through exit(),
// one with a scratch directory of its own; writes one line naming all of
// it, and then ends as KELVOR_LEFTOVERS_END says: "fail" (a failed
// assertion, which GTEST_BREAK_ON_FAILURE turns into a crash) or "hang"
// (until killed).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "leftovers.h"
#include "xharness.h"

namespace fs = std::filesystem;

namespace {

// A forked child that ends as a program does, through exit(); with
// OwnDir it makes a scratch directory of its own first, named on Pipe.
void ForkAndExit(bool OwnDir, std::string& Made) {
    int P[2];
    ASSERT_EQ(pipe(P), 0);
    std::fflush(stdout);
    const pid_t Pid = fork();
    ASSERT_GE(Pid, 0);
    if (Pid == 0) {
        close(P[0]);
        if (OwnDir) {
            const std::string Dir = MakeScratchDir("kelvor-leftovers-child-") + "\n";
            ssize_t Ignored = write(P[1], Dir.data(), Dir.size());
            (void)Ignored;
        }
        std::exit(0);
    }
    close(P[1]);
    char Buf[4096];
    ssize_t N;
    while ((N = read(P[0], Buf, sizeof Buf)) > 0) Made.append(Buf, static_cast<size_t>(N));
    close(P[0]);
    int WaitStatus;
    waitpid(Pid, &WaitStatus, 0);
    if (!Made.empty()) Made.pop_back();
}

TEST(Leftovers, StartsThingsAndEndsBadly) {
    TXServer Server;
    std::string Error;
    ASSERT_TRUE(StartXServer(Server, Error)) << Error;
    TChild Child;
    ASSERT_TRUE(StartChild(Child, {"sleep", "1000"}, Server.Name));
    // A child that leaves a process running in its group, which holds
    // whatever descriptors it was given.
    TChild Going;
    ASSERT_TRUE(StartChild(Going, {"sh", "-c", "sleep 1000 & echo $!; exec sleep 1000"}, ""));
    ASSERT_TRUE(PumpUntil(Going, 20000, [&] { return Going.Out.find('\n') != std::string::npos; }));
    const int LeftByGoing = std::atoi(Going.Out.c_str());
    ASSERT_GT(LeftByGoing, 0) << Going.Out;
    const std::string Dir = MakeScratchDir("kelvor-leftovers-");
    std::string NoDir, ChildDir;
    ForkAndExit(false, NoDir);
    ForkAndExit(true, ChildDir);
    std::printf("started xvfb %d display %s child %d grandchild %d dir %s kept %d childdir %s\n",
                static_cast<int>(Server.Pid), Server.Name.c_str(), static_cast<int>(Child.Pid), LeftByGoing,
                Dir.c_str(), fs::exists(Dir) ? 1 : 0, ChildDir.c_str());
    std::fflush(stdout);
    const char* End = std::getenv("KELVOR_LEFTOVERS_END");
    if (End && std::string(End) == "hang")
        for (;;) pause();
    ASSERT_TRUE(false) << "failing on purpose, with the server, the children and the directory still there";
}

// Run alone in a pid namespace of its own, where numbers can be chosen: a
// group the watcher was told of ends and is reaped without a word to it (as
// a harness that reaped a child elsewhere did), and its number goes to a new
// group, which prints its number and lives on. The test looks whether the
// watcher, once this program has gone, ended the new group.
TEST(Reused, AGroupsNumberGivenOutAgain) {
    const char* End = std::getenv("KELVOR_LEFTOVERS_END");
    if (!End || std::string(End) != "reuse") GTEST_SKIP() << "run by leftovers_test in a pid namespace only";
    const pid_t First = fork();
    ASSERT_GE(First, 0);
    if (First == 0) {
        setpgid(0, 0);
        _exit(0);
    }
    setpgid(First, First);
    WatchProcessGroup(First);
    // The kernel tells start times in ticks: the new group must start in a
    // later one than the first, as it does when numbers come round again.
    const auto Ticks = [](const std::string& Stat, int Field) {
        std::ifstream F(Stat);
        std::string Line, Word;
        std::getline(F, Line);
        std::istringstream Words(Line.substr(Line.rfind(')') + 1));
        for (int I = 0; I < Field && Words >> Word; ++I) {
        }
        return std::strtod(Word.c_str(), nullptr);
    };
    const double FirstStart = Ticks("/proc/" + std::to_string(First) + "/stat", 20);
    int WaitStatus;
    waitpid(First, &WaitStatus, 0);
    const double PerSecond = static_cast<double>(sysconf(_SC_CLK_TCK));
    while (Ticks("/proc/uptime", 1) * PerSecond < FirstStart + 2) usleep(1000);
    std::FILE* Last = std::fopen("/proc/sys/kernel/ns_last_pid", "w");
    ASSERT_NE(Last, nullptr) << "ns_last_pid cannot be written";
    std::fprintf(Last, "%d", static_cast<int>(First) - 1);
    std::fclose(Last);
    std::fflush(stdout);
    const pid_t Second = fork();
    ASSERT_GE(Second, 0);
    if (Second == 0) {
        setpgid(0, 0);
        const int Null = open("/dev/null", O_RDWR);
        for (int Fd = 0; Fd <= 2; ++Fd) dup2(Null, Fd);
        // Through exec, which closes the watcher's pipe: the watcher then
        // acts when this program goes, not when this child does.
        execlp("sleep", "sleep", "1000", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::printf("number: %s %d\n", Second == First ? "reused" : "other", static_cast<int>(Second));
}

}  // namespace
