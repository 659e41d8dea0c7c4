// SPDX-License-Identifier: Zlib
#include "kwinharness.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "fake-input-client-protocol.h"

namespace fs = std::filesystem;

namespace {

// Called by wl_registry for each global KWin announces, during the roundtrip in StartKWinAtScale.
// It binds the fake input device once, and only where at least version 4 is on offer, since a
// client may not bind a higher version than the one announced.
void Global(void* Data, wl_registry* Registry, uint32_t Name, const char* Interface, uint32_t Version) {
    TDesktop& D = *static_cast<TDesktop*>(Data);
    // Until the device is bound D.Queries holds the announced version, for StartKWinAtScale's
    // error text; 0 there means that the interface was not announced at all.
    if (std::strcmp(Interface, org_kde_kwin_fake_input_interface.name) == 0) D.Queries = Version;
    if (std::strcmp(Interface, org_kde_kwin_fake_input_interface.name) == 0 && !D.FakeInput && Version >= 4)
        D.FakeInput = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(Registry, Name, &org_kde_kwin_fake_input_interface, 4));
}
void GlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener RegistryListener = {Global, GlobalRemove};

// A roundtrip returns once the compositor has worked through the requests sent before it, which is
// what lets the input functions below return only when KWin has handled their event.
void Sync(TDesktop& D) {
    if (D.Dpy) wl_display_roundtrip(D.Dpy);
}

// One blocking D-Bus call to KWin with a limit of 20 seconds. A failure of whatever kind comes
// back as null, its message dropped; any other result is the caller's to unref. A floating Args is
// consumed by the call, so callers pass a fresh g_variant_new and never free it, while Fds stays
// theirs.
GVariant* Call(TDesktop& D, const char* Path, const char* Interface, const char* Method, GVariant* Args,
               GUnixFDList* Fds = nullptr) {
    GError* Error = nullptr;
    GVariant* R = g_dbus_connection_call_with_unix_fd_list_sync(
        D.Dbus, "org.kde.KWin", Path, Interface, Method, Args, nullptr, G_DBUS_CALL_FLAGS_NONE, 20000, Fds,
        nullptr, nullptr, &Error);
    if (Error) g_error_free(Error);
    return R;
}

}  // namespace

bool KWinToolsMissing(std::string& Missing) {
    return DesktopToolsMissing({"kwin_wayland", "dbus-daemon"}, Missing);
}

bool StartKWin(TDesktop& D, std::string& Error) { return StartKWinAtScale(D, "", Error); }

bool StartKWinAtScale(TDesktop& D, const std::string& Scale, std::string& Error) {
    if (!MakeDesktopDir(D, "KWin", Error) || !StartDesktopBus(D, "bus", D.Bus, Error)) return false;
    // A copy without the file capability, which this kernel may refuse.
    std::string Path;
    {
        const char* P = getenv("PATH");
        std::stringstream Dirs(P ? P : "/usr/bin:/bin");
        std::string Dir;
        // The first executable match wins, as in a shell's lookup; empty entries are passed over.
        // With no match Path stays empty and the copy below fails, which reports it.
        while (std::getline(Dirs, Dir, ':'))
            if (!Dir.empty() && access((Dir + "/kwin_wayland").c_str(), X_OK) == 0) {
                Path = Dir + "/kwin_wayland";
                break;
            }
    }
    std::error_code Ec;
    const std::string Copy = D.Dir + "/kwin_wayland";
    fs::copy_file(Path, Copy, Ec);
    if (Ec) {
        Error = "cannot copy " + Path + ": " + Ec.message();
        return false;
    }
    GiveToDesktopUser(D, Copy);
    std::vector<std::string> Command = {Copy,
                                        "--virtual",
                                        "--width",
                                        std::to_string(D.Width),
                                        "--height",
                                        std::to_string(D.Height),
                                        "--no-lockscreen",
                                        "--no-global-shortcuts",
                                        "--socket",
                                        D.Socket};
    // An empty Scale, as StartKWin passes, leaves the option out and KWin at its own default.
    if (!Scale.empty()) Command.insert(Command.end(), {"--scale", Scale});
    if (!StartCompositor(D, Command,
                         {"QT_QPA_PLATFORM=offscreen", "KWIN_WAYLAND_NO_PERMISSION_CHECKS=1", "KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1",
                          "XDG_SESSION_TYPE=wayland"},
                         Error))
        return false;
    // Its globals come a while after its socket.
    for (const int64_t End = NowMs() + 30000; !D.FakeInput && NowMs() < End;) {
        // Each round uses a new connection and registry. Global either sets D.FakeInput, which
        // ends the loop, or leaves it null for another try 100 ms later, up to 30 seconds in all.
        StopDesktopConnection(D);
        if (!ConnectAsDesktopUser(D)) {
            Error = "cannot connect to KWin";
            return false;
        }
        D.Registry = wl_display_get_registry(D.Dpy);
        // The listener has to be in place before the roundtrip, which is what delivers the
        // announcements to it.
        wl_registry_add_listener(D.Registry, &RegistryListener, &D);
        wl_display_roundtrip(D.Dpy);
        if (!D.FakeInput) SleepMs(100);
    }
    if (!D.FakeInput) {
        Error = "KWin offers no org_kde_kwin_fake_input of version 4 (version " + std::to_string(D.Queries) +
                "): " + DesktopLogTail(D);
        return false;
    }
    // From here on the field counts scripts: KWinScript raises it for each run, so the first tag
    // is "kelvor1".
    D.Queries = 0;
    // Goes out ahead of any input request, and the Sync makes sure KWin has seen it before a test
    // starts sending keys.
    org_kde_kwin_fake_input_authenticate(D.FakeInput, "kelvor tests", "input for the program under test");
    Sync(D);
    if (!ConnectDesktopBus(D, "KWin's", Error)) return false;
    // Its scripting answers once KWin is all there.
    for (const int64_t End = NowMs() + 30000;;) {
        int X, Y;
        if (KWinCursor(D, X, Y)) return true;
        // Checked after the attempt, so there is at least one. An attempt can itself wait 10
        // seconds for its script, so the whole wait may run past the 30.
        if (NowMs() > End) break;
        SleepMs(50);
    }
    Error = "KWin's scripting does not answer: " + DesktopLogTail(D);
    return false;
}

