// SPDX-License-Identifier: Zlib
// A program on the installed shell that speaks Wayland itself and keeps
// globals of common names: before RunApp and after it, it connects to a
// server of its own at the other end of a socket pair, asks for the
// registry and waits for the server's answer. It prints one line for each
// roundtrip and exits with status 0 only when both saw the server's wl_shm
// and its globals kept their values.
#include <kelvor/wnd_util.h>
#include <sys/socket.h>
#include <wayland-client.h>
#include <wayland-server.h>

#include <cstdio>
#include <cstring>
#include <thread>

// The program's own, named as the back ends once named theirs.
int Seat = 1, Compositor = 2, MousePos = 3, WmBase = 4;

namespace {

void Global(void* Data, wl_registry*, uint32_t, const char* Interface, uint32_t) {
    if (std::strcmp(Interface, "wl_shm") == 0) *static_cast<bool*>(Data) = true;
}
void GlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener RegistryListener = {Global, GlobalRemove};

// A registry request and a roundtrip against libwayland-server, run on a
// thread of its own; true when the server's wl_shm was announced.
bool OwnRoundtrip() {
    int Fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Fds) != 0) return false;
    wl_display* Server = wl_display_create();
    if (!Server || wl_display_init_shm(Server) != 0 || !wl_client_create(Server, Fds[0])) return false;
    std::thread Loop([Server] { wl_display_run(Server); });

    bool Shm = false;
    int Answered = -1;
    wl_display* Client = wl_display_connect_to_fd(Fds[1]);
    if (Client) {
        wl_registry* Registry = wl_display_get_registry(Client);
        wl_registry_add_listener(Registry, &RegistryListener, &Shm);
        Answered = wl_display_roundtrip(Client);
        wl_registry_destroy(Registry);
        wl_display_disconnect(Client);
    }
    wl_display_terminate(Server);
    Loop.join();
    wl_display_destroy(Server);
    return Answered >= 0 && Shm;
}

int Frames = 0;
void Frame() {
    GL.glClear(GL_COLOR_BUFFER_BIT);
    if (++Frames == 3) Quit = true;
}

bool Report(const char* When) {
    const bool Shm = OwnRoundtrip();
    std::printf("%s: %s\n", When, Shm ? "the own server's wl_shm" : "no answer from the own server");
    std::fflush(stdout);
    return Shm;
}

}  // namespace

int main() {
    if (!Report("before RunApp")) return 1;
    OnFrame = Frame;
    RunApp();
    if (!Report("after RunApp")) return 1;
    const bool Kept = Seat == 1 && Compositor == 2 && MousePos == 3 && WmBase == 4;
    std::printf("globals %s after %d frames\n", Kept ? "kept" : "changed", Frames);
    return Kept ? 0 : 1;
}
