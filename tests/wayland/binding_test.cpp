// SPDX-License-Identifier: Zlib
// The generated protocol code's requests reach the libwayland-client we
// open, through our table and not through functions of libwayland's names:
// each with the arguments the code passed, in order; and every global is
// bound at the version our listeners know, whatever the compositor offers.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "wayland_platform.h"

using namespace kelvor_shell;

namespace {

// Stand-in proxies: only their addresses matter, and which interface each is.
struct TFakeProxy {
    const wl_interface* Interface;
};
TFakeProxy Registry = {&wl_registry_interface}, Surface = {&wl_surface_interface},
           Pointer = {&wl_pointer_interface}, Toplevel = {&xdg_toplevel_interface},
           Constraints = {&zwp_pointer_constraints_v1_interface}, Locked = {&zwp_locked_pointer_v1_interface};
TFakeProxy Created = {nullptr};

template <typename T>
T* As(TFakeProxy& P) {
    return reinterpret_cast<T*>(&P);
}

struct TSent {
    TFakeProxy* To = nullptr;
    uint32_t Opcode = 0;
    const wl_interface* Interface = nullptr;
    uint32_t Version = 0;
    uint32_t Flags = 0;
    std::vector<wl_argument> Args;
};
TSent Sent;

// What the library's own wl_proxy_marshal_flags would read: the arguments
// by the types of the request's signature.
wl_proxy* Record(wl_proxy* P, uint32_t Opcode, const wl_interface* Interface, uint32_t Version, uint32_t Flags,
                 ...) {
    Sent = TSent();
    Sent.To = reinterpret_cast<TFakeProxy*>(P);
    Sent.Opcode = Opcode;
    Sent.Interface = Interface;
    Sent.Version = Version;
    Sent.Flags = Flags;
    va_list Ap;
    va_start(Ap, Flags);
    for (const char* S = Sent.To->Interface->methods[Opcode].signature; *S; ++S) {
        wl_argument A;
        switch (*S) {
            case 'i': A.i = va_arg(Ap, int32_t); break;
            case 'u': A.u = va_arg(Ap, uint32_t); break;
            case 'f': A.f = va_arg(Ap, wl_fixed_t); break;
            case 's': A.s = va_arg(Ap, const char*); break;
            case 'o':
            case 'n': A.o = va_arg(Ap, wl_object*); break;
            case 'a': A.a = va_arg(Ap, wl_array*); break;
            case 'h': A.h = va_arg(Ap, int32_t); break;
            default: continue;  // a version, or '?' for nullable
        }
        Sent.Args.push_back(A);
    }
    va_end(Ap);
    Created.Interface = Interface;
    return reinterpret_cast<wl_proxy*>(&Created);
}
uint32_t VersionOf(wl_proxy*) { return 3; }
int AddListener(wl_proxy*, void (**)(void), void*) { return 0; }

class WaylandRequests : public ::testing::Test {
  protected:
    TWayland Saved;
    void SetUp() override {
        Saved = Wayland;
        Wayland = TWayland();
        Wayland.Lib.wl_proxy_marshal_flags = Record;
        Wayland.Lib.wl_proxy_get_version = VersionOf;
        Wayland.Lib.wl_proxy_add_listener = AddListener;
        Sent = TSent();
    }
    void TearDown() override { Wayland = Saved; }
};

TEST_F(WaylandRequests, EachReachesTheLibraryWithItsArgumentsInOrder) {
    xdg_toplevel_set_min_size(As<xdg_toplevel>(Toplevel), 640, -480);
    EXPECT_EQ(Sent.To, &Toplevel);
    EXPECT_EQ(Sent.Opcode, static_cast<uint32_t>(XDG_TOPLEVEL_SET_MIN_SIZE));
    ASSERT_EQ(Sent.Args.size(), 2u);
    EXPECT_EQ(Sent.Args[0].i, 640);
    EXPECT_EQ(Sent.Args[1].i, -480);

    xdg_toplevel_set_title(As<xdg_toplevel>(Toplevel), "kelvor");
    ASSERT_EQ(Sent.Args.size(), 1u);
    EXPECT_STREQ(Sent.Args[0].s, "kelvor");

    zwp_locked_pointer_v1_set_cursor_position_hint(As<zwp_locked_pointer_v1>(Locked), wl_fixed_from_int(100),
                                                   wl_fixed_from_int(-7));
    ASSERT_EQ(Sent.Args.size(), 2u);
    EXPECT_EQ(Sent.Args[0].f, wl_fixed_from_int(100));
    EXPECT_EQ(Sent.Args[1].f, wl_fixed_from_int(-7));

    // new_id, surface, pointer, a region that may be null, lifetime; the new
    // object at the version of the proxy it comes from.
    zwp_locked_pointer_v1* Lock = zwp_pointer_constraints_v1_lock_pointer(
        As<zwp_pointer_constraints_v1>(Constraints), As<wl_surface>(Surface), As<wl_pointer>(Pointer), nullptr,
        ZWP_POINTER_CONSTRAINTS_V1_LIFETIME_ONESHOT);
    EXPECT_EQ(reinterpret_cast<TFakeProxy*>(Lock), &Created);
    EXPECT_EQ(Sent.Interface, &zwp_locked_pointer_v1_interface);
    EXPECT_EQ(Sent.Version, 3u);
    ASSERT_EQ(Sent.Args.size(), 5u);
    EXPECT_EQ(Sent.Args[1].o, reinterpret_cast<wl_object*>(&Surface));
    EXPECT_EQ(Sent.Args[2].o, reinterpret_cast<wl_object*>(&Pointer));
    EXPECT_EQ(Sent.Args[3].o, nullptr);
    EXPECT_EQ(Sent.Args[4].u, static_cast<uint32_t>(ZWP_POINTER_CONSTRAINTS_V1_LIFETIME_ONESHOT));

    // A destructor asks the library to destroy the proxy.
    xdg_toplevel_destroy(As<xdg_toplevel>(Toplevel));
    EXPECT_EQ(Sent.Opcode, static_cast<uint32_t>(XDG_TOPLEVEL_DESTROY));
    EXPECT_EQ(Sent.Flags, static_cast<uint32_t>(WL_MARSHAL_FLAG_DESTROY));
    EXPECT_TRUE(Sent.Args.empty());
}

// A compositor newer than the program, and one older: each global is bound
// at the lower of its offer and the version our listeners are written for,
// never at the interface table's (that of the libwayland we were built
// with, whose newer events would find empty listener slots).
TEST_F(WaylandRequests, EachGlobalIsBoundAtTheLowerOfTheOfferAndTheVersionOurListenersKnow) {
    const struct {
        const char* Interface;
        uint32_t Offered, Bound;
    } Cases[] = {
        {"wl_compositor", 99, 4},
        {"wl_compositor", 3, 3},
        {"xdg_wm_base", 99, 5},
        {"xdg_wm_base", 2, 2},
        {"wl_seat", 99, 8},
        {"wl_seat", 5, 5},
        {"zxdg_decoration_manager_v1", 7, 1},
        {"zwp_pointer_constraints_v1", 7, 1},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::string(C.Interface) + " offered at " + std::to_string(C.Offered));
        Wayland.Compositor = nullptr;
        Wayland.WmBase = nullptr;
        Wayland.Seat = nullptr;
        Wayland.DecorationManager = nullptr;
        Wayland.PointerConstraints = nullptr;
        Sent = TSent();
        RegistryListener.global(nullptr, As<wl_registry>(Registry), 42, C.Interface, C.Offered);
        ASSERT_NE(Sent.Interface, nullptr) << "not bound";
        EXPECT_EQ(Sent.To, &Registry);
        EXPECT_STREQ(Sent.Interface->name, C.Interface);
        EXPECT_EQ(Sent.Version, C.Bound) << "the proxy's version";
        ASSERT_EQ(Sent.Args.size(), 4u);
        EXPECT_STREQ(Sent.Args[1].s, C.Interface);
        EXPECT_EQ(Sent.Args[2].u, C.Bound) << "the version asked of the compositor";
    }
    // One we do not speak is left alone.
    Sent = TSent();
    RegistryListener.global(nullptr, As<wl_registry>(Registry), 43, "wl_shm", 1);
    EXPECT_EQ(Sent.Interface, nullptr);
}

}  // namespace