void KWinPressKey(TDesktop& D, uint32_t Keysym, bool Down) {
    const int Code = EvdevCodeOf(Keysym);
    // A keysym without an evdev code is dropped without a word: the caller sees no failure, the
    // client no key.
    if (!D.FakeInput || Code < 0) return;
    org_kde_kwin_fake_input_keyboard_key(D.FakeInput, static_cast<uint32_t>(Code),
                                         Down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    Sync(D);
}

void KWinPressButton(TDesktop& D, unsigned int Button, bool Down) {
    if (!D.FakeInput) return;
    org_kde_kwin_fake_input_button(D.FakeInput, EvdevButton(Button),
                                   Down ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
    Sync(D);
}

void KWinMovePointer(TDesktop& D, int X, int Y) {
    if (!D.FakeInput) return;
    // Wayland's fixed-point numbers have 8 fractional bits: 100 goes out as 25600.
    org_kde_kwin_fake_input_pointer_motion_absolute(D.FakeInput, wl_fixed_from_int(X), wl_fixed_from_int(Y));
    Sync(D);
}

void KWinMovePointerBy(TDesktop& D, int DX, int DY) {
    if (!D.FakeInput) return;
    org_kde_kwin_fake_input_pointer_motion(D.FakeInput, wl_fixed_from_int(DX), wl_fixed_from_int(DY));
    Sync(D);
}

// Writes Code into a script file, has KWin load and start it, then polls KWin's log for the lines
// it printed. Code may use the helpers say and windows; only what goes through say is returned. A
// printed "end" is the closing mark, so Code must not say it itself. On a timeout the result is
// false, and Printed may hold the lines seen so far.
bool KWinScript(TDesktop& D, const std::string& Code, std::vector<std::string>& Printed) {
    Printed.clear();
    if (!D.Dbus) return false;
    // A new tag for every run, because the log keeps the output of earlier scripts and is read
    // from its start each time.
    const std::string Tag = "kelvor" + std::to_string(++D.Queries);
    const std::string File = D.Dir + "/" + Tag + ".js";
    {
        // Each print on a line of its own in KWin's log, tagged, and a last
        // one that says the script ran to its end.
        std::ofstream Out(File);
        // KWin 6 lists the windows with windowList, KWin 5 with clientList.
        Out << "function say(s) { print('" << Tag << " ' + s); }\n"
            << "function windows() { return workspace.windowList ? workspace.windowList() : workspace.clientList(); }\n"
            << Code << "\nsay('end');\n";
    }
    // The block above has closed the stream, so the file is complete before KWin is told to load
    // it.
    GiveToDesktopUser(D, File);
    GVariant* R = Call(D, "/Scripting", "org.kde.kwin.Scripting", "loadScript",
                       g_variant_new("(ss)", File.c_str(), Tag.c_str()));
    if (!R) return false;
    g_variant_unref(R);
    R = Call(D, "/Scripting", "org.kde.kwin.Scripting", "start", nullptr);
    // The answer to start is not checked: whether the script ran shows in the log.
    if (R) g_variant_unref(R);
    bool Ended = false;
    for (const int64_t End = NowMs() + 10000; !Ended && NowMs() < End;) {
        std::ifstream Log(D.Log);
        std::string Line;
        // Each round reads the whole log again, so the lines of the round before must go or they
        // would be returned twice.
        Printed.clear();
        // The space belongs to the mark: without it "kelvor1" would also match the lines of
        // "kelvor12".
        const std::string Mark = Tag + " ";
        while (std::getline(Log, Line)) {
            // Found anywhere in the line, so a prefix from the logging does no harm: "js: kelvor3
            // 120 80" gives "120 80".
            const size_t At = Line.find(Mark);
            if (At == std::string::npos) continue;
            const std::string Said = Line.substr(At + Mark.size());
            if (Said == "end")
                Ended = true;
            else
                Printed.push_back(Said);
        }
        if (!Ended) SleepMs(10);
    }
    // Done after a timeout too, so that a script that never finished does not stay loaded.
    R = Call(D, "/Scripting", "org.kde.kwin.Scripting", "unloadScript", g_variant_new("(s)", Tag.c_str()));
    if (R) g_variant_unref(R);
    return Ended;
}

bool KWinCursor(TDesktop& D, int& X, int& Y) {
    std::vector<std::string> Out;
    if (!KWinScript(D, "say(workspace.cursorPos.x + ' ' + workspace.cursorPos.y);", Out) || Out.size() != 1)
        return false;
    std::istringstream In(Out[0]);
    return static_cast<bool>(In >> X >> Y);
}

// Title is pasted between single quotes in the script, so it must hold no quote or backslash.
// Minimized windows are left out. An empty result means either no such window or a script that
// failed.
std::vector<TDesktopWindow> KWinFindWindows(TDesktop& D, const std::string& Title) {
    std::vector<TDesktopWindow> Found;
    std::vector<std::string> Out;
    if (!KWinScript(D,
                    "windows().forEach(function (c) {\n"
                    "  var g = c.bufferGeometry;\n"
                    "  if (c.caption == '" + Title + "' && !c.minimized)\n"
                    "    say(g.x + ' ' + g.y + ' ' + g.width + ' ' + g.height + ' ' + c.pid);\n"
                    "});",
                    Out))
        return Found;
    for (const std::string& L : Out) {
        TDesktopWindow W;
        std::istringstream In(L);
        if (In >> W.X >> W.Y >> W.Width >> W.Height >> W.Pid) Found.push_back(W);
    }
    return Found;
}

// True says that at least one window was asked to close, not that it has gone. Unlike
// KWinFindWindows this takes in minimized windows.
bool KWinCloseWindow(TDesktop& D, const std::string& Title) {
    std::vector<std::string> Out;
    return KWinScript(D,
                      "windows().forEach(function (c) {\n"
                      "  if (c.caption == '" + Title + "') { c.closeWindow(); say('closed'); }\n"
                      "});",
                      Out) &&
           !Out.empty();
}

// A line of KWin's account of itself ("KWin version: 6.3.6"), "?" if none.
static std::string KWinSupportLine(TDesktop& D, const std::string& Label) {
    std::string Value = "?";
    GVariant* R = D.Dbus ? Call(D, "/KWin", "org.kde.KWin", "supportInformation", nullptr) : nullptr;
    if (!R) return Value;
    const char* Text = nullptr;
    // The text is borrowed from R, which must live until the stream has copied it.
    g_variant_get(R, "(&s)", &Text);
    std::istringstream In(Text ? Text : "");
    std::string Line;
    while (std::getline(In, Line))
        if (Line.rfind(Label + ": ", 0) == 0) {
            // Skips the label, the colon and the space: for "KWin version: 6.3.6" that is 12 + 2
            // characters, leaving "6.3.6".
            Value = Line.substr(Label.size() + 2);
            break;
        }
    g_variant_unref(R);
    return Value;
}

std::string KWinVersion(TDesktop& D) { return KWinSupportLine(D, "KWin version"); }

std::string KWinScreenUnreadable(TDesktop& D) {
    if (!D.Dbus) return "";
    // Reading a property serves as the probe: any answer means the interface is there, and its
    // value is not used. Without a bus connection the result is empty as well.
    GVariant* R = Call(D, "/org/kde/KWin/ScreenShot2", "org.freedesktop.DBus.Properties", "Get",
                       g_variant_new("(ss)", "org.kde.KWin.ScreenShot2", "Version"));
    if (R) {
        g_variant_unref(R);
        return "";
    }
    return "KWin " + KWinVersion(D) + " offers no ScreenShot2 to read its screen with (compositing: " +
           KWinSupportLine(D, "Compositing Type") +
           "; its screenshot effect wants OpenGL, which its virtual back end has only on a DRM render node)";
}

TPixels KWinReadScreen(TDesktop& D, int X, int Y, int Width, int Height, double Scale) {
    TPixels P;
    int Pipe[2];
    if (!D.Dbus || pipe2(Pipe, O_CLOEXEC) != 0) return P;
    GUnixFDList* Fds = g_unix_fd_list_new();
    // The list holds a duplicate of the write end, and Index is what the "h" argument refers to.
    // Our own copy is closed here and the list's by the unref after the call; while either stayed
    // open, the read loop would never see the end of the pipe.
    const int Index = g_unix_fd_list_append(Fds, Pipe[1], nullptr);
    close(Pipe[1]);
    GVariantBuilder Options;
    g_variant_builder_init(&Options, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&Options, "{sv}", "include-cursor", g_variant_new_boolean(FALSE));
    g_variant_builder_add(&Options, "{sv}", "native-resolution", g_variant_new_boolean(Scale > 0));
    GVariant* R = Call(D, "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", "CaptureArea",
                       g_variant_new("(iiuua{sv}h)", X, Y, static_cast<guint32>(Width), static_cast<guint32>(Height),
                                     &Options, Index),
                       Fds);
    g_object_unref(Fds);
    if (!R) {
        close(Pipe[0]);
        return P;
    }
    GVariant* Results = g_variant_get_child_value(R, 0);
    // A key missing from the answer leaves its 0, and a Format of 0 is turned down by the check
    // below.
    guint32 W = 0, H = 0, Stride = 0, Format = 0;
    g_variant_lookup(Results, "width", "u", &W);
    g_variant_lookup(Results, "height", "u", &H);
    g_variant_lookup(Results, "stride", "u", &Stride);
    g_variant_lookup(Results, "format", "u", &Format);
    g_variant_unref(Results);
    g_variant_unref(R);
    // The image comes down the pipe after the answer.
    std::string Data;
    char Buf[65536];
    for (const int64_t End = NowMs() + 20000; NowMs() < End;) {
        pollfd Fd = {Pipe[0], POLLIN, 0};
        if (poll(&Fd, 1, 100) <= 0) continue;
        const ssize_t N = read(Pipe[0], Buf, sizeof Buf);
        // The end of the pipe means the image is complete. If the loop stops on an error or its
        // deadline instead, the size check below rejects short data.
        if (N <= 0) break;
        Data.append(Buf, static_cast<size_t>(N));
    }
    close(Pipe[0]);
    // QImage's 32-bit formats (RGB32, ARGB32 and its premultiplied form):
    // 0xAARRGGBB words, little-endian here.
    if (Scale > 0) {
        // Rounded to the nearest pixel: 101 logical pixels at 1.25 are 126.25, so 126 are
        // expected.
        Width = static_cast<int>(Width * Scale + 0.5);
        Height = static_cast<int>(Height * Scale + 0.5);
    }
    if (static_cast<int>(W) != Width || static_cast<int>(H) != Height || Format < 4 || Format > 6 ||
        Data.size() < static_cast<size_t>(Stride) * H)
        return P;
    // The origin stays in the logical coordinates of the request, even where Width and Height now
    // count output pixels.
    P.X0 = X;
    P.Y0 = Y;
    P.Width = Width;
    P.Height = Height;
    P.Data.resize(static_cast<size_t>(Width) * static_cast<size_t>(Height));
    for (int Row = 0; Row < Height; ++Row)
        for (int Col = 0; Col < Width; ++Col) {
            // Rows are Stride bytes apart, which may be more than 4 * Width.
            const unsigned char* Px = reinterpret_cast<const unsigned char*>(Data.data()) + Row * Stride + 4 * Col;
            // The bytes lie as blue, green, red, alpha: 0xFF102030 is stored as 30 20 10 FF and
            // becomes {0x10, 0x20, 0x30}, its alpha dropped.
            P.Data[static_cast<size_t>(Row * Width + Col)] = {Px[2], Px[1], Px[0]};
        }
    return P;
}
