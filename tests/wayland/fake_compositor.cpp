// SPDX-License-Identifier: Zlib
// The fake compositor: libwayland-server's own event loop in a thread, every
// object handled by one dispatcher that records the request and makes the
// objects it asks for; the few answers a client waits for are sent from it.
#include "fake_compositor.h"

#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wayland-server.h>

#include <mutex>
#include <thread>

#include "xdg-decoration-unstable-v1-server-protocol.h"
#include "xdg-shell-server-protocol.h"

namespace {

// Start writes this state before the loop thread exists, and from then until the join in Stop the
// loop thread handles it. That is why the object pointers and Script need no lock. Only Requests
// is taken under Lock. A null Display means there is nothing to stop.
wl_display* Display = nullptr;
std::thread Loop;
std::mutex Lock;
std::vector<std::string> Requests;
TFakeScript Script;
// The window's objects, once the client has made them.
wl_resource* Toplevel = nullptr;
wl_resource* XdgSurface = nullptr;
wl_resource* Decoration = nullptr;
wl_resource* Attached = nullptr;  // the buffer last attached
bool Configured = false;

const wl_interface* const Globals[] = {&wl_compositor_interface, &wl_shm_interface, &wl_seat_interface,
                                       &xdg_wm_base_interface, &zxdg_decoration_manager_v1_interface};
// The highest version offered of the global at the same index, so both arrays must keep the same
// order and length: wl_seat, third in Globals, is offered at 8.
const uint32_t Versions[] = {4, 1, 8, 5, 1};

// Declared ahead because Make installs it on each object and it calls Make in turn.
int Dispatch(const void*, void* Target, uint32_t, const wl_message* Message, wl_argument* Args);

wl_resource* Make(wl_client* Client, const wl_interface* Interface, uint32_t Version, uint32_t Id) {
    wl_resource* R = wl_resource_create(Client, Interface, static_cast<int>(Version), Id);
    wl_resource_set_dispatcher(R, Dispatch, nullptr, nullptr, nullptr);
    return R;
}

// The terminating null is written too, so the size sent with the keymap has to be the text's size
// plus one. The caller closes the descriptor; -1 means that it could not be made or filled.
int KeymapFd(const std::string& Text) {
    int Fd = memfd_create("keymap", 0);
    if (Fd >= 0 && write(Fd, Text.c_str(), Text.size() + 1) != static_cast<ssize_t>(Text.size() + 1)) {
        close(Fd);
        return -1;
    }
    return Fd;
}

// What a new object gets from us at once.
void Greet(wl_resource* R) {
    const std::string Class = wl_resource_get_class(R);
    if (Class == "wl_shm") {
        wl_shm_send_format(R, WL_SHM_FORMAT_ARGB8888);
        wl_shm_send_format(R, WL_SHM_FORMAT_XRGB8888);
    } else if (Class == "wl_seat") {
        wl_seat_send_capabilities(R, WL_SEAT_CAPABILITY_KEYBOARD);
    } else if (Class == "xdg_wm_base") {
        if (Script.PingSerial) xdg_wm_base_send_ping(R, Script.PingSerial);
    } else if (Class == "wl_keyboard") {
        for (const std::string& K : Script.Keymaps) {
            int Fd = KeymapFd(K);
            wl_keyboard_send_keymap(R, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, Fd, static_cast<uint32_t>(K.size() + 1));
            // libwayland duplicates a descriptor when it queues the event, so ours can be closed
            // right after the send.
            close(Fd);
        }
        if (Script.KeyCode) wl_keyboard_send_key(R, 1, 0, Script.KeyCode, WL_KEYBOARD_KEY_STATE_PRESSED);
    } else if (Class == "xdg_toplevel") {
        Toplevel = R;
    } else if (Class == "xdg_surface") {
        XdgSurface = R;
    } else if (Class == "zxdg_toplevel_decoration_v1") {
        Decoration = R;
    }
}

// Walks the request's signature to turn each argument into text, records the line, then greets the
// new objects and sends the answers. A wl_surface.attach has the signature "?oii", so a buffer at
// the origin is recorded as "wl_surface.attach(wl_buffer, 0, 0)".
int Dispatch(const void*, void* Target, uint32_t, const wl_message* Message, wl_argument* Args) {
    wl_resource* R = static_cast<wl_resource*>(Target);
    wl_client* Client = wl_resource_get_client(R);
    const std::string Class = wl_resource_get_class(R), Name = Message->name;
    std::string Line = Class + "." + Name + "(";
    std::vector<wl_resource*> Made;
    int A = 0, Type = 0;
    for (const char* S = Message->signature; *S; ++S) {
        // Digits give the version a request came with and '?' marks a nullable argument; neither
        // takes a place in Args.
        if (*S == '?' || (*S >= '0' && *S <= '9')) continue;
        if (A > 0) Line += ", ";
        switch (*S) {
            case 'i': Line += std::to_string(Args[A].i); break;
            case 'u': Line += std::to_string(Args[A].u); break;
            case 'f': Line += std::to_string(wl_fixed_to_double(Args[A].f)); break;
            case 's': Line += Args[A].s ? "\"" + std::string(Args[A].s) + "\"" : "null"; break;
            case 'o':
                Line += Args[A].o ? wl_resource_get_class(reinterpret_cast<wl_resource*>(Args[A].o)) : "null";
                break;
            case 'a': Line += "array"; break;
            case 'h':
                Line += "fd";
                // A received descriptor belongs to the receiver, and one left open would leak with
                // each request that carries one.
                close(Args[A].h);
                break;
            case 'n': {
                // Of the version of the object that makes it.
                const wl_interface* I = Message->types[Type];
                Line += "new " + std::string(I->name);
                Made.push_back(Make(Client, I, static_cast<uint32_t>(wl_resource_get_version(R)), Args[A].n));
                break;
            }
        }
        ++A;
        // Message->types has an entry for each argument, not just for objects, so this index moves
        // even past numbers and strings.
        ++Type;
    }
    {
        std::lock_guard<std::mutex> G(Lock);
        Requests.push_back(Line + ")");
    }
    for (wl_resource* M : Made) Greet(M);
    // Attaching B after A releases A, so the client may draw in it again; attaching A twice
    // releases nothing.
    if (Class == "wl_surface" && Name == "attach") {
        if (Attached && Args[0].o && Attached != reinterpret_cast<wl_resource*>(Args[0].o))
            wl_buffer_send_release(Attached);
        Attached = reinterpret_cast<wl_resource*>(Args[0].o);
    }
    // The first configure, once the window's surface is committed.
    if (Class == "wl_surface" && Name == "commit" && Toplevel && !Configured) {
        Configured = true;
        // The xdg_surface configure closes the group of states the client acknowledges as one, so
        // the decoration's mode and the toplevel's size go before it. The size 0, 0 leaves the
        // choice to the client.
        if (Decoration) zxdg_toplevel_decoration_v1_send_configure(Decoration, Script.DecorationMode);
        wl_array States;
        wl_array_init(&States);
        xdg_toplevel_send_configure(Toplevel, 0, 0, &States);
        wl_array_release(&States);
        xdg_surface_send_configure(XdgSurface, Script.ConfigureSerial);
    }
    // Comes last because the steps above still use R. Attached is forgotten with its buffer, or
    // the next attach would send a release to a destroyed object.
    if (Name == "destroy" || Name == "release") {
        if (R == Attached) Attached = nullptr;
        wl_resource_destroy(R);
    }
    return 0;
}

// libwayland handles wl_registry itself, so a bind does not pass through Dispatch and is recorded
// here. Data is the interface given to wl_global_create.
void BindGlobal(wl_client* Client, void* Data, uint32_t Version, uint32_t Id) {
    const wl_interface* I = static_cast<const wl_interface*>(Data);
    {
        std::lock_guard<std::mutex> G(Lock);
        Requests.push_back("wl_registry.bind(" + std::string(I->name) + ", " + std::to_string(Version) + ")");
    }
    Greet(Make(Client, I, Version, Id));
}

}  // namespace

