// SPDX-License-Identifier: Zlib
// The stand-ins that the generated protocol code calls in place of
// libwayland-client: each request's arguments, read by its signature from
// the variable argument list, must reach the library's array form whole and
// in order, or the compositor gets garbage (or the program crashes reading
// past the list).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "wayland_platform.h"

namespace {

// Stand-in proxies: only their addresses matter, and which interface each is.
struct TFakeProxy {
    const char* Class;
};
TFakeProxy Registry = {"wl_registry"}, Surface = {"wl_surface"}, Pointer = {"wl_pointer"},
           Toplevel = {"xdg_toplevel"}, Constraints = {"zwp_pointer_constraints_v1"},
           Locked = {"zwp_locked_pointer_v1"};
TFakeProxy Created = {"new"};

template <typename T>
T* As(TFakeProxy& P) {
    return reinterpret_cast<T*>(&P);
}

struct TSent {
    uint32_t Opcode = 0;
    const wl_interface* Interface = nullptr;
    uint32_t Version = 0;
    uint32_t Flags = 0;
    std::vector<wl_argument> Args;
};
TSent Sent;

const char* ClassOf(wl_proxy* P) { return reinterpret_cast<TFakeProxy*>(P)->Class; }
uint32_t VersionOf(wl_proxy*) { return 3; }
wl_proxy* Record(wl_proxy* P, uint32_t Opcode, const wl_interface* Interface, uint32_t Version, uint32_t Flags,
                 wl_argument* Args) {
    Sent.Opcode = Opcode;
    Sent.Interface = Interface;
    Sent.Version = Version;
    Sent.Flags = Flags;
    // As many as the request's signature has types.
    const wl_interface* Own = nullptr;
    for (const wl_interface* I : {&wl_registry_interface, &wl_surface_interface, &xdg_toplevel_interface,
                                  &zwp_pointer_constraints_v1_interface, &zwp_locked_pointer_v1_interface})
        if (std::strcmp(I->name, ClassOf(P)) == 0) Own = I;
    size_t Count = 0;
    for (const char* S = Own->methods[Opcode].signature; *S; ++S) Count += std::strchr("iufsonah", *S) != nullptr;
    Sent.Args.assign(Args, Args + Count);
    return reinterpret_cast<wl_proxy*>(&Created);
}

int AddListener(wl_proxy*, void (**)(void), void*) { return 0; }

class WaylandMarshal : public ::testing::Test {
  protected:
    TWaylandLibraries Saved;
    void SetUp() override {
        Saved = WL;
        WL.wl_proxy_get_class = ClassOf;
        WL.wl_proxy_get_version = VersionOf;
        WL.wl_proxy_marshal_array_flags = Record;
        WL.wl_proxy_add_listener = AddListener;
        Sent = TSent();
    }
    void TearDown() override {
        WL = Saved;
        Compositor = nullptr;
        WmBase = nullptr;
        Seat = nullptr;
        DecorationManager = nullptr;
        PointerConstraints = nullptr;
    }
};

TEST_F(WaylandMarshal, NumbersStringsAndFixedPointReachTheLibraryInOrder) {
    xdg_toplevel_set_min_size(As<xdg_toplevel>(Toplevel), 640, -480);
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
}

TEST_F(WaylandMarshal, NewObjectsNullableObjectsAndAnUntypedBindKeepTheirPlaces) {
    // new_id, surface, pointer, a region that may be null, lifetime.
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

    // name, the interface's name, its version, new_id.
    wl_registry_bind(As<wl_registry>(Registry), 42, &wl_seat_interface, 5);
    EXPECT_EQ(Sent.Interface, &wl_seat_interface);
    EXPECT_EQ(Sent.Version, 5u);
    ASSERT_EQ(Sent.Args.size(), 4u);
    EXPECT_EQ(Sent.Args[0].u, 42u);
    EXPECT_STREQ(Sent.Args[1].s, "wl_seat");
    EXPECT_EQ(Sent.Args[2].u, 5u);
}

TEST_F(WaylandMarshal, ADestructorAsksTheLibraryToDestroyTheProxy) {
    xdg_toplevel_destroy(As<xdg_toplevel>(Toplevel));
    EXPECT_EQ(Sent.Opcode, static_cast<uint32_t>(XDG_TOPLEVEL_DESTROY));
    EXPECT_EQ(Sent.Flags, static_cast<uint32_t>(WL_MARSHAL_FLAG_DESTROY));
    EXPECT_TRUE(Sent.Args.empty());
}

}  // namespace

namespace {

// A compositor newer than the program, and one older: each global is bound
// at the lower of its offer and the version our listeners are written for,
// never at the interface table's (that of the libwayland we were built
// with, whose newer events would find empty listener slots).
TEST_F(WaylandMarshal, EachGlobalIsBoundAtTheLowerOfTheOfferAndTheVersionOurListenersKnow) {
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
        Compositor = nullptr;
        WmBase = nullptr;
        Seat = nullptr;
        DecorationManager = nullptr;
        PointerConstraints = nullptr;
        Sent = TSent();
        RegistryListener.global(nullptr, As<wl_registry>(Registry), 42, C.Interface, C.Offered);
        ASSERT_NE(Sent.Interface, nullptr) << "not bound";
        EXPECT_STREQ(Sent.Interface->name, C.Interface);
        EXPECT_EQ(Sent.Version, C.Bound) << "the proxy's version";
        ASSERT_EQ(Sent.Args.size(), 4u);
        EXPECT_EQ(Sent.Args[2].u, C.Bound) << "the version asked of the compositor";
    }
    // One we do not speak is left alone.
    Sent = TSent();
    RegistryListener.global(nullptr, As<wl_registry>(Registry), 43, "wl_shm", 1);
    EXPECT_EQ(Sent.Interface, nullptr);
}

}  // namespace
