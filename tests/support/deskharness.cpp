// SPDX-License-Identifier: Zlib
#include "deskharness.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <grp.h>
#include <linux/input-event-codes.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "leftovers.h"

namespace fs = std::filesystem;

namespace {

// A child of its own process group that becomes the desktop's user and
// runs Argv with exactly Env; its output goes to Log. The watcher ends the
// group if the test goes first.
pid_t Spawn(const TDesktop& D, const std::vector<std::string>& Argv, const std::vector<std::string>& Env,
            const std::string& Log) {
    // Both pointer arrays are filled before the fork, so the child need not allocate between fork
    // and exec. They point into Argv and Env, which outlive this call.
    std::vector<const char*> A, E;
    for (const std::string& S : Argv) A.push_back(S.c_str());
    for (const std::string& S : Env) E.push_back(S.c_str());
    A.push_back(nullptr);
    E.push_back(nullptr);
    const pid_t Parent = getpid();
    const pid_t Pid = fork();
    if (Pid != 0) {
        if (Pid > 0) {
            // Parent and child both call setpgid, so the group exists whichever runs first and a
            // later kill(-Pid) finds it.
            setpgid(Pid, Pid);
            WatchProcessGroup(Pid);
        }
        return Pid;
    }
    setpgid(0, 0);
    // Opened before the change of user, so the desktop's user needs no write permission on Log. If
    // the open fails, the child keeps the test's own output.
    const int Fd = open(Log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (Fd >= 0) {
        dup2(Fd, 1);
        dup2(Fd, 2);
        close(Fd);
    }
    if (chdir(D.Dir.c_str()) != 0) _exit(126);
    // The uid goes last: once root is given up, the groups and the gid could no longer be changed.
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setresgid(D.Gid, D.Gid, D.Gid) != 0 || setresuid(D.Uid, D.Uid, D.Uid) != 0))
        _exit(126);
    // After the change of user, which clears it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A parent that died before the prctl sends no death signal, so the child checks for a new
    // parent itself.
    if (getppid() != Parent) _exit(1);
    // execvpe looks A[0] up in the PATH of this process, not in the one inside E.
    execvpe(A[0], const_cast<char* const*>(A.data()), const_cast<char* const*>(E.data()));
    _exit(127);
}

// Asks with SIGTERM, polls up to 300 times 10 ms, about 3 s, then kills what is left of the group.
// The group is forgotten only after its leader has been waited for.
void EndGroup(pid_t Pid) {
    // Without this test a Pid of -1 would signal process 1, and 0 the test's own group.
    if (Pid <= 0) return;
    kill(-Pid, SIGTERM);
    int WaitStatus;
    bool Gone = false;
    for (int I = 0; I < 300 && !Gone; ++I) {
        // Non-zero also covers the -1 waitpid gives when there is no such child left to wait for.
        Gone = waitpid(Pid, &WaitStatus, WNOHANG) != 0;
        if (!Gone) SleepMs(10);
    }
    // What the group started goes with it, also what ignored the request.
    kill(-Pid, SIGKILL);
    if (!Gone) waitpid(Pid, &WaitStatus, 0);
    ForgetProcessGroup(Pid);
}

// Connects for real, because a socket's file can exist before its server listens. The zeroed
// address and the bound of one less than its size keep the path terminated.
bool Accepts(const std::string& Path) {
    const int Fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (Fd < 0) return false;
    sockaddr_un A = {};
    A.sun_family = AF_UNIX;
    std::strncpy(A.sun_path, Path.c_str(), sizeof A.sun_path - 1);
    const bool Ok = connect(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A) == 0;
    close(Fd);
    return Ok;
}

// Built from nothing, so apart from PATH no variable of the test reaches the desktop. The bus
// addresses are read from D here, so they must be set before the compositor starts.
std::vector<std::string> BaseEnv(const TDesktop& D) {
    const char* Path = getenv("PATH");
    std::vector<std::string> Env = {std::string("PATH=") + (Path ? Path : "/usr/bin:/bin"), "HOME=" + D.Dir,
                                    "XDG_RUNTIME_DIR=" + D.Runtime, "LIBGL_ALWAYS_SOFTWARE=1",
                                    // Mesa's shader cache, which the passwd home of 65534 cannot hold.
                                    "XDG_CACHE_HOME=" + D.Dir + "/cache", "XDG_CONFIG_HOME=" + D.Dir + "/config",
                                    "XDG_DATA_HOME=" + D.Dir + "/data"};
    if (!D.Bus.empty()) Env.push_back("DBUS_SESSION_BUS_ADDRESS=" + D.Bus);
    if (!D.SystemBus.empty()) Env.push_back("DBUS_SYSTEM_BUS_ADDRESS=" + D.SystemBus);
    return Env;
}

}  // namespace