bool StartFakeCompositor(const TFakeScript& S, int& ClientFd, std::string& Error) {
    Script = S;
    Requests.clear();
    Toplevel = XdgSurface = Decoration = Attached = nullptr;
    Configured = false;
    int Fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Fds) != 0) {
        Error = "no socket pair";
        return false;
    }
    Display = wl_display_create();
    for (size_t G = 0; G < sizeof Globals / sizeof Globals[0]; ++G)
        wl_global_create(Display, Globals[G], static_cast<int>(Versions[G]), const_cast<wl_interface*>(Globals[G]),
                         BindGlobal);
    // The client object takes over this end of the pair; the other end goes to the caller.
    if (!wl_client_create(Display, Fds[0])) {
        Error = "no client on the socket";
        return false;
    }
    ClientFd = Fds[1];
    // Started last, once the globals and the client are in place, since the loop uses them from
    // its own thread.
    Loop = std::thread([] { wl_display_run(Display); });
    return true;
}

std::vector<std::string> StopFakeCompositor() {
    if (Display) {
        wl_display_terminate(Display);
        // The display and its clients may be destroyed only when the loop has ended. A second call
        // finds Display null and gives the same requests again, as they are kept until the next
        // start.
        Loop.join();
        wl_display_destroy_clients(Display);
        wl_display_destroy(Display);
        Display = nullptr;
    }
    std::lock_guard<std::mutex> G(Lock);
    return Requests;
}
