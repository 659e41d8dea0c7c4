// SPDX-License-Identifier: Zlib
#include "gnomeharness.h"

#include <gio/gio.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Runs a headless GNOME Shell on its own D-Bus buses and lets tests drive it: keys, buttons,
// pointer motion, window queries, screenshots and monitor scale. StartGnome has to succeed first,
// because it sets up the bus connection and the remote desktop session that the other calls use.
// Input goes to that session, while questions about windows and the pointer are JavaScript sent
// through GnomeEval, which the shell runs only because a small extension written at the start
// turns on its unsafe mode. The answers come back as JSON text, which is either compared with a
// literal or flattened into integers.
const char* const Extension = "kelvor-tests@kelvor.invalid";

// Blocks for up to 20 seconds. The reply belongs to the caller, who must unref it; null means the
// call failed or there is no connection. Why is written only when D-Bus reports an error, so
// without a connection it keeps its old text.
GVariant* Call(TDesktop& D, const char* Name, const char* Path, const char* Interface, const char* Method,
               GVariant* Args, std::string* Why = nullptr) {
    if (!D.Dbus) return nullptr;
    GError* Error = nullptr;
    GVariant* R = g_dbus_connection_call_sync(D.Dbus, Name, Path, Interface, Method, Args, nullptr,
                                              G_DBUS_CALL_FLAGS_NONE, 20000, nullptr, &Error);
    if (Error) {
        if (Why) *Why = Error->message;
        g_error_free(Error);
    }
    return R;
}

// For input events, whose replies carry nothing of use: a failure is dropped, so a caller learns
// of it only by looking at the shell's state.
void CallQuietly(TDesktop& D, const char* Method, GVariant* Args) {
    GVariant* R = Call(D, "org.gnome.Mutter.RemoteDesktop", D.RemoteSession.c_str(),
                       "org.gnome.Mutter.RemoteDesktop.Session", Method, Args);
    if (R) g_variant_unref(R);
}

// The integers of a JSON answer, in order.
std::vector<int> Numbers(const std::string& Json) {
    std::vector<int> N;
    for (size_t I = 0; I < Json.size();) {
        // Brackets, commas and words are skipped, so nested arrays come out flat. strtod takes a
        // fraction as part of its number and the cast cuts it off: "[[12.7,-3]]" gives 12 and -3.
        if (std::isdigit(static_cast<unsigned char>(Json[I])) || (Json[I] == '-' && I + 1 < Json.size())) {
            char* End = nullptr;
            const double V = std::strtod(Json.c_str() + I, &End);
            // A minus sign with no number after it: strtod consumed nothing, so step over it or
            // the loop would never end.
            if (End == Json.c_str() + I) {
                ++I;
                continue;
            }
            N.push_back(static_cast<int>(V));
            I = static_cast<size_t>(End - Json.c_str());
        } else {
            ++I;
        }
    }
    return N;
}

// A JavaScript string literal of S (titles here are plain).
std::string Quoted(const std::string& S) {
    std::string Q = "'";
    for (char C : S) {
        // Only the quote and the backslash are escaped, so it's becomes 'it\'s' and cannot end the
        // literal early.
        if (C == '\'' || C == '\\') Q += '\\';
        Q += C;
    }
    return Q + "'";
}

// The parent directories are made first, as ofstream creates none. The stream is a temporary,
// closed at the end of its statement, so the text is in the file on return.
void WriteFile(const std::string& Path, const std::string& Text) {
    std::error_code Ec;
    fs::create_directories(fs::path(Path).parent_path(), Ec);
    std::ofstream(Path) << Text;
}

// The major version gnome-shell --version names ("GNOME Shell 48.7"); 0
// if it names none.
int GnomeShellMajor() {
    gchar* Out = nullptr;
    gint Exit = 0;
    if (!g_spawn_command_line_sync("gnome-shell --version", &Out, nullptr, &Exit, nullptr)) return 0;
    const std::string Text = Out ? Out : "";
    g_free(Out);
    // The first digit starts the version and atoi stops at the dot: "GNOME Shell 48.7" gives 48.
    const size_t At = Text.find_first_of("0123456789");
    return Exit == 0 && At != std::string::npos ? std::atoi(Text.c_str() + At) : 0;
}

}  // namespace