bool DesktopToolsMissing(std::vector<std::string> Tools, std::string& Missing) {
    // Root needs setpriv because AsDesktopUser puts it in front of every command.
    if (geteuid() == 0) Tools.push_back("setpriv");
    for (const std::string& T : Tools)
        if (!OnPath(T)) {
            Missing = T;
            return true;
        }
    return false;
}

bool MakeDesktopDir(TDesktop& D, const char* Name, std::string& Error) {
    D.Name = Name;
    if (geteuid() == 0) {
        D.Uid = 65534;
        D.Gid = 65534;
    } else {
        D.Uid = getuid();
        D.Gid = getgid();
    }
    try {
        D.Dir = MakeSocketDir("kelvor-desktop-", 48);
    } catch (const fs::filesystem_error& E) {
        Error = std::string("cannot make a scratch directory: ") + E.what();
        return false;
    }
    D.Runtime = D.Dir + "/runtime";
    D.Log = D.Dir + "/compositor.log";
    std::error_code Ec;
    for (const char* Sub : {"/runtime", "/cache", "/config", "/data"}) fs::create_directories(D.Dir + Sub, Ec);
    // chmod sets the modes exactly, where those given at creation are reduced by the umask.
    if (Ec || chmod(D.Runtime.c_str(), 0700) != 0 || chmod(D.Dir.c_str(), 0755) != 0) {
        Error = "cannot make the runtime directory in " + D.Dir;
        return false;
    }
    // Comes last because it walks the tree: the subdirectories must exist by now to change owner
    // too.
    GiveToDesktopUser(D, D.Dir);
    return true;
}

// D.Bus must hold the address already. The connection belongs to D until StopDesktop drops the
// reference.
bool ConnectDesktopBus(TDesktop& D, const std::string& Whose, std::string& Error) {
    GError* Err = nullptr;
    D.Dbus = g_dbus_connection_new_for_address_sync(
        D.Bus.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &Err);
    if (D.Dbus) return true;
    Error = "cannot connect to " + Whose + " bus: " + (Err ? Err->message : "");
    if (Err) g_error_free(Err);
    return false;
}

bool StartDesktopBus(TDesktop& D, const std::string& SocketName, std::string& Address, std::string& Error) {
    const std::string Path = D.Dir + "/" + SocketName, Config = D.Dir + "/" + SocketName + ".conf";
    {
        // A session bus that the test may join when it runs as root, and
        // that starts no services: what it would start could outlive it.
        std::ofstream Out(Config);
        // EXTERNAL identifies a client by its Unix user, so a test run as root arrives as root and
        // needs the rule that allows it. Out closes at the end of this block, which flushes the
        // file before the daemon reads it.
        Out << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            << " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            << "<busconfig>\n  <type>session</type>\n  <listen>unix:path=" << Path << "</listen>\n"
            << "  <auth>EXTERNAL</auth>\n  <policy context=\"default\">\n    <allow user=\"root\"/>\n"
            << "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n    <allow eavesdrop=\"true\"/>\n"
            << "    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n";
    }
    GiveToDesktopUser(D, Config);
    // With --nofork the daemon stays the process whose id is kept here; one that detached would
    // escape EndGroup.
    const pid_t Pid = Spawn(D, {"dbus-daemon", "--config-file=" + Config, "--nofork", "--nopidfile", "--nosyslog"},
                            BaseEnv(D), D.Dir + "/" + SocketName + ".log");
    if (Pid < 0) {
        Error = "fork failed";
        return false;
    }
    // Recorded before the wait, so StopDesktop also ends a daemon that never came to accept
    // clients.
    D.Buses.push_back(Pid);
    for (const int64_t End = NowMs() + 10000; NowMs() < End;) {
        if (Accepts(Path)) {
            Address = "unix:path=" + Path;
            return true;
        }
        if (Exited(Pid)) break;
        SleepMs(10);
    }
    Error = "dbus-daemon did not start";
    return false;
}

bool StartCompositor(TDesktop& D, const std::vector<std::string>& Argv, const std::vector<std::string>& Env,
                     std::string& Error) {
    std::vector<std::string> All = BaseEnv(D);
    // Appended, not merged: a name BaseEnv already sets would appear twice.
    All.insert(All.end(), Env.begin(), Env.end());
    D.Pid = Spawn(D, Argv, All, D.Log);
    if (D.Pid < 0) {
        Error = "fork failed";
        return false;
    }
    // D.Socket must be the name the compositor is told to listen on, or this waits the full 60 s.
    // After a time-out D.Pid stays set for StopDesktop to end it.
    const std::string Socket = D.Runtime + "/" + D.Socket;
    for (const int64_t End = NowMs() + 60000; NowMs() < End;) {
        if (Accepts(Socket)) return true;
        if (Exited(D.Pid)) {
            D.Pid = -1;
            break;
        }
        SleepMs(20);
    }
    Error = std::string(D.Name) + " did not start: " + DesktopLogTail(D);
    return false;
}

