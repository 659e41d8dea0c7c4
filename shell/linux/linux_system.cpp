// SPDX-License-Identifier: Zlib
// The process side of the Linux build, whichever window system runs:
// libraries, paths, clock, console.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "backend.h"
#include "linux_platform.h"

namespace kelvor_shell {

const char PathSeparator = '/';
const char* const GLLibraryName = "libGL.so.1";
const char* const GLULibraryName = "libGLU.so.1";

std::string ExecutablePath() {
    std::vector<char> Buf(256);
    for (;;) {
        ssize_t N = readlink("/proc/self/exe", Buf.data(), Buf.size());
        if (N < 0) return std::string();
        if (static_cast<size_t>(N) < Buf.size()) return std::string(Buf.data(), static_cast<size_t>(N));
        Buf.resize(Buf.size() * 2);
    }
}

bool IsRegularFile(const std::string& Path) {
    struct stat Info;
    return stat(Path.c_str(), &Info) == 0 && S_ISREG(Info.st_mode);
}

void* OpenLibrary(const char* FileName) { return dlopen(FileName, RTLD_NOW | RTLD_LOCAL); }

void* LibrarySymbol(void* Library, const char* Name) { return dlsym(Library, Name); }

std::string LibraryError() {
    const char* E = dlerror();
    return E ? E : "unknown error";
}

int32_t TimeStampOf(long long Seconds, long long Microseconds) {
    // nearbyint rounds halves to even in the default rounding mode.
    long long Millis = static_cast<long long>(std::nearbyint(static_cast<double>(Microseconds) / 1000.0));
    uint64_t Sum = static_cast<uint64_t>(Seconds) * 1000u + static_cast<uint64_t>(Millis);
    return static_cast<int32_t>(static_cast<uint32_t>(Sum));
}

}  // namespace kelvor_shell

int32_t GetTimeMs() {
    timeval T;
    gettimeofday(&T, nullptr);
    return kelvor_shell::TimeStampOf(T.tv_sec, T.tv_usec);
}

namespace kelvor_shell {

// Where there is no /dev/null (a chroot, a bare container): the end of a
// new pipe that goes against Fd's direction, the other end closed at once.
// The read end for 1 and 2, the write end for 0: used in the stream's own
// direction it fails as /dev/null opened so does.
static int PipeEndAgainst(int Fd) {
    int Ends[2];
    if (pipe(Ends) != 0) return -1;
    close(Fd == 0 ? Ends[0] : Ends[1]);
    return Fd == 0 ? Ends[1] : Ends[0];
}

// A standard descriptor left closed by whoever started us would be handed
// to the next thing that opens one, typically the X connection, and our
// output would go into it. Each closed one is held by /dev/null opened
// against its direction (read-only for 1 and 2, write-only for 0), so using
// it fails as on a closed stream. This runs as a constructor before the
// program's own static initialisers and main, not in InitProcess: a program
// may well open a file before it calls RunApp.
__attribute__((constructor(101))) static void HoldClosedStandardStreams() {
    for (int Fd = 0; Fd <= 2; ++Fd) {
        if (fcntl(Fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor: Fd, unless a lower one stayed closed.
        int Held = open("/dev/null", Fd == 0 ? O_WRONLY : O_RDONLY);
        if (Held < 0) Held = PipeEndAgainst(Fd);
        if (Held >= 0 && Held != Fd) {
            dup2(Held, Fd);
            close(Held);
        }
    }
}

void InitProcess() {
    // A closed standard output should end the program with a message from
    // the failed write, not a silent signal.
    signal(SIGPIPE, SIG_IGN);
}

long WriteStdoutRaw(const char* Data, size_t Len) {
    for (;;) {
        ssize_t N = write(STDOUT_FILENO, Data, Len);
        if (N >= 0 || errno != EINTR) return static_cast<long>(N);
    }
}

std::string LastIOError() { return std::strerror(errno); }

void WriteStderrLine(const std::string& Line) {
    std::string Text = Line + "\n";
    ssize_t Ignored = write(STDERR_FILENO, Text.data(), Text.size());
    (void)Ignored;
}

void ReportMissingFile(const std::string& FileName) { WriteStdout("File not found :" + FileName + "\n"); }

bool ReportLoadedTextures() { return true; }

}  // namespace kelvor_shell