bool GnomeToolsMissing(std::string& Missing) {
    return DesktopToolsMissing({"gnome-shell", "dbus-daemon", "convert"}, Missing);
}

bool StartGnome(TDesktop& D, std::string& Error) {
    if (!MakeDesktopDir(D, "GNOME Shell", Error) || !StartDesktopBus(D, "bus", D.Bus, Error) ||
        !StartDesktopBus(D, "system-bus", D.SystemBus, Error))
        return false;
    const int Major = GnomeShellMajor();
    if (Major <= 0) {
        Error = "gnome-shell --version names no version";
        return false;
    }
    // The shell loads an extension of its own major version only, and from
    // 45 on as a module whose default export it makes an instance of.
    const std::string Ext = D.Dir + "/data/gnome-shell/extensions/" + Extension;
    // The shell wants the uuid to equal the name of the extension's directory, so both come from
    // Extension, as does the entry in enabled-extensions below.
    WriteFile(Ext + "/metadata.json", std::string("{\"uuid\": \"") + Extension +
                                          "\", \"name\": \"kelvor tests\", \"description\": \"Eval for the tests\", "
                                          "\"shell-version\": [\"" + std::to_string(Major) + "\"]}\n");
    // The extension's whole work is to set unsafe_mode; without it the shell refuses Eval, and
    // every GnomeEval fails.
    WriteFile(Ext + "/extension.js",
              Major >= 45 ? "export default class {\n  enable() { global.context.unsafe_mode = true; }\n  disable() {}\n}\n"
                          : "function init() {}\nfunction enable() { global.context.unsafe_mode = true; }\n"
                            "function disable() {}\n");
    // Settings from a key file, not dconf: the extension enabled, no
    // welcome dialog over the windows.
    WriteFile(D.Dir + "/config/glib-2.0/settings/keyfile",
              std::string("[org/gnome/shell]\nenabled-extensions=['") + Extension +
                  "']\nwelcome-dialog-last-shown-version='999'\n"
                  // No banner over the windows (the shell announces its
                  // unsafe mode).
                  "[org/gnome/desktop/notifications]\nshow-banners=false\n"
                  // A client that does not answer a ping is found out in a second.
                  "[org/gnome/mutter]\ncheck-alive-timeout=uint32 1000\n");
    // After the last file is written and before the shell starts, so that the call covers all of
    // them and the shell finds them ready.
    GiveToDesktopUser(D, D.Dir);
    // The keyfile backend in the environment makes GSettings read the file written above; with
    // another backend the extension would not be enabled.
    if (!StartCompositor(D,
                         {"gnome-shell", "--headless", "--wayland", "--no-x11", "--virtual-monitor",
                          std::to_string(D.Width) + "x" + std::to_string(D.Height), "--wayland-display", D.Socket},
                         {"GSETTINGS_BACKEND=keyfile", "XDG_SESSION_TYPE=wayland", "NO_AT_BRIDGE=1"}, Error))
        return false;
    if (!ConnectDesktopBus(D, "the shell's", Error)) return false;
    // The name the shell's Screenshot answers.
    GVariant* R = Call(D, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                       g_variant_new("(su)", "org.gnome.Screenshot", 4u), &Error);
    if (!R) return false;
    g_variant_unref(R);
    // Out of the overview it starts in, once the start is over.
    std::string State;
    // Each run takes at most one step, hiding the overview only when nothing is starting or
    // moving, and then reports the three flags. The loop repeats it until all are false.
    const std::string Leave =
        "if (!Main.layoutManager._startingUp && Main.overview.visible && !Main.overview.animationInProgress) "
        "Main.overview.hide(); "
        "[Main.layoutManager._startingUp, Main.overview.visible, Main.overview.animationInProgress]";
    // A loaded machine has seen GNOME 48 take over a minute.
    for (const int64_t End = NowMs() + 120000; State != "[false,false,false]";) {
        // State still holds the last answer, so the message shows which of the three flags stayed
        // true.
        if (NowMs() > End) {
            Error = "the shell did not leave its overview (" + State + "): " + DesktopLogTail(D);
            return false;
        }
        // An answer that is not yet the wanted one waits 50 ms, a failed call 100 ms, since both
        // lines then sleep.
        if (!GnomeEval(D, Leave, State)) SleepMs(50);
        if (State != "[false,false,false]") SleepMs(50);
    }
    R = Call(D, "org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop",
             "CreateSession", nullptr, &Error);
    if (!R) return false;
    const gchar* Path = nullptr;
    g_variant_get(R, "(&o)", &Path);
    // The "&o" format lends a pointer into R, so the path is copied before R is released.
    D.RemoteSession = Path;
    g_variant_unref(R);
    // The session accepts input events only once it has been started.
    R = Call(D, "org.gnome.Mutter.RemoteDesktop", D.RemoteSession.c_str(), "org.gnome.Mutter.RemoteDesktop.Session",
             "Start", nullptr, &Error);
    if (!R) return false;
    g_variant_unref(R);
    // The session's keyboard and pointer come with their first events: made
    // now, by a key no test uses (F13) and a motion there and back, so that
    // a program finds them on the seat and misses no press.
    for (bool Down : {true, false}) CallQuietly(D, "NotifyKeyboardKeycode", g_variant_new("(ub)", 183u, Down));
    // Each move waits until the pointer is seen to move, so the way back is not sent before the
    // way there has landed.
    GnomeMovePointerBy(D, 1, 1);
    GnomeMovePointerBy(D, -1, -1);
    return true;
}

