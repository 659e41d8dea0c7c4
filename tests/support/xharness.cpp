// SPDX-License-Identifier: Zlib
#include "xharness.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "leftovers.h"

// Gives tests a private Xvfb, synthetic input, screen pixels and control over child processes.
// StartXServer opens the connection that the input, pixel and window functions work on, and
// StopXServer closes it and reaps the server. A child goes from StartChild through Pump, which
// gathers its output and notices its end, to WaitChild or KillChild. Server and children are
// entered with a Watch call once their process is running and taken off with a Forget call once
// reaped. The clock, the child functions and the PPM reader do not need an X server.
int64_t NowMs() {
    using namespace std::chrono;
    // The steady clock does not jump when the system time is set, so deadlines hold. A value means
    // something only beside another from the same clock.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t NowUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void SleepMs(int Ms) { std::this_thread::sleep_for(std::chrono::milliseconds(Ms)); }

// In a child just forked from Parent: Signal when the parent goes, however
// it goes. If it went before this was set, the child ends at once.
static void EndWithParent(pid_t Parent, int Signal) {
    // The signal is set first and the parent checked second: the other way round, a parent that
    // went in between would not be noticed.
    prctl(PR_SET_PDEATHSIG, Signal);
    if (getppid() != Parent) _exit(1);
}

bool StartXServer(TXServer& Server, std::string& Error, bool DesktopAtoms, const std::string& Screen) {
    // -displayfd lets Xvfb pick a free display itself, so parallel tests
    // never race for a number.
    int Fds[2];
    if (pipe(Fds) != 0) {
        Error = "pipe failed";
        return false;
    }
    const pid_t Parent = getpid();
    pid_t Pid = fork();
    if (Pid < 0) {
        Error = "fork failed";
        return false;
    }
    if (Pid == 0) {
        // Asked to end, the server removes its lock file and socket.
        EndWithParent(Parent, SIGTERM);
        close(Fds[0]);
        int Null = open("/dev/null", O_WRONLY);
        if (Null >= 0) {
            dup2(Null, 1);
            dup2(Null, 2);
        }
        // The write end stays open across the exec, and Xvfb writes its display number and a
        // newline to it when it is ready.
        std::string FdText = std::to_string(Fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", FdText.c_str(), "-screen", "0", Screen.c_str(), "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    // With this copy left open, read would not see the end of the pipe if Xvfb died.
    close(Fds[1]);
    Server.Pid = Pid;
    std::string Number;
    int64_t End = NowMs() + 20000;
    while (NowMs() < End) {
        pollfd P = {Fds[0], POLLIN, 0};
        // Waits 100 ms at most, so that the deadline is looked at even while Xvfb is silent.
        if (poll(&P, 1, 100) <= 0) continue;
        char C;
        ssize_t N = read(Fds[0], &C, 1);
        // The bytes "99" and a newline make Number "99" and the display ":99". If the pipe ends
        // first, Number stays empty and the start has failed.
        if (N <= 0 || C == '\n') break;
        Number += C;
    }
    close(Fds[0]);
    if (Number.empty()) {
        Error = "Xvfb did not start (is it installed?)";
        StopXServer(Server);
        return false;
    }
    Server.Name = ":" + Number;
    WatchXServer(Pid, std::atoi(Number.c_str()));
    // Uses what is left of the same 20 seconds.
    while (NowMs() < End && !Server.Dpy) {
        Server.Dpy = XOpenDisplay(Server.Name.c_str());
        if (!Server.Dpy) SleepMs(50);
    }
    if (!Server.Dpy) {
        Error = "cannot connect to Xvfb on " + Server.Name;
        StopXServer(Server);
        return false;
    }
    int Ev, Er, Major, Minor;
    if (!XTestQueryExtension(Server.Dpy, &Ev, &Er, &Major, &Minor)) {
        Error = "Xvfb has no XTest extension";
        StopXServer(Server);
        return false;
    }
    if (DesktopAtoms) {
        // Asking for the atom creates it on the server, where -noreset keeps it after the last
        // client leaves. A program that only looks up existing atoms then finds it, as it would on
        // a desktop.
        XInternAtom(Server.Dpy, "WM_DELETE_WINDOW", False);
        XSync(Server.Dpy, False);
    }
    return true;
}

void StopXServer(TXServer& Server) {
    // Closed while the server still runs, because Xlib ends the whole process when a connection
    // breaks under it.
    if (Server.Dpy) XCloseDisplay(Server.Dpy);
    Server.Dpy = nullptr;
    if (Server.Pid > 0) {
        kill(Server.Pid, SIGTERM);
        int WaitStatus;
        bool Ended = false;
        // 500 looks, 10 ms apart: about 5 seconds to end in good order before SIGKILL.
        for (int I = 0; I < 500 && !Ended; ++I) {
            Ended = waitpid(Server.Pid, &WaitStatus, WNOHANG) == Server.Pid;
            if (!Ended) SleepMs(10);
        }
        if (!Ended) {
            kill(Server.Pid, SIGKILL);
            waitpid(Server.Pid, &WaitStatus, 0);
            // Killed, it left its socket.
            if (!Server.Name.empty()) RemoveStaleXSocket(std::atoi(Server.Name.c_str() + 1));
        }
        ForgetXServer(Server.Pid);
    }
    Server.Pid = -1;
}

void PressKey(Display* Dpy, unsigned long Keysym, bool Down) {
    // The keysym only picks the key and Shift is not added: in a us layout "a" and "A" press the
    // same one.
    KeyCode Code = XKeysymToKeycode(Dpy, Keysym);
    // The last argument is a delay in milliseconds; CurrentTime is 0, so there is none.
    XTestFakeKeyEvent(Dpy, Code, Down ? True : False, CurrentTime);
    // The server has processed the event when this returns, but the program that receives it may
    // not have acted on it yet.
    XSync(Dpy, False);
}

void PressButton(Display* Dpy, unsigned int Button, bool Down) {
    XTestFakeButtonEvent(Dpy, Button, Down ? True : False, CurrentTime);
    XSync(Dpy, False);
}

void MovePointer(Display* Dpy, int X, int Y) {
    XTestFakeMotionEvent(Dpy, DefaultScreen(Dpy), X, Y, CurrentTime);
    XSync(Dpy, False);
}

void PointerPosition(Display* Dpy, int& X, int& Y) {
    Window Root, Child;
    int WX, WY;
    unsigned int Mask;
    // Asked of the root window, so X and Y are screen positions.
    XQueryPointer(Dpy, DefaultRootWindow(Dpy), &Root, &Child, &X, &Y, &WX, &WY, &Mask);
}

bool OnPath(const std::string& Name) {
    const char* Path = std::getenv("PATH");
    std::string Dirs = Path ? Path : "/usr/bin:/bin";
    for (size_t At = 0; At <= Dirs.size();) {
        // A search without a result is capped to the length, so the last entry is cut like the
        // others: "/a:/b" gives 0 to 2 and 3 to 5, then At becomes 6 and the loop ends.
        const size_t End = std::min(Dirs.find(':', At), Dirs.size());
        const std::string D = Dirs.substr(At, End - At);
        // Empty entries, which a shell takes for the current directory, are skipped.
        if (!D.empty() && access((D + "/" + Name).c_str(), X_OK) == 0) return true;
        At = End + 1;
    }
    return false;
}

bool Exited(pid_t Pid) {
    // waitpid(-1) would reap whichever child had ended, another's.
    if (Pid <= 0) return true;
    int WaitStatus;
    // The first true reaps the child and loses its status, so the caller must drop the number
    // then: asked again, waitpid fails and the answer is false. For a TChild, Pump does this work
    // and keeps the exit code.
    if (waitpid(Pid, &WaitStatus, WNOHANG) != Pid) return false;
    // Reaped, its number may soon be another's.
    ForgetProcessGroup(Pid);
    return true;
}

TPixels PixelsFromPpm(const std::string& Ppm, int X0, int Y0) {
    TPixels P;
    // P6, width, height, maximum, one whitespace, then the RGB rows.
    if (Ppm.compare(0, 2, "P6") != 0) return P;
    size_t I = 2;
    long Header[3];
    int Got = 0;
    // Picks up the three numbers and skips whitespace and comments, which run from # to the end of
    // their line.
    while (Got < 3 && I < Ppm.size()) {
        if (Ppm[I] == '#') {
            while (I < Ppm.size() && Ppm[I] != '\n') ++I;
        } else if (std::isdigit(static_cast<unsigned char>(Ppm[I]))) {
            size_t Len = 0;
            // Twelve characters keep the number within a 64-bit long and avoid copying the rest of
            // the image.
            Header[Got++] = std::stol(Ppm.substr(I, 12), &Len);
            I += Len;
            continue;
        }
        ++I;
    }
    // Steps over the one whitespace after the maximum. With the header lines "P6", "2 1" and "255"
    // it goes from 10 to 11, where the 6 bytes of pixels begin.
    ++I;
    // Only 8-bit samples are read, and a text cut short is refused, because the loop below does
    // not check its index.
    if (Got < 3 || Header[2] != 255 || Ppm.size() < I + static_cast<size_t>(Header[0] * Header[1] * 3)) return P;
    P.X0 = X0;
    P.Y0 = Y0;
    P.Width = static_cast<int>(Header[0]);
    P.Height = static_cast<int>(Header[1]);
    P.Data.resize(static_cast<size_t>(P.Width) * static_cast<size_t>(P.Height));
    for (size_t K = 0; K < P.Data.size(); ++K, I += 3)
        P.Data[K] = {static_cast<uint8_t>(Ppm[I]), static_cast<uint8_t>(Ppm[I + 1]), static_cast<uint8_t>(Ppm[I + 2])};
    return P;
}

TPixels ReadScreen(Display* Dpy, int X, int Y, int Width, int Height) {
    TPixels P;
    // The rectangle has to lie on the screen: the server answers any other with BadMatch, and
    // Xlib's default handler then ends the process.
    XImage* Img = XGetImage(Dpy, DefaultRootWindow(Dpy), X, Y, static_cast<unsigned>(Width),
                            static_cast<unsigned>(Height), AllPlanes, ZPixmap);
    if (!Img) return P;
    P.X0 = X;
    P.Y0 = Y;
    P.Width = Width;
    P.Height = Height;
    P.Data.resize(static_cast<size_t>(Width) * static_cast<size_t>(Height));
    for (int J = 0; J < Height; ++J)
        for (int I = 0; I < Width; ++I) {
            unsigned long V = XGetPixel(Img, I, J);
            // The shifts suit masks of 8 bits each with red on top, as is usual at depth 24: pixel
            // 0x102030 gives 16, 32, 48. Rows follow each other without gaps.
            P.Data[static_cast<size_t>(J * Width + I)] = {static_cast<uint8_t>((V & Img->red_mask) >> 16),
                                                          static_cast<uint8_t>((V & Img->green_mask) >> 8),
                                                          static_cast<uint8_t>(V & Img->blue_mask)};
        }
    XDestroyImage(Img);
    return P;
}

// Depth counts the levels still to go down. A match does not stop the descent, so a frame and the
// window inside it are both listed when they share the title.
static void CollectNamed(Display* Dpy, Window W, const std::string& Title, std::vector<Window>& Out, int Depth) {
    char* Name = nullptr;
    if (XFetchName(Dpy, W, &Name) && Name) {
        if (Title == Name) Out.push_back(W);
        XFree(Name);
    }
    if (Depth == 0) return;
    Window Root, Parent, *Children = nullptr;
    unsigned int N = 0;
    if (XQueryTree(Dpy, W, &Root, &Parent, &Children, &N)) {
        for (unsigned int I = 0; I < N; ++I) CollectNamed(Dpy, Children[I], Title, Out, Depth - 1);
        if (Children) XFree(Children);
    }
}

bool SendCloseRequest(Display* Dpy, Window W) {
    const Atom Delete = XInternAtom(Dpy, "WM_DELETE_WINDOW", False);
    Atom* Protocols = nullptr;
    int N = 0;
    bool Asked = false;
    if (XGetWMProtocols(Dpy, W, &Protocols, &N)) {
        Asked = std::find(Protocols, Protocols + N, Delete) != Protocols + N;
        XFree(Protocols);
    }
    // Only a window that announces the protocol gets the message; false tells the caller that
    // nothing was sent.
    if (!Asked) return false;
    XEvent E;
    std::memset(&E, 0, sizeof E);
    E.xclient.type = ClientMessage;
    E.xclient.window = W;
    E.xclient.message_type = XInternAtom(Dpy, "WM_PROTOCOLS", False);
    // Format 32 has the data read as longs, which is why data.l is filled.
    E.xclient.format = 32;
    E.xclient.data.l[0] = static_cast<long>(Delete);
    E.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window.
    XSendEvent(Dpy, W, False, NoEventMask, &E);
    XSync(Dpy, False);
    return true;
}

std::vector<Window> FindWindowsByName(Display* Dpy, const std::string& Title) {
    std::vector<Window> Out;
    // Depth 2 covers the root, its children and their children, so a window inside a window
    // manager's frame is found too.
    CollectNamed(Dpy, DefaultRootWindow(Dpy), Title, Out, 2);
    return Out;
}

// A home and XDG directories for the programs this one starts, made at the
// first, open to every user as /tmp is (a test may run a program as
// another), gone with the rest of the scratch.
static const std::string& ChildHome() {
    static std::string Home;
    static long MadeBy = 0;
    // A process forked from this one has another number and so makes a directory of its own at its
    // first call.
    if (MadeBy != static_cast<long>(getpid())) {
        MadeBy = static_cast<long>(getpid());
        Home = MakeScratchDir("kelvor-home-");
        for (const char* Sub : {"", "/.cache", "/.config", "/.local", "/.local/share"}) {
            const std::string D = Home + Sub;
            // The first entry is Home itself, which exists already. The umask cuts the mode given
            // here, so chmod sets the final one.
            if (*Sub) mkdir(D.c_str(), 0777);
            chmod(D.c_str(), 01777);
        }
    }
    return Home;
}

bool StartChild(TChild& Child, const std::vector<std::string>& Argv, const std::string& Display,
                const std::vector<std::string>& Env, const std::string& Dir) {
    // Called before the fork, as the child's own number would make ChildHome create another
    // directory.
    const std::string& Home = ChildHome();
    int Out[2], Err[2];
    if (pipe(Out) != 0 || pipe(Err) != 0) return false;
    const pid_t Parent = getpid();
    pid_t Pid = fork();
    if (Pid < 0) return false;
    if (Pid == 0) {
        EndWithParent(Parent, SIGKILL);
        // Its own process group, so a kill also reaches what it starts.
        setpgid(0, 0);
        dup2(Out[1], 1);
        dup2(Err[1], 2);
        close(Out[0]);
        close(Out[1]);
        close(Err[0]);
        close(Err[1]);
        // Only the display servers the test names: run from a Wayland
        // desktop, the program would otherwise take its compositor.
        for (const char* Name : {"WAYLAND_DISPLAY", "WAYLAND_SOCKET", "XDG_RUNTIME_DIR"}) unsetenv(Name);
        if (Display.empty())
            unsetenv("DISPLAY");
        else
            setenv("DISPLAY", Display.c_str(), 1);
        // Nothing a test runs writes to the real home: Env may name others.
        setenv("HOME", Home.c_str(), 1);
        setenv("XDG_CACHE_HOME", (Home + "/.cache").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (Home + "/.config").c_str(), 1);
        setenv("XDG_DATA_HOME", (Home + "/.local/share").c_str(), 1);
        // Comes after the settings above, so an entry in Env replaces them. The string given to
        // putenv becomes part of the environment, hence the copy.
        for (const std::string& E : Env) putenv(strdup(E.c_str()));
        // Status 126 stands for a directory that cannot be entered, 127 for a program that cannot
        // be run. StartChild returns true in both cases, and the code shows up in Pump.
        if (!Dir.empty() && chdir(Dir.c_str()) != 0) _exit(126);
        std::vector<char*> Args;
        for (const std::string& A : Argv) Args.push_back(const_cast<char*>(A.c_str()));
        Args.push_back(nullptr);
        execvp(Args[0], Args.data());
        _exit(127);
    }
    // The write ends must be closed here, or Drain would not see the end of the output.
    close(Out[1]);
    close(Err[1]);
    // Set on both sides, so that the group exists before either goes on.
    setpgid(Pid, Pid);
    WatchProcessGroup(Pid);
    // Lets Drain take what is there and return instead of waiting for more.
    fcntl(Out[0], F_SETFL, O_NONBLOCK);
    fcntl(Err[0], F_SETFL, O_NONBLOCK);
    Child = TChild();
    Child.Pid = Pid;
    Child.OutFd = Out[0];
    Child.ErrFd = Err[0];
    return true;
}

static void Drain(int& Fd, std::string& Into) {
    if (Fd < 0) return;
    char Buf[65536];
    for (;;) {
        ssize_t N = read(Fd, Buf, sizeof Buf);
        if (N > 0) {
            Into.append(Buf, static_cast<size_t>(N));
            continue;
        }
        // No writer is left. The -1 tells later calls, and WaitForOutput, that this pipe is
        // finished.
        if (N == 0) {
            close(Fd);
            Fd = -1;
        }
        return;
    }
}

// Never waits, so a test can call it in a loop. Both pipes are emptied each time, as a child
// blocks when one of them is full.
void Pump(TChild& Child) {
    Drain(Child.OutFd, Child.Out);
    Drain(Child.ErrFd, Child.Err);
    if (!Child.Exited && Child.Pid > 0) {
        int WaitStatus;
        if (waitpid(Child.Pid, &WaitStatus, WNOHANG) == Child.Pid) {
            Child.Exited = true;
            // A signal is reported the way a shell does it: 11 gives 139.
            Child.ExitCode = WIFEXITED(WaitStatus) ? WEXITSTATUS(WaitStatus) : 128 + WTERMSIG(WaitStatus);
            // Reaped, its number may soon be another's.
            ForgetProcessGroup(Child.Pid);
            // Once more, for what the child wrote between the first reading and its end.
            Drain(Child.OutFd, Child.Out);
            Drain(Child.ErrFd, Child.Err);
        }
    }
}

// Reads nothing itself. A pipe that was closed also ends the wait, and with both finished this
// just sleeps for TimeoutMs and returns false.
bool WaitForOutput(const TChild& Child, int TimeoutMs) {
    pollfd P[2];
    nfds_t N = 0;
    for (int Fd : {Child.OutFd, Child.ErrFd})
        if (Fd >= 0) P[N++] = {Fd, POLLIN, 0};
    return poll(P, N, TimeoutMs) > 0;
}

bool WaitChild(TChild& Child, int TimeoutMs) {
    if (PumpUntil(Child, TimeoutMs, [&] { return Child.Exited; })) return true;
    // After the limit the child is killed, so it does not outlive this call; its output so far
    // stays in Child.
    KillChild(Child);
    return false;
}

void KillChild(TChild& Child) {
    if (Child.Pid > 0 && !Child.Exited) {
        // The group takes along what the child has started; the second signal is for the child
        // itself.
        kill(-Child.Pid, SIGKILL);
        kill(Child.Pid, SIGKILL);
        int WaitStatus;
        // A wait without a limit is enough here, since SIGKILL cannot be caught or ignored.
        waitpid(Child.Pid, &WaitStatus, 0);
        Child.Exited = true;
        // Set to 137 without looking at the status, even if the child ended by itself just before.
        Child.ExitCode = 128 + SIGKILL;
        ForgetProcessGroup(Child.Pid);
    }
    // Collects what was written before the kill; on a child that had already ended, this is all
    // the call does.
    Drain(Child.OutFd, Child.Out);
    Drain(Child.ErrFd, Child.Err);
}
