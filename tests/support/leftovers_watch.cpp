// SPDX-License-Identifier: Zlib
// The watcher: a process of its own session, started at the first thing to
// watch, that reads what to clean up from a pipe and does it when the pipe
// closes, that is when the test program has gone, however it went. Being
// nobody's child and in no group of the test's, it survives a kill of the
// test's process tree (CTest's timeout) or group.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <system_error>

#include "leftovers.h"

namespace fs = std::filesystem;

namespace {

int WatcherFd = -1;
pid_t WatcherOwner = 0;

bool Gone(pid_t Pid) {
    if (kill(Pid, 0) != 0) return errno == ESRCH;
    // A zombie is gone for this purpose; its new parent reaps it.
    std::ifstream Stat("/proc/" + std::to_string(Pid) + "/stat");
    std::string Line;
    std::getline(Stat, Line);
    const size_t Paren = Line.rfind(')');
    return Paren != std::string::npos && Paren + 2 < Line.size() && Line[Paren + 2] == 'Z';
}

bool WaitGone(pid_t Pid, int Ms) {
    for (int T = 0; T < Ms; T += 10) {
        if (Gone(Pid)) return true;
        usleep(10000);
    }
    return Gone(Pid);
}

// When process Pid started (clock ticks since boot), 0 when there is none:
// with its number it names one process, as the number alone does not once
// the process is gone and the number has been given out again.
unsigned long long StartTime(pid_t Pid) {
    std::ifstream Stat("/proc/" + std::to_string(Pid) + "/stat");
    std::string Line;
    std::getline(Stat, Line);
    const size_t Paren = Line.rfind(')');
    if (Paren == std::string::npos) return 0;
    // Fields after the name: state is the first, the start time the 20th.
    std::istringstream Fields(Line.substr(Paren + 1));
    std::string Field;
    for (int I = 0; I < 20 && Fields >> Field; ++I) {
    }
    return std::strtoull(Field.c_str(), nullptr, 10);
}

// A group or server told of earlier may have ended long ago, and its number
// be another's now (another test's server, the run's CTest): only what
// still is, or has left no process of that number, is ended.
bool StillTheSame(pid_t Pid, unsigned long long Start) {
    const unsigned long long Now = StartTime(Pid);
    return Now == 0 || Now == Start;
}

std::string Comm(pid_t Pid) {
    std::ifstream F("/proc/" + std::to_string(Pid) + "/comm");
    std::string Name;
    std::getline(F, Name);
    return Name;
}

void RunShell(const std::string& Command) {
    pid_t Pid = fork();
    if (Pid == 0) {
        execl("/bin/sh", "sh", "-c", Command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int Status;
    if (Pid > 0) waitpid(Pid, &Status, 0);
}

}  // namespace

bool RemoveStaleXSocket(int Number) {
    const std::string Path = "/tmp/.X11-unix/X" + std::to_string(Number);
    sockaddr_un A = {};
    A.sun_family = AF_UNIX;
    std::snprintf(A.sun_path, sizeof A.sun_path, "%s", Path.c_str());
    const int S = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (S < 0) return false;
    // Nobody listening: the socket of a server that was killed.
    const bool Stale = connect(S, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0 && errno == ECONNREFUSED;
    close(S);
    return Stale && unlink(Path.c_str()) == 0;
}

namespace {

// Group and server numbers with the start time of the process of that
// number when the watcher was told.
struct TSeen {
    int Number = 0;
    unsigned long long Start = 0;
};

void CleanUp(const std::map<long, TSeen>& Groups, const std::map<long, TSeen>& Servers,
             const std::map<std::string, std::string>& Commands, const std::set<std::string>& Dirs) {
    for (const auto& [G, Seen] : Groups)
        if (StillTheSame(static_cast<pid_t>(G), Seen.Start)) kill(static_cast<pid_t>(-G), SIGKILL);
    // A server asked to end removes its own socket.
    for (const auto& [Pid, Seen] : Servers)
        if (StillTheSame(static_cast<pid_t>(Pid), Seen.Start) && Comm(static_cast<pid_t>(Pid)) == "Xvfb")
            kill(static_cast<pid_t>(Pid), SIGTERM);
    for (const auto& [Pid, Seen] : Servers) {
        const pid_t P = static_cast<pid_t>(Pid);
        if (!StillTheSame(P, Seen.Start)) continue;
        if (!WaitGone(P, 5000) && StillTheSame(P, Seen.Start) && Comm(P) == "Xvfb") {
            kill(P, SIGKILL);
            WaitGone(P, 2000);
        }
        RemoveStaleXSocket(Seen.Number);
    }
    for (const auto& [Key, Command] : Commands) RunShell(Command);
    std::error_code E;
    for (const std::string& D : Dirs) {
        for (auto It = fs::recursive_directory_iterator(D, fs::directory_options::skip_permission_denied, E);
             !E && It != fs::recursive_directory_iterator(); It.increment(E))
            fs::permissions(It->path(), fs::perms::owner_all, fs::perm_options::add, E);
        fs::remove_all(D, E);
    }
}

[[noreturn]] void Watch(int Fd) {
    std::map<long, TSeen> Groups;
    std::map<long, TSeen> Servers;
    std::map<std::string, std::string> Commands;
    std::set<std::string> Dirs;
    std::string Pending;
    char Buf[4096];
    for (;;) {
        const ssize_t N = read(Fd, Buf, sizeof Buf);
        if (N < 0 && errno == EINTR) continue;
        if (N <= 0) break;
        Pending.append(Buf, static_cast<size_t>(N));
        size_t End;
        while ((End = Pending.find('\n')) != std::string::npos) {
            const std::string Line = Pending.substr(0, End);
            Pending.erase(0, End + 1);
            const size_t Space = Line.find(' ');
            const std::string Verb = Line.substr(0, Space), Rest = Space == std::string::npos ? "" : Line.substr(Space + 1);
            if (Verb == "dir") Dirs.insert(Rest);
            if (Verb == "undir") Dirs.erase(Rest);
            // "group G START", "xvfb PID NUMBER START": the start time read by
            // the test while the process was its unreaped child, so still
            // the one of that number.
            if (Verb == "group") {
                const size_t At = Rest.find(' ');
                Groups[std::atol(Rest.c_str())] = {0, std::strtoull(Rest.c_str() + (At == std::string::npos ? Rest.size() : At), nullptr, 10)};
            }
            if (Verb == "ungroup") Groups.erase(std::atol(Rest.c_str()));
            if (Verb == "xvfb") {
                long Pid = 0;
                int Number = 0;
                unsigned long long Start = 0;
                std::sscanf(Rest.c_str(), "%ld %d %llu", &Pid, &Number, &Start);
                Servers[Pid] = {Number, Start};
            }
            if (Verb == "unxvfb") Servers.erase(std::atol(Rest.c_str()));
            if (Verb == "run") Commands[Rest.substr(0, Rest.find(' '))] = Rest.substr(Rest.find(' ') + 1);
            if (Verb == "unrun") Commands.erase(Rest);
        }
    }
    CleanUp(Groups, Servers, Commands, Dirs);
    _exit(0);
}

bool StartWatcher() {
    if (WatcherFd >= 0 && WatcherOwner == getpid()) return true;
    // A forked child of a test that watches things gets a watcher of its
    // own; the parent's pipe is left to the parent.
    if (WatcherFd >= 0) close(WatcherFd);
    WatcherFd = -1;
    int P[2];
    if (pipe2(P, O_CLOEXEC) != 0) return false;
    const pid_t Middle = fork();
    if (Middle < 0) {
        close(P[0]);
        close(P[1]);
        return false;
    }
    if (Middle == 0) {
        setsid();
        if (fork() != 0) _exit(0);
        prctl(PR_SET_NAME, "kelvor-watcher");
        signal(SIGINT, SIG_IGN);
        signal(SIGHUP, SIG_IGN);
        signal(SIGPIPE, SIG_IGN);
        // Holding none of the program's descriptors: an X connection kept
        // open here would keep its client alive in the server's eyes.
        const int Null = open("/dev/null", O_RDWR);
        for (int Std = 0; Std <= 2; ++Std) dup2(Null, Std);
        const long Max = sysconf(_SC_OPEN_MAX);
        for (int F = 3; F < (Max > 0 && Max < 65536 ? Max : 65536); ++F)
            if (F != P[0]) close(F);
        Watch(P[0]);
    }
    close(P[0]);
    int Status;
    waitpid(Middle, &Status, 0);
    WatcherFd = P[1];
    WatcherOwner = getpid();
    return true;
}

void Tell(const std::string& Line) {
    if (!StartWatcher()) return;
    const std::string L = Line + "\n";
    // One write each, shorter than PIPE_BUF: never interleaved.
    ssize_t Ignored = write(WatcherFd, L.data(), L.size());
    (void)Ignored;
}

}  // namespace

void WatchProcessGroup(long Group) {
    Tell("group " + std::to_string(Group) + " " + std::to_string(StartTime(static_cast<pid_t>(Group))));
}
// Nothing to forget where this process has no watcher: none is started for it.
void ForgetProcessGroup(long Group) {
    if (WatcherFd >= 0 && WatcherOwner == getpid()) Tell("ungroup " + std::to_string(Group));
}
void WatchXServer(long Pid, int Number) {
    Tell("xvfb " + std::to_string(Pid) + " " + std::to_string(Number) + " " +
         std::to_string(StartTime(static_cast<pid_t>(Pid))));
}
void ForgetXServer(long Pid) { Tell("unxvfb " + std::to_string(Pid)); }
void WatchCommand(const std::string& Key, const std::string& Command) { Tell("run " + Key + " " + Command); }
void ForgetCommand(const std::string& Key) { Tell("unrun " + Key); }
void WatchDir(const std::string& Dir) { Tell("dir " + Dir); }
void ForgetDir(const std::string& Dir) { Tell("undir " + Dir); }