// A keysym without a key code gives a negative number and is dropped without a sign to the caller.
void GnomePressKey(TDesktop& D, uint32_t Keysym, bool Down) {
    // By key code: mutter finds no key for some keysyms in its keymap.
    const int Code = EvdevCodeOf(Keysym);
    if (Code >= 0) CallQuietly(D, "NotifyKeyboardKeycode", g_variant_new("(ub)", static_cast<guint32>(Code), Down));
}

// The code goes out untranslated, so the symbol a program gets depends on the layout in force.
void GnomePressKeyCode(TDesktop& D, uint32_t Code, bool Down) {
    CallQuietly(D, "NotifyKeyboardKeycode", g_variant_new("(ub)", Code, Down));
}

// The script ends in a bare true because set_keymap returns nothing to compare. Where the shorter
// call throws, the catch tries the longer one; if that throws too, Eval fails and so does this.
bool GnomeSetLayout(TDesktop& D, const std::string& Layout) {
    std::string R;
    // mutter 48 takes a keyboard model too, 43 does not.
    return GnomeEval(D,
                     "const b = global.backend ?? imports.gi.Meta.get_backend(), l = " + Quoted(Layout) +
                         "; try { b.set_keymap(l, '', ''); } catch (e) { b.set_keymap(l, '', '', ''); } true",
                     R) &&
           R == "true";
}

// The button is sent as a signed integer, unlike key codes: D-Bus checks a call's types against
// the method's signature.
void GnomePressButton(TDesktop& D, unsigned int Button, bool Down) {
    CallQuietly(D, "NotifyPointerButton", g_variant_new("(ib)", static_cast<gint32>(EvdevButton(Button)), Down));
}