void StopDesktopConnection(TDesktop& D) {
    // The proxies belong to the display, so they are destroyed before it is disconnected.
    for (void* Proxy : {static_cast<void*>(D.FakeInput), static_cast<void*>(D.Seat), static_cast<void*>(D.Registry)})
        if (Proxy) wl_proxy_destroy(static_cast<wl_proxy*>(Proxy));
    if (D.Dpy) wl_display_disconnect(D.Dpy);
    D.Dpy = nullptr;
    if (D.Connector > 0) {
        // The helper blocks reading the other end until this close, so closing after the waitpid
        // would hang.
        close(D.ConnectorFd);
        int WaitStatus;
        waitpid(D.Connector, &WaitStatus, 0);
    }
    D.Connector = -1;
    D.ConnectorFd = -1;
    D.FakeInput = nullptr;
    D.Seat = nullptr;
    D.Registry = nullptr;
}

// The directory goes last, since the sockets and logs of the processes ended above are in it. Each
// field is reset, which makes a second call do nothing; DesktopLogTail has to be called before.
void StopDesktop(TDesktop& D) {
    EndGroup(D.Pid);
    D.Pid = -1;
    for (pid_t Bus : D.Buses) EndGroup(Bus);
    D.Buses.clear();
    StopDesktopConnection(D);
    if (D.Dbus) g_object_unref(D.Dbus);
    D.Dbus = nullptr;
    D.RemoteSession.clear();
    if (!D.Dir.empty()) RemoveScratchDir(D.Dir);
    D.Dir.clear();
}

// A Unix socket's peer credentials are those of the process that connected. The helper therefore
// connects as the desktop's user and passes the open descriptor back over a socket pair. A failure
// after the fork leaves Connector set, for StopDesktopConnection to clean up.
bool ConnectAsDesktopUser(TDesktop& D) {
    // The client KWin must trust runs from a copy in the scratch directory,
    // which the desktop's user can read wherever the tree is.
    const std::string Helper = D.Dir + "/kelvor_desk_connect";
    std::error_code Ec;
    if (!fs::exists(Helper, Ec)) {
        fs::copy_file(KELVOR_DESK_CONNECT, Helper, Ec);
        if (Ec) return false;
        GiveToDesktopUser(D, Helper);
    }
    int Channel[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Channel) != 0) return false;
    const std::string Path = D.Runtime + "/" + D.Socket;
    const pid_t Parent = getpid();
    const pid_t Pid = fork();
    if (Pid == 0) {
        // Closed before descriptor 3 is set up: if this end were 3, closing it later would close
        // the new copy. When the child's end is already 3, dup2 onto itself would leave
        // close-on-exec set, so that flag is cleared instead.
        close(Channel[0]);
        // Its end as descriptor 3, kept across the exec.
        if (Channel[1] == 3 ? fcntl(3, F_SETFD, 0) != 0 : dup2(Channel[1], 3) != 3) _exit(126);
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(D.Gid, D.Gid, D.Gid) != 0 ||
                               setresuid(D.Uid, D.Uid, D.Uid) != 0))
            _exit(126);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != Parent) _exit(1);
        const char* Argv[] = {Helper.c_str(), Path.c_str(), nullptr};
        const char* Env[] = {nullptr};
        execve(Helper.c_str(), const_cast<char* const*>(Argv), const_cast<char* const*>(Env));
        _exit(127);
    }
    // With this copy still open, recvmsg would wait forever for a helper that died without
    // sending.
    close(Channel[1]);
    if (Pid < 0) {
        close(Channel[0]);
        return false;
    }
    D.Connector = Pid;
    D.ConnectorFd = Channel[0];
    char Byte;
    // A stream socket carries a descriptor only along with real data, hence the one byte. A result
    // of 0 means the helper ended before sending.
    iovec Io = {&Byte, 1};
    alignas(cmsghdr) char Control[CMSG_SPACE(sizeof(int))] = {};
    msghdr M = {};
    M.msg_iov = &Io;
    M.msg_iovlen = 1;
    M.msg_control = Control;
    M.msg_controllen = sizeof Control;
    if (recvmsg(Channel[0], &M, MSG_CMSG_CLOEXEC) != 1 || !CMSG_FIRSTHDR(&M)) return false;
    int Fd;
    std::memcpy(&Fd, CMSG_DATA(CMSG_FIRSTHDR(&M)), sizeof(int));
    // The display now owns Fd, and wl_display_disconnect closes it.
    D.Dpy = wl_display_connect_to_fd(Fd);
    return D.Dpy != nullptr;
}

