// SPDX-License-Identifier: Zlib
#include "wlharness.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/input-event-codes.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <system_error>

#include "leftovers.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace fs = std::filesystem;

namespace {

// Starts a private sway, feeds it input and reads back its pixels and its window tree. TWlServer
// holds what the parts share: the process, the scratch directory, the test's Wayland connection
// and the virtual devices. StartWayland fills it step by step; once the directory exists, a step
// that fails hands the half-filled struct to StopWayland, which releases what is there. Input goes
// over the connection itself and ends in Sent, while screenshots, commands and the tree come from
// helper programs run by RunTool. The tree arrives as JSON, which ParseJson turns into TJson
// values for CollectWindows to search.
std::string Tail(const std::string& File) {
    std::ifstream In(File);
    std::stringstream All;
    All << In.rdbuf();
    const std::string S = All.str();
    // A log of 2000 bytes gives its last 1500, from offset 500; a file that cannot be read gives
    // an empty text.
    return S.size() > 1500 ? S.substr(S.size() - 1500) : S;
}

// Called by libwayland for each global sway announces, first during the roundtrip in StartWayland.
// Only the first seat is bound. Version 1 is asked for, so requests added in later versions of
// these interfaces must not be used on the proxies.
void Global(void* Data, wl_registry* Registry, uint32_t Name, const char* Interface, uint32_t) {
    TWlServer& S = *static_cast<TWlServer*>(Data);
    if (std::strcmp(Interface, wl_seat_interface.name) == 0 && !S.Seat)
        S.Seat = static_cast<wl_seat*>(wl_registry_bind(Registry, Name, &wl_seat_interface, 1));
    else if (std::strcmp(Interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        S.PointerManager = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(Registry, Name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    else if (std::strcmp(Interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
        S.KeyboardManager = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(Registry, Name, &zwp_virtual_keyboard_manager_v1_interface, 1));
}

// Nothing to do here, but the slot must be filled: libwayland aborts on a null listener function.
void GlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener RegistryListener = {Global, GlobalRemove};

// The default keymap (us), handed to sway through a memory file.
bool SendKeymap(TWlServer& S, std::string& Error) {
    // Context and keymap stay in S, on failure too, for StopWayland to release. EvdevCode searches
    // this same keymap, so a code found there means the same key to sway.
    S.Xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (S.Xkb) S.Keymap = xkb_keymap_new_from_names(S.Xkb, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!S.Keymap) {
        Error = "xkbcommon cannot compile its default keymap";
        return false;
    }
    char* Text = xkb_keymap_get_as_string(S.Keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    // The closing zero is counted, so that what sway maps into its memory ends as a C string.
    const size_t Size = std::strlen(Text) + 1;
    const int Fd = memfd_create("keymap", MFD_CLOEXEC);
    const bool Written = Fd >= 0 && write(Fd, Text, Size) == static_cast<ssize_t>(Size);
    // The text is ours to free, whether or not it was written in full.
    std::free(Text);
    if (!Written) {
        if (Fd >= 0) close(Fd);
        Error = "cannot write the keymap to a memory file";
        return false;
    }
    zwp_virtual_keyboard_v1_keymap(S.Keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, Fd, static_cast<uint32_t>(Size));
    // Sway has handled the keymap once this returns, ahead of the first key event.
    wl_display_roundtrip(S.Dpy);
    close(Fd);
    return true;
}

// The first key whose level-0 keysym is Keysym, as an evdev code.
int EvdevCode(const TWlServer& S, uint32_t Keysym) {
    // Xkb keycodes are evdev codes plus 8: in the us layout the keysym of "a" is found at 38 and
    // gives 30. Only level 0 of the first layout is searched, so the keysym of a capital "A",
    // which needs Shift, gives -1.
    for (xkb_keycode_t K = xkb_keymap_min_keycode(S.Keymap); K <= xkb_keymap_max_keycode(S.Keymap); ++K) {
        const xkb_keysym_t* Syms = nullptr;
        const int N = xkb_keymap_key_get_syms_by_level(S.Keymap, K, 0, 0, &Syms);
        for (int I = 0; I < N; ++I)
            if (Syms[I] == Keysym) return static_cast<int>(K) - 8;
    }
    return -1;
}

// What Runtime holds: the display socket and sway's IPC socket.
void FindSockets(TWlServer& S) {
    // With an error code the loop over a directory that cannot be read is just empty, and the
    // caller tries again later.
    std::error_code Ec;
    for (const auto& E : fs::directory_iterator(S.Runtime, Ec)) {
        const std::string Name = E.path().filename().string();
        // Passes over the display's lock file too, a plain file whose name starts like the
        // socket's.
        if (!E.is_socket()) continue;
        if (Name.rfind("wayland-", 0) == 0) S.Socket = Name;
        if (Name.rfind("sway-ipc.", 0) == 0) S.IpcSocket = E.path().string();
    }
}

// Runs a helper program as the compositor's user, with its environment;
// true when it ended with status 0 within the limit.
bool RunTool(const TWlServer& S, const std::vector<std::string>& Argv, std::string& Out, std::string* Err = nullptr) {
    std::vector<std::string> All = AsDesktopUser(S);
    All.insert(All.end(), Argv.begin(), Argv.end());
    std::vector<std::string> Env = DesktopEnv(S);
    Env.push_back("SWAYSOCK=" + S.IpcSocket);
    TChild C;
    if (!StartChild(C, All, "", Env)) return false;
    // WaitChild kills a tool that overruns 20 seconds. Out and Err get what it wrote even then,
    // but the result is false.
    const bool Ended = WaitChild(C, 20000);
    Out = C.Out;
    if (Err) *Err = C.Err;
    return Ended && C.ExitCode == 0;
}

// Just enough JSON for swaymsg's answers.
struct TJson {
    // Kind tells which of the members below count. A boolean is kept in Num as 1 or 0.
    enum { JNull, JBool, JNumber, JString, JArray, JObject } Kind = JNull;
    double Num = 0;
    std::string Str;
    std::vector<TJson> Items;
    // Kept in the order read; when a key is repeated, Get finds the first.
    std::vector<std::pair<std::string, TJson>> Fields;
    const TJson* Get(const std::string& Key) const {
        for (const auto& F : Fields)
            if (F.first == Key) return &F.second;
        return nullptr;
    }
    // A missing field and a zero look the same here, and fractions are cut: 12.7 gives 12.
    int Int(const std::string& Key) const {
        const TJson* V = Get(Key);
        return V ? static_cast<int>(V->Num) : 0;
    }
    // A field that is null or of another kind gives an empty text, so a window without an app_id
    // is still listed.
    std::string Text(const std::string& Key) const {
        const TJson* V = Get(Key);
        return V && V->Kind == JString ? V->Str : "";
    }
};

void SkipSpace(const std::string& S, size_t& I) {
    while (I < S.size() && std::isspace(static_cast<unsigned char>(S[I]))) ++I;
}

bool ParseString(const std::string& S, size_t& I, std::string& Out) {
    if (S[I] != '"') return false;
    for (++I; I < S.size(); ++I) {
        if (S[I] == '"') {
            ++I;
            return true;
        }
        if (S[I] == '\\' && ++I < S.size()) {
            const char E = S[I];
            if (E == 'u') {
                // Titles here are ASCII; anything else only needs skipping.
                const unsigned long Code = std::strtoul(S.substr(I + 1, 4).c_str(), nullptr, 16);
                // The code 0041 becomes "A", while 00e9 becomes "?".
                Out += Code < 128 ? static_cast<char>(Code) : '?';
                // This moves from the "u" to the last of the four digits; the loop's own step then
                // leaves it.
                I += 4;
            } else
                Out += E == 'n' ? '\n' : E == 't' ? '\t' : E == 'r' ? '\r' : E == 'b' ? '\b' : E == 'f' ? '\f' : E;
        } else
            Out += S[I];
    }
    return false;
}

bool ParseJson(const std::string& S, size_t& I, TJson& V) {
    SkipSpace(S, I);
    if (I >= S.size()) return false;
    const char C = S[I];
    if (C == '{' || C == '[') {
        V.Kind = C == '{' ? TJson::JObject : TJson::JArray;
        ++I;
        SkipSpace(S, I);
        // An empty container has to end here, because the loop below insists on an item after the
        // bracket and after each comma: "[]" is read, "[1,]" fails.
        if (I < S.size() && S[I] == (C == '{' ? '}' : ']')) return ++I, true;
        for (;;) {
            TJson Item;
            std::string Key;
            if (C == '{') {
                SkipSpace(S, I);
                if (I >= S.size() || !ParseString(S, I, Key)) return false;
                SkipSpace(S, I);
                if (I >= S.size() || S[I++] != ':') return false;
            }
            if (!ParseJson(S, I, Item)) return false;
            if (C == '{')
                V.Fields.emplace_back(Key, std::move(Item));
            else
                V.Items.push_back(std::move(Item));
            SkipSpace(S, I);
            if (I >= S.size()) return false;
            if (S[I] == ',') {
                ++I;
                continue;
            }
            // Without a comma the container must end, and with the bracket that matches its
            // opening: "[1}" fails.
            return S[I++] == (C == '{' ? '}' : ']');
        }
    }
    if (C == '"') {
        V.Kind = TJson::JString;
        return ParseString(S, I, V.Str);
    }
    for (const char* Word : {"true", "false", "null"})
        if (S.compare(I, std::strlen(Word), Word) == 0) {
            V.Kind = Word[0] == 'n' ? TJson::JNull : TJson::JBool;
            // True becomes 1, false and null become 0, which is how CollectWindows reads
            // "visible".
            V.Num = Word[0] == 't';
            I += std::strlen(Word);
            return true;
        }
    char* End = nullptr;
    V.Kind = TJson::JNumber;
    V.Num = std::strtod(S.c_str() + I, &End);
    // When strtod has not moved, no number stands here, and so no value of any kind.
    if (End == S.c_str() + I) return false;
    I = static_cast<size_t>(End - S.c_str());
    return true;
}

// Walks the tree depth first and adds a node before those below it. A node counts only with a pid,
// so a workspace or an output that bears the title is passed over.
void CollectWindows(const TJson& Node, const std::string& Title, std::vector<TWlWindow>& Out) {
    if (Node.Text("name") == Title && Node.Get("pid")) {
        TWlWindow W;
        W.Id = static_cast<long>(Node.Get("id") ? Node.Get("id")->Num : -1);
        const TJson* Rect = Node.Get("rect");
        const TJson* Inner = Node.Get("window_rect");
        if (Rect && Inner) {
            // The window_rect is relative to rect: a rect at 100,50 with a window_rect at 2,20
            // puts the content at 102,70.
            W.X = Rect->Int("x") + Inner->Int("x");
            W.Y = Rect->Int("y") + Inner->Int("y");
            W.Width = Inner->Int("width");
            W.Height = Inner->Int("height");
        }
        W.AppId = Node.Text("app_id");
        W.Shell = Node.Text("shell");
        W.Type = Node.Text("type");
        W.Pid = Node.Int("pid");
        const TJson* Visible = Node.Get("visible");
        W.Visible = Visible && Visible->Num != 0;
        Out.push_back(W);
    }
    // Floating windows hang in a list of their own, and StartWayland floats them by default, so
    // both lists are needed.
    for (const char* Children : {"nodes", "floating_nodes"})
        if (const TJson* List = Node.Get(Children))
            for (const TJson& Child : List->Items) CollectWindows(Child, Title, Out);
}

}  // namespace

bool WaylandToolsMissing(std::string& Missing) {
    for (const char* Tool : {"sway", "swaymsg", "grim", "setpriv"}) {
        // The tool is only run to change user, which happens when the test is root.
        if (std::strcmp(Tool, "setpriv") == 0 && geteuid() != 0) continue;
        if (!OnPath(Tool)) {
            Missing = Tool;
            return true;
        }
    }
    return false;
}

bool StartWayland(TWlServer& S, std::string& Error, bool Floating) {
    // Everything starts from the defaults: Width, Height and Batch set before this call do not
    // last.
    S = TWlServer();
    if (geteuid() == 0) {
        S.Uid = 65534;
        S.Gid = 65534;
    } else {
        S.Uid = getuid();
        S.Gid = getgid();
    }
    // Room below it for the runtime directory and sway's IPC socket,
    // "runtime/sway-ipc.UID.PID.sock".
    try {
        S.Dir = MakeSocketDir("kelvor-sway-", 48);
    } catch (const fs::filesystem_error& E) {
        Error = E.what();
        return false;
    }
    S.Runtime = S.Dir + "/runtime";
    std::error_code Ec;
    fs::create_directories(S.Runtime, Ec);
    // Its user's own home and XDG directories, so that nothing it or the
    // programs run as it write (Mesa's shader cache) goes elsewhere.
    for (const char* Sub : {"home", "home/.cache", "home/.config", "home/.local/share"})
        if (!Ec) fs::create_directories(S.Dir + "/" + Sub, Ec);
    // The runtime directory must be its user's alone, while others may pass through Dir. Set with
    // chmod, as the umask has a say in the modes of new directories.
    if (Ec || chmod(S.Runtime.c_str(), 0700) != 0 || chmod(S.Dir.c_str(), 0755) != 0) {
        Error = "cannot make the scratch directory " + S.Dir;
        StopWayland(S);
        return false;
    }
    {
        std::ofstream Config(S.Dir + "/config");
        Config << "xwayland disable\n"
               << "output HEADLESS-1 resolution " << S.Width << "x" << S.Height << " position 0 0\n"
               << "seat * pointer_constraint enable\n"
               << "default_border none\n"
               << "default_floating_border none\n"
               // Keys keep going to the program's window wherever the
               // pointer is, as a test that moves it out expects.
               << "focus_follows_mouse no\n";
        // The pattern matches every app_id, so each Wayland window floats.
        if (Floating) Config << "for_window [app_id=\".*\"] floating enable\n";
    }
    // Done after the configuration is written and closed, so that this file changes hands with the
    // rest.
    GiveToDesktopUser(S, S.Dir);

    // Taken before the fork, for the child to compare with getppid().
    const pid_t Parent = getpid();
    const pid_t Pid = fork();
    if (Pid < 0) {
        Error = "fork failed";
        StopWayland(S);
        return false;
    }
    if (Pid == 0) {
        // A group of its own, so that StopWayland can also reach what sway has started.
        setpgid(0, 0);
        const int Log = open((S.Dir + "/sway.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (Log >= 0) {
            dup2(Log, 1);
            dup2(Log, 2);
            close(Log);
        }
        // Groups first, the user last: once the user id is given up, the process may no longer
        // change the others. A failure ends the child, which must not go on as root.
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setresgid(S.Gid, S.Gid, S.Gid) != 0 || setresuid(S.Uid, S.Uid, S.Uid) != 0))
            _exit(126);
        // After the change of user, which clears it: sway dies with the test
        // however the test ends, even when the parent went before this line.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != Parent) _exit(1);
        const char* Path = getenv("PATH");
        std::vector<std::string> Vars = DesktopEnv(S);
        Vars.push_back(std::string("PATH=") + (Path ? Path : "/usr/bin:/bin"));
        std::vector<const char*> Env;
        // Socket is still empty at this point: sway picks the name, and FindSockets reads it
        // afterwards.
        for (const std::string& V : Vars)
            if (V.rfind("WAYLAND_DISPLAY=", 0) != 0) Env.push_back(V.c_str());
        // These let sway run without a screen, input hardware or a GPU.
        for (const char* V : {"WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman"})
            Env.push_back(V);
        // Env only points into Vars, which must stay alive and unchanged until execvpe.
        Env.push_back(nullptr);
        const std::string Config = S.Dir + "/config";
        const char* Argv[] = {"sway", "-c", Config.c_str(), nullptr};
        execvpe("sway", const_cast<char* const*>(Argv), const_cast<char* const*>(Env.data()));
        _exit(127);
    }
    S.Pid = Pid;

    // One deadline for all the waits below: 25 seconds spent on the sockets leave 5 for the
    // connection and the IPC answer.
    const int64_t End = NowMs() + 30000;
    while (NowMs() < End && (S.Socket.empty() || S.IpcSocket.empty())) {
        if (Exited(S.Pid)) {
            S.Pid = -1;
            break;
        }
        FindSockets(S);
        if (S.Socket.empty() || S.IpcSocket.empty()) SleepMs(20);
    }
    while (S.Pid > 0 && !S.Socket.empty() && NowMs() < End && !S.Dpy) {
        // An absolute path makes libwayland leave the test's own XDG_RUNTIME_DIR aside. The
        // socket's file can exist a moment before sway listens on it, hence the retries.
        S.Dpy = wl_display_connect((S.Runtime + "/" + S.Socket).c_str());
        if (!S.Dpy) SleepMs(20);
    }
    if (!S.Dpy) {
        // The log has to be read before StopWayland, which deletes it with the directory.
        Error = "sway did not start: " + Tail(S.Dir + "/sway.log");
        StopWayland(S);
        return false;
    }
    S.Registry = wl_display_get_registry(S.Dpy);
    // The listener keeps the address of S, and later roundtrips may call it again, so S must stay
    // where it is while connected.
    wl_registry_add_listener(S.Registry, &RegistryListener, &S);
    // Global has run for everything sway offers by the time this returns, so the check below can
    // rely on it.
    wl_display_roundtrip(S.Dpy);
    if (!S.Seat || !S.PointerManager || !S.KeyboardManager) {
        Error = "sway offers no seat, virtual pointer or virtual keyboard";
        StopWayland(S);
        return false;
    }
    S.Pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(S.PointerManager, S.Seat);
    S.Keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(S.KeyboardManager, S.Seat);
    if (!SendKeymap(S, Error)) {
        StopWayland(S);
        return false;
    }
    // Its IPC answers too: the commands and the tree the tests ask for.
    std::string Out;
    while (!RunTool(S, {"swaymsg", "-t", "get_version"}, Out)) {
        // Reaped here, its number is no longer sway's to end.
        if (Exited(S.Pid)) S.Pid = -1;
        if (NowMs() >= End || S.Pid < 0) {
            Error = "sway's IPC socket does not answer: " + Tail(S.Dir + "/sway.log");
            StopWayland(S);
            return false;
        }
        SleepMs(20);
    }
    return true;
}

// Takes a server in any state of completion: each part is tested before it is released and reset
// afterwards, so a half-started server and a second call both work.
void StopWayland(TWlServer& S) {
    if (S.Pid > 0) {
        // The group first, then sway by itself, in case the child has not reached its setpgid yet.
        kill(-S.Pid, SIGTERM);
        kill(S.Pid, SIGTERM);
        int WaitStatus;
        bool Gone = false;
        // 300 looks, 10 ms apart, give sway about 3 seconds to end before it is killed.
        for (int I = 0; I < 300 && !Gone; ++I) {
            Gone = waitpid(S.Pid, &WaitStatus, WNOHANG) == S.Pid;
            if (!Gone) SleepMs(10);
        }
        if (!Gone) {
            kill(-S.Pid, SIGKILL);
            kill(S.Pid, SIGKILL);
            waitpid(S.Pid, &WaitStatus, 0);
        }
        S.Pid = -1;
    }
    // The devices go with the connection, after sway itself: sway 1.7 has
    // crashed on devices going while it runs. Proxies are only freed here.
    for (void* Proxy : {static_cast<void*>(S.Pointer), static_cast<void*>(S.Keyboard),
                        static_cast<void*>(S.PointerManager), static_cast<void*>(S.KeyboardManager),
                        static_cast<void*>(S.Seat), static_cast<void*>(S.Registry)})
        if (Proxy) wl_proxy_destroy(static_cast<wl_proxy*>(Proxy));
    // The proxies belong to this connection, so it is closed after they are freed.
    if (S.Dpy) wl_display_disconnect(S.Dpy);
    S.Dpy = nullptr;
    S.Registry = nullptr;
    S.Seat = nullptr;
    S.PointerManager = nullptr;
    S.KeyboardManager = nullptr;
    S.Pointer = nullptr;
    S.Keyboard = nullptr;
    if (S.Keymap) xkb_keymap_unref(S.Keymap);
    if (S.Xkb) xkb_context_unref(S.Xkb);
    S.Keymap = nullptr;
    S.Xkb = nullptr;
    if (!S.Dir.empty()) {
        RemoveScratchDir(S.Dir);
        S.Dir.clear();
    }
}

std::vector<std::string> AsDesktopUser(const TWlServer& S) {
    // Only for root does the compositor's user differ from the test's own; the empty list leaves a
    // command as it is.
    if (geteuid() != 0) return {};
    // The program follows directly, as in "setpriv --reuid=65534 --regid=65534 --clear-groups
    // grim".
    return {"setpriv", "--reuid=" + std::to_string(S.Uid), "--regid=" + std::to_string(S.Gid), "--clear-groups"};
}

std::vector<std::string> DesktopEnv(const TWlServer& S) {
    const std::string Home = S.Dir + "/home";
    // StartChild applies these after its own settings, so this HOME and these XDG directories win
    // over the shared ones it sets.
    return {"XDG_RUNTIME_DIR=" + S.Runtime, "WAYLAND_DISPLAY=" + S.Socket,     "HOME=" + Home,
            "XDG_CACHE_HOME=" + Home + "/.cache", "XDG_CONFIG_HOME=" + Home + "/.config",
            "XDG_DATA_HOME=" + Home + "/.local/share"};
}

void GiveToDesktopUser(const TWlServer& S, const std::string& Path) {
    if (geteuid() != 0) return;
    std::error_code Ec;
    // The call changes a symbolic link itself and not what it points to. Here and in the walk
    // below, a failure ends the work without a report.
    if (lchown(Path.c_str(), S.Uid, S.Gid) != 0) return;
    if (!fs::is_directory(Path, Ec)) return;
    for (const auto& E : fs::recursive_directory_iterator(Path, Ec))
        if (lchown(E.path().c_str(), S.Uid, S.Gid) != 0) return;
}

void WlSync(TWlServer& S) {
    // Sway answers a roundtrip only after the requests sent before it, which is what makes this a
    // wait for the input.
    if (S.Dpy) wl_display_roundtrip(S.Dpy);
}

namespace {

// The last step of each input function. In a batch the events are only sent on their way, in
// order; otherwise the call waits until sway has handled them.
void Sent(TWlServer& S) {
    if (S.Batch)
        wl_display_flush(S.Dpy);
    else
        WlSync(S);
}

}  // namespace

void WlPressKeyCode(TWlServer& S, uint32_t Code, bool Down) {
    if (!S.Dpy) return;
    // Time is a counter and not a clock: each event gets a higher stamp than the one before, but
    // the gaps mean nothing.
    zwp_virtual_keyboard_v1_key(S.Keyboard, ++S.Time, Code,
                                Down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    Sent(S);
}

void WlPressKey(TWlServer& S, uint32_t Keysym, bool Down) {
    const int Code = EvdevCode(S, Keysym);
    // A keysym that no key gives at level 0 sends nothing and reports nothing.
    if (Code >= 0) WlPressKeyCode(S, static_cast<uint32_t>(Code), Down);
}

void WlWheel(TWlServer& S, uint32_t Axis, int Steps) {
    if (!S.Dpy) return;
    // Three steps send 30 units; a negative count turns the wheel the other way.
    zwlr_virtual_pointer_v1_axis(S.Pointer, ++S.Time, Axis, wl_fixed_from_int(10 * Steps));
    // A frame marks the end of the pointer events that belong together, so each pointer function
    // closes its own.
    zwlr_virtual_pointer_v1_frame(S.Pointer);
    Sent(S);
}

void WlPressButton(TWlServer& S, unsigned int Button, bool Down) {
    // Any number other than 1 and 2 becomes the right button.
    const uint32_t Code = Button == 1 ? BTN_LEFT : Button == 2 ? BTN_MIDDLE : BTN_RIGHT;
    if (!S.Dpy) return;
    zwlr_virtual_pointer_v1_button(S.Pointer, ++S.Time, Code,
                                   Down ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(S.Pointer);
    Sent(S);
}

void WlMovePointer(TWlServer& S, int X, int Y) {
    if (!S.Dpy) return;
    // The extents are the output's, so a position is an output pixel.
    zwlr_virtual_pointer_v1_motion_absolute(S.Pointer, ++S.Time, static_cast<uint32_t>(X), static_cast<uint32_t>(Y),
                                            static_cast<uint32_t>(S.Width), static_cast<uint32_t>(S.Height));
    zwlr_virtual_pointer_v1_frame(S.Pointer);
    Sent(S);
}

void WlMovePointerBy(TWlServer& S, int DX, int DY) {
    if (!S.Dpy) return;
    // A distance and not a place, so the output's size plays no part. The protocol takes 24.8
    // fixed point: 3 goes out as 768.
    zwlr_virtual_pointer_v1_motion(S.Pointer, ++S.Time, wl_fixed_from_int(DX), wl_fixed_from_int(DY));
    zwlr_virtual_pointer_v1_frame(S.Pointer);
    Sent(S);
}

TPixels WlReadScreen(const TWlServer& S, int X, int Y, int Width, int Height) {
    TPixels P;
    std::string Out;
    // The form grim takes for a region, such as "10,20 300x200".
    const std::string Geometry =
        std::to_string(X) + "," + std::to_string(Y) + " " + std::to_string(Width) + "x" + std::to_string(Height);
    if (!RunTool(S, {"grim", "-t", "ppm", "-g", Geometry, "-"}, Out)) return P;
    P = PixelsFromPpm(Out, X, Y);
    // In an image of another size the pixels would not lie where the caller looks for them, so it
    // counts as a failure.
    return P.Width == Width && P.Height == Height ? P : TPixels();
}

std::vector<TWlWindow> WlFindWindows(const TWlServer& S, const std::string& Title) {
    std::vector<TWlWindow> Found;
    std::string Out;
    // An empty list stands for a failed call as well as for no window of that title.
    if (!RunTool(S, {"swaymsg", "-r", "-t", "get_tree"}, Out)) return Found;
    TJson Tree;
    size_t I = 0;
    if (ParseJson(Out, I, Tree)) CollectWindows(Tree, Title, Found);
    return Found;
}

bool WlCommand(const TWlServer& S, const std::string& Command) {
    std::string Out;
    // Sway reports a result for each command in the string, and one that was refused is enough to
    // make this false.
    return RunTool(S, {"swaymsg", Command}, Out) && Out.find("\"success\": false") == std::string::npos;
}