// Returns as soon as the position differs from the one read before the motion. A motion that
// changes nothing, such as one against an edge, therefore lasts the full five seconds.
void GnomeMovePointerBy(TDesktop& D, int DX, int DY) {
    int X0 = 0, Y0 = 0;
    GnomeCursor(D, X0, Y0);
    // Relative motion is in the shell's units, monitor pixels over its scale.
    CallQuietly(D, "NotifyPointerMotionRelative",
                g_variant_new("(dd)", static_cast<double>(DX) / D.Scale, static_cast<double>(DY) / D.Scale));
    // Handled once the shell's pointer has moved (or could not, at an edge).
    // A loaded shell may take seconds: a second motion sent from the old
    // position before the first lands would overshoot.
    for (const int64_t End = NowMs() + 5000; NowMs() < End;) {
        int X, Y;
        if (GnomeCursor(D, X, Y) && (X != X0 || Y != Y0)) return;
        SleepMs(5);
    }
}

// Absolute motion needs a screen cast stream; relative motion from where
// the pointer is does the same.
void GnomeMovePointer(TDesktop& D, int X, int Y) {
    for (int Try = 0; Try < 5; ++Try) {
        int CX, CY;
        // Each pass measures what is left and sends just that: from (90,50) to (100,50) it sends
        // (10,0), and the next pass finds the target and returns. This check also keeps a zero
        // motion from being sent, which would wait out its time limit.
        if (!GnomeCursor(D, CX, CY) || (CX == X && CY == Y)) return;
        GnomeMovePointerBy(D, X - CX, Y - CY);
    }
}

// False means either that the call failed, which leaves Result as it was, or that the shell did
// not run the code with success, in which case Result holds the text it sent along.
bool GnomeEval(TDesktop& D, const std::string& Code, std::string& Result) {
    GVariant* R = Call(D, "org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell", "Eval",
                       g_variant_new("(s)", Code.c_str()));
    if (!R) return false;
    gboolean Ok = FALSE;
    const gchar* Value = nullptr;
    g_variant_get(R, "(b&s)", &Ok, &Value);
    Result = Value ? Value : "";
    g_variant_unref(R);
    return Ok;
}

// X and Y are written only on success, so a caller's starting values survive a failure.
bool GnomeCursor(TDesktop& D, int& X, int& Y) {
    std::string R;
    if (!GnomeEval(D, "global.get_pointer()", R)) return false;
    const std::vector<int> N = Numbers(R);
    if (N.size() < 2) return false;
    X = N[0];
    Y = N[1];
    return true;
}

// An empty list can mean no such window, one still opening or minimized, or a failed call. The
// rectangle is that of the window's buffer, which can include shadows drawn by the program;
// GnomeWindowFrames gives the frame instead.
std::vector<TDesktopWindow> GnomeFindWindows(TDesktop& D, const std::string& Title) {
    std::vector<TDesktopWindow> Found;
    std::string R;
    if (!GnomeEval(D,
                   // Shown, placed, and its opening animation over.
                   "global.get_window_actors().filter(a => a.meta_window.get_title() == " + Quoted(Title) +
                       " && !a.meta_window.minimized && a.visible && a.opacity == 255 && a.scale_x == 1"
                       " && a.scale_y == 1).map(a => { const w = a.meta_window, b = w.get_buffer_rect(); "
                       "return [b.x, b.y, b.width, b.height, w.get_pid()]; })",
                   R))
        return Found;
    const std::vector<int> N = Numbers(R);
    // Five numbers make one window, in the order the script lists them: [[10,20,640,480,77]] is a
    // 640 by 480 window at (10,20) of process 77. An incomplete group at the end is ignored.
    for (size_t I = 0; I + 5 <= N.size(); I += 5) Found.push_back({N[I], N[I + 1], N[I + 2], N[I + 3], N[I + 4]});
    return Found;
}

// Activation may take effect after the script has ended, so the call that asks for focus can still
// return false and a later one true. Two windows with the same title also give false, whichever
// has the focus.
bool GnomeFocusWindow(TDesktop& D, const std::string& Title) {
    std::string R;
    return GnomeEval(D,
                     "const ws = global.get_window_actors().map(a => a.meta_window).filter(w => w.get_title() == " +
                         Quoted(Title) + "); ws.forEach(w => { if (!w.has_focus()) w.activate(global.get_current_time()); }); "
                         "ws.length == 1 && ws[0].has_focus()",
                     R) &&
           R == "true";
}