std::string DesktopLogTail(const TDesktop& D) {
    std::ifstream In(D.Log);
    std::stringstream All;
    All << In.rdbuf();
    const std::string S = All.str();
    // Keeps the last 1500 bytes: a log of 4000 is returned from offset 2500, possibly in mid-line.
    // A log that cannot be opened gives an empty string.
    return S.size() > 1500 ? S.substr(S.size() - 1500) : S;
}

std::vector<std::string> AsDesktopUser(const TDesktop& D) {
    // Nothing to prepend when the test is not root, as it already runs as the desktop's user.
    if (geteuid() != 0) return {};
    return {"setpriv", "--reuid=" + std::to_string(D.Uid), "--regid=" + std::to_string(D.Gid), "--clear-groups"};
}

std::vector<std::string> DesktopEnv(const TDesktop& D) {
    // WAYLAND_DISPLAY is for clients only; BaseEnv leaves it out for the compositor, which
    // provides that socket.
    std::vector<std::string> Env = {"XDG_RUNTIME_DIR=" + D.Runtime, "WAYLAND_DISPLAY=" + D.Socket};
    if (!D.Bus.empty()) Env.push_back("DBUS_SESSION_BUS_ADDRESS=" + D.Bus);
    return Env;
}

void GiveToDesktopUser(const TDesktop& D, const std::string& Path) {
    if (geteuid() != 0) return;
    std::error_code Ec;
    // lchown changes a symbolic link itself, not the file it points to. Failures are not reported.
    if (lchown(Path.c_str(), D.Uid, D.Gid) != 0) return;
    if (!fs::is_directory(Path, Ec)) return;
    for (const auto& E : fs::recursive_directory_iterator(Path, Ec))
        if (lchown(E.path().c_str(), D.Uid, D.Gid) != 0) return;
}

bool RunDesktopTool(const TDesktop& D, const std::vector<std::string>& Argv, std::string& Out, const std::string& Dir) {
    std::vector<std::string> All = AsDesktopUser(D);
    All.insert(All.end(), Argv.begin(), Argv.end());
    TChild C;
    if (!StartChild(C, All, "", DesktopEnv(D), Dir)) return false;
    const bool Ended = WaitChild(C, 20000);
    // Copied whatever the exit status, so a caller can show what a failed tool printed. Out is
    // untouched if the tool could not start.
    Out = C.Out;
    return Ended && C.ExitCode == 0;
}

TPixels ReadImageFile(const std::string& Path, int X, int Y, int Width, int Height) {
    TPixels P;
    TChild C;
    // ImageMagick's geometry: 300 by 200 pixels at (10, 20) becomes "300x200+10+20".
    const std::string Crop = std::to_string(Width) + "x" + std::to_string(Height) + "+" + std::to_string(X) + "+" +
                             std::to_string(Y);
    std::vector<std::string> Argv = {"convert", Path, "-alpha", "off", "-crop", Crop, "+repage", "-depth", "8", "ppm:-"};
    // Elements 4 to 6 are -crop, its geometry and +repage; without them the whole image is
    // converted.
    if (Width <= 0) Argv.erase(Argv.begin() + 4, Argv.begin() + 7);
    if (!StartChild(C, Argv, "") ||
        !WaitChild(C, 20000) || C.ExitCode != 0)
        return P;
    P = PixelsFromPpm(C.Out, X, Y);
    // A crop over the image's edge comes back smaller: 100 pixels from X 1000 of a 1024 wide image
    // yield 24. That counts as failure, not as a partial result.
    return Width <= 0 || (P.Width == Width && P.Height == Height) ? P : TPixels();
}

int EvdevCodeOf(uint32_t Keysym) {
    // Built on the first call and kept for the life of the process. Null names select
    // libxkbcommon's defaults, which XKB_DEFAULT_LAYOUT and its like in the environment can
    // change.
    static xkb_context* Context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    static xkb_keymap* Keymap =
        Context ? xkb_keymap_new_from_names(Context, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
    if (!Keymap) return -1;
    for (xkb_keycode_t K = xkb_keymap_min_keycode(Keymap); K <= xkb_keymap_max_keycode(Keymap); ++K) {
        const xkb_keysym_t* Syms = nullptr;
        // Layout 0, level 0 is the key without modifiers. XKB keycodes are evdev codes plus 8, so
        // "a" at keycode 38 gives 30.
        const int N = xkb_keymap_key_get_syms_by_level(Keymap, K, 0, 0, &Syms);
        for (int I = 0; I < N; ++I)
            if (Syms[I] == Keysym) return static_cast<int>(K) - 8;
    }
    return -1;
}

// Linux numbers its buttons left, right, middle, so adding an offset to X's left, middle, right
// would swap two. Any number other than 1 or 2 gives BTN_RIGHT.
uint32_t EvdevButton(unsigned int Button) { return Button == 1 ? BTN_LEFT : Button == 2 ? BTN_MIDDLE : BTN_RIGHT; }