namespace {

// An expression without a closing semicolon, so that callers can append .map to it.
std::string WindowsTitled(const std::string& Title) {
    return "global.get_window_actors().map(a => a.meta_window).filter(w => w.get_title() == " + Quoted(Title) + ")";
}

}  // namespace

// True says that exactly one window was pinged, not that it answered. A missing answer shows
// later, through GnomeWindowAlive, once the timeout set in StartGnome has passed.
bool GnomePingWindow(TDesktop& D, const std::string& Title) {
    std::string R;
    return GnomeEval(D, WindowsTitled(Title) + ".map(w => w.check_alive(global.display.get_current_time_roundtrip())).length", R) &&
           R == "1";
}

// Not responding is the shell's dialog over the window, offering to end it.
int GnomeWindowAlive(TDesktop& D, const std::string& Title) {
    std::string R;
    // Not every child actor has has_style_class_name, so its presence is tested before the call;
    // otherwise the script would throw.
    if (!GnomeEval(D,
                   WindowsTitled(Title) +
                       ".map(w => !w.get_compositor_private().get_children().some("
                       "c => c.has_style_class_name && c.has_style_class_name('close-dialog')))",
                   R))
        return -1;
    // No window gives "[]" and two give a pair such as "[true,true]"; both end as -1, like a
    // failed call.
    return R == "[true]" ? 1 : R == "[false]" ? 0 : -1;
}

// Unlike GnomeFindWindows, this also lists windows that are minimized, hidden or still in their
// opening animation.
std::vector<TDesktopWindow> GnomeWindowFrames(TDesktop& D, const std::string& Title) {
    std::vector<TDesktopWindow> Found;
    std::string R;
    if (!GnomeEval(D, WindowsTitled(Title) + ".map(w => { const f = w.get_frame_rect(); "
                   "return [f.x, f.y, f.width, f.height, w.get_pid()]; })", R))
        return Found;
    const std::vector<int> N = Numbers(R);
    for (size_t I = 0; I + 5 <= N.size(); I += 5) Found.push_back({N[I], N[I + 1], N[I + 2], N[I + 3], N[I + 4]});
    return Found;
}

// Asks the windows to close, as their close button does; a program may take its time or decline,
// so a window can still exist on return. True means at least one was asked.
bool GnomeCloseWindow(TDesktop& D, const std::string& Title) {
    std::string R;
    return GnomeEval(D,
                     "const ws = global.get_window_actors().map(a => a.meta_window).filter(w => w.get_title() == " +
                         Quoted(Title) + "); ws.forEach(w => w.delete(global.get_current_time())); ws.length",
                     R) &&
           R != "0";
}

TPixels GnomeReadScreen(TDesktop& D, int X, int Y, int Width, int Height) {
    const std::string Shots = D.Dir + "/shots";
    std::error_code Ec;
    fs::create_directories(Shots, Ec);
    GiveToDesktopUser(D, Shots);
    // The counter gives each reading its own file name, so a picture left by an earlier one is not
    // taken for this one.
    const std::string File = Shots + "/shot-" + std::to_string(++D.Queries) + ".png";
    TPixels P;
    // A loaded shell now and then fails one; the next one takes.
    for (int Try = 0; Try < 3 && P.Data.empty(); ++Try) {
        // The size is rounded up to whole shell units: at scale 2, a width of 101 asks for 51
        // units, where plain division would give 50 and lose the last column.
        GVariant* R = Call(D, "org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot", "org.gnome.Shell.Screenshot",
                           // In the shell's units, monitor pixels over its scale.
                           "ScreenshotArea", g_variant_new("(iiiibs)", X / D.Scale, Y / D.Scale,
                                                           (Width + D.Scale - 1) / D.Scale,
                                                           (Height + D.Scale - 1) / D.Scale, FALSE, File.c_str()));
        if (!R) continue;
        gboolean Ok = FALSE;
        g_variant_get(R, "(bs)", &Ok, nullptr);
        g_variant_unref(R);
        if (Ok) P = ReadImageFile(File, 0, 0, -1, -1);
        fs::remove(File, Ec);
    }
    // Set even when all three tries failed; empty Data is what tells a failure.
    P.X0 = X;
    P.Y0 = Y;
    return P;
}

bool GnomeSetScale(TDesktop& D, int Scale, std::string& Error) {
    GVariant* State = Call(D, "org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
                           "org.gnome.Mutter.DisplayConfig", "GetCurrentState", nullptr, &Error);
    if (!State) return false;
    // The serial names the state just read. Mutter turns down a change that carries an outdated
    // one, so it must come from the same reply as the mode.
    guint32 Serial = 0;
    g_variant_get_child(State, 0, "u", &Serial);
    GVariant* Monitors = g_variant_get_child_value(State, 1);
    std::string Connector, Mode;
    if (g_variant_n_children(Monitors) > 0) {
        // Only the first monitor is used; StartGnome asks for a single virtual one. Its first
        // child names the connector, its second lists the modes.
        GVariant* M = g_variant_get_child_value(Monitors, 0);
        GVariant* Spec = g_variant_get_child_value(M, 0);
        const gchar* C = nullptr;
        g_variant_get_child(Spec, 0, "&s", &C);
        Connector = C ? C : "";
        GVariant* Modes = g_variant_get_child_value(M, 1);
        for (gsize I = 0; I < g_variant_n_children(Modes); ++I) {
            GVariant* Each = g_variant_get_child_value(Modes, I);
            const gchar* Id = nullptr;
            g_variant_get_child(Each, 0, "&s", &Id);
            GVariant* Props = g_variant_get_child_value(Each, 6);
            gboolean Current = FALSE;
            // The first mode serves as a fallback and the current one replaces it: with modes A, B
            // and C and B current, Mode goes from A to B and stays there. Assigning copies the id,
            // which Each owns.
            if ((g_variant_lookup(Props, "is-current", "b", &Current) && Current) || Mode.empty()) Mode = Id;
            g_variant_unref(Props);
            g_variant_unref(Each);
        }
        g_variant_unref(Modes);
        g_variant_unref(Spec);
        g_variant_unref(M);
    }
    g_variant_unref(Monitors);
    g_variant_unref(State);
    if (Connector.empty() || Mode.empty()) {
        Error = "DisplayConfig names no monitor";
        return false;
    }
    GVariantBuilder Logical;
    g_variant_builder_init(&Logical, G_VARIANT_TYPE("a(iiduba(ssa{sv}))"));
    GVariantBuilder Physical;
    g_variant_builder_init(&Physical, G_VARIANT_TYPE("a(ssa{sv})"));
    // An empty array has no element to take its type from, so the type is given explicitly.
    g_variant_builder_add(&Physical, "(ss@a{sv})", Connector.c_str(), Mode.c_str(),
                          g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0));
    // One logical monitor at the origin, unrotated and primary. Adding the Physical builder here
    // ends and consumes it, as the call below does with Logical, so neither is cleared by hand.
    g_variant_builder_add(&Logical, "(iiduba(ssa{sv}))", 0, 0, static_cast<double>(Scale), 0u, TRUE, &Physical);
    GVariant* R = Call(D, "org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
                       "org.gnome.Mutter.DisplayConfig", "ApplyMonitorsConfig",
                       g_variant_new("(uua(iiduba(ssa{sv}))@a{sv})", Serial, 1u, &Logical,
                                     g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
                       &Error);
    if (!R) return false;
    g_variant_unref(R);
    // Changed only after mutter has accepted the scale, because pointer motion and screenshots
    // divide by it; after a failure the old value still matches the monitor.
    D.Scale = Scale;
    return true;
}
