// SPDX-License-Identifier: Zlib
// The Wayland window system's events, called as the display would call
// them, against the X11 rules: keys by the unmodified symbol of a real
// keymap, the three buttons, pointer pixels, the close request, and the warp
// that only a granted pointer lock makes. Requests go to a recorder instead
// of a compositor.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdarg>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "wayland_platform.h"

using namespace kelvor_shell;

namespace {

// Stand-in proxies, each knowing its interface; the requests that make
// objects get new ones.
struct TProxy {
    const char* Class;
};
std::deque<TProxy> Made;
TProxy DisplayProxy = {"wl_display"}, SeatProxy = {"wl_seat"}, SurfaceProxy = {"wl_surface"},
       ConstraintsProxy = {"zwp_pointer_constraints_v1"};
int Locks = 0;    // lock_pointer requests
int Unlocks = 0;  // and destroys of the lock
// The requests a warp is made of, in order, with their arguments: what the
// compositor would be asked, so that an answer a test gives is one the
// program asked for.
std::vector<std::string> Asked;

const char* ClassOf(wl_proxy* P) { return reinterpret_cast<TProxy*>(P)->Class; }
std::string NameOf(void* P) { return P ? ClassOf(static_cast<wl_proxy*>(P)) : "null"; }
uint32_t VersionOf(wl_proxy*) { return 5; }
int AddListener(wl_proxy*, void (**)(void), void*) { return 0; }
void Destroy(wl_proxy*) {}
wl_proxy* Marshal(wl_proxy* P, uint32_t Opcode, const wl_interface* Interface, uint32_t, uint32_t Flags, ...) {
    const std::string Class = ClassOf(P);
    va_list A;
    va_start(A, Flags);
    if (Class == "zwp_pointer_constraints_v1" && Opcode == ZWP_POINTER_CONSTRAINTS_V1_LOCK_POINTER) {
        ++Locks;
        va_arg(A, void*);  // the new lock
        const std::string Surface = NameOf(va_arg(A, void*)), Pointer = NameOf(va_arg(A, void*)),
                          Region = NameOf(va_arg(A, void*));
        const uint32_t Lifetime = va_arg(A, uint32_t);
        Asked.push_back("lock_pointer(" + Surface + ", " + Pointer + ", " + Region + ", " + std::to_string(Lifetime) +
                        ")");
    }
    if (Class == "zwp_locked_pointer_v1" && Opcode == ZWP_LOCKED_POINTER_V1_SET_CURSOR_POSITION_HINT) {
        const wl_fixed_t X = va_arg(A, wl_fixed_t), Y = va_arg(A, wl_fixed_t);
        Asked.push_back("set_cursor_position_hint(" + std::to_string(wl_fixed_to_double(X)) + ", " +
                        std::to_string(wl_fixed_to_double(Y)) + ")");
    }
    va_end(A);
    if (Class == "wl_surface" && Opcode == WL_SURFACE_COMMIT) Asked.push_back("commit");
    if (Class == "wl_display" && Opcode == WL_DISPLAY_SYNC) Asked.push_back("sync");
    if (Class == "zwp_locked_pointer_v1" && Opcode == ZWP_LOCKED_POINTER_V1_DESTROY) {
        ++Unlocks;
        Asked.push_back("unlock");
    }
    if (!Interface) return nullptr;
    Made.push_back({Interface->name});
    return reinterpret_cast<wl_proxy*>(&Made.back());
}

// The keymap a compositor would send: the default one of this machine's
// xkbcommon ("us"), in a file descriptor.
int KeymapFile(uint32_t& Size) {
    xkb_context* C = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_rule_names Us = {"evdev", "pc105", "us", "", ""};
    xkb_keymap* K = xkb_keymap_new_from_names(C, &Us, XKB_KEYMAP_COMPILE_NO_FLAGS);
    char* Text = xkb_keymap_get_as_string(K, XKB_KEYMAP_FORMAT_TEXT_V1);
    Size = static_cast<uint32_t>(std::strlen(Text) + 1);
    int Fd = memfd_create("keymap", 0);
    EXPECT_EQ(write(Fd, Text, Size), static_cast<ssize_t>(Size));
    free(Text);
    xkb_keymap_unref(K);
    xkb_context_unref(C);
    return Fd;
}

// Kernel key codes.
const uint32_t EvEscape = 1, EvW = 17, EvA = 30, EvLeftShift = 42, EvCapsLock = 58, Ev1 = 2;
const uint32_t Pressed = WL_KEYBOARD_KEY_STATE_PRESSED, Released = WL_KEYBOARD_KEY_STATE_RELEASED;

class WaylandEvents : public ::testing::Test {
  protected:
    static TWayland Saved;
    static bool Loaded;
    static std::string Why;
    static void SetUpTestSuite() { Loaded = LoadWaylandLibraries(Why); }

    void SetUp() override {
        ASSERT_TRUE(Loaded) << Why;
        Saved = Wayland;
        Wayland.Lib.wl_proxy_get_version = VersionOf;
        Wayland.Lib.wl_proxy_add_listener = AddListener;
        Wayland.Lib.wl_proxy_destroy = Destroy;
        Wayland.Lib.wl_proxy_marshal_flags = Marshal;
        Wayland.WaylandDisplay = reinterpret_cast<wl_display*>(&DisplayProxy);
        Wayland.AppSurface = reinterpret_cast<wl_surface*>(&SurfaceProxy);
        std::memset(Keys, 0, sizeof Keys);
        Quit = false;
        Wayland.MousePos = {0, 0};
        Locks = Unlocks = 0;
        Asked.clear();
        // The seat gets its keyboard and pointer, and the keyboard its keymap.
        SeatListener.capabilities(nullptr, reinterpret_cast<wl_seat*>(&SeatProxy),
                                  WL_SEAT_CAPABILITY_POINTER | WL_SEAT_CAPABILITY_KEYBOARD);
        uint32_t Size = 0;
        int Fd = KeymapFile(Size);
        KeyboardListener.keymap(nullptr, nullptr, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, Fd, Size);
    }
    void TearDown() override {
        SeatListener.capabilities(nullptr, reinterpret_cast<wl_seat*>(&SeatProxy), 0);
        ReleaseSeat();
        Wayland = Saved;
    }
    static void Key(uint32_t Code, uint32_t State) { KeyboardListener.key(nullptr, nullptr, 0, 0, Code, State); }
    static void Button(uint32_t Code, uint32_t State) {
        PointerListener.button(nullptr, nullptr, 0, 0, Code, State);
    }
    static void Motion(double X, double Y) {
        PointerListener.motion(nullptr, nullptr, 0, wl_fixed_from_double(X), wl_fixed_from_double(Y));
    }
    static bool ButtonsAre(bool L, bool R, bool M) {
        return Keys[KeyLButton] == L && Keys[KeyRButton] == R && Keys[KeyMButton] == M;
    }
};
TWayland WaylandEvents::Saved;
bool WaylandEvents::Loaded = false;
std::string WaylandEvents::Why;

TEST_F(WaylandEvents, KeysWriteTheSlotOfTheirUnmodifiedSymbolWhateverShiftOrCapsLock) {
    Key(EvLeftShift, Pressed);
    Key(EvA, Pressed);
    Key(Ev1, Pressed);
    EXPECT_TRUE(Keys[KeyLShift]);
    EXPECT_TRUE(Keys[KeyA]);
    EXPECT_TRUE(Keys[Key1]);
    Key(EvA, Released);
    Key(EvLeftShift, Released);
    Key(Ev1, Released);
    EXPECT_FALSE(Keys[KeyA]);
    EXPECT_FALSE(Keys[KeyLShift]);
    EXPECT_FALSE(Keys[Key1]);
    // Caps Lock has no code: nothing changes.
    Key(EvCapsLock, Pressed);
    for (int K = 0; K < 256; ++K) EXPECT_FALSE(Keys[K]) << K;
}

// Escape held to quit the window above must not quit this one when the
// keyboard comes here: only a press the window itself received counts.
TEST_F(WaylandEvents, KeysAlreadyHeldWhenTheWindowGetsTheKeyboardAreNotDownUntilPressedHere) {
    uint32_t Held[] = {EvW, EvEscape};
    wl_array A = {sizeof Held, sizeof Held, Held};
    KeyboardListener.enter(nullptr, nullptr, 0, nullptr, &A);
    EXPECT_FALSE(Keys[KeyW]);
    EXPECT_FALSE(Keys[KeyEscape]);
    // Their release changes nothing; a press here is down.
    Key(EvEscape, Released);
    EXPECT_FALSE(Keys[KeyEscape]);
    Key(EvW, Pressed);
    EXPECT_TRUE(Keys[KeyW]);
    // Leaving clears nothing, as on X11.
    KeyboardListener.leave(nullptr, nullptr, 0, nullptr);
    EXPECT_TRUE(Keys[KeyW]);
    // Nor does coming back with it still held.
    uint32_t StillHeld[] = {EvW};
    wl_array B = {sizeof StillHeld, sizeof StillHeld, StillHeld};
    KeyboardListener.enter(nullptr, nullptr, 0, nullptr, &B);
    EXPECT_TRUE(Keys[KeyW]);
}

TEST_F(WaylandEvents, APressWritesAllThreeButtonSlotsAndAnyReleaseOrWheelStepClearsThem) {
    const uint32_t Left = 0x110, Right = 0x111, Middle = 0x112, Side = 0x113;
    const uint32_t Down = WL_POINTER_BUTTON_STATE_PRESSED, Up = WL_POINTER_BUTTON_STATE_RELEASED;
    Button(Left, Down);
    EXPECT_TRUE(ButtonsAre(true, false, false));
    Button(Right, Down);
    EXPECT_TRUE(ButtonsAre(false, true, false));
    Button(Left, Up);
    EXPECT_TRUE(ButtonsAre(false, false, false));
    Button(Middle, Down);
    EXPECT_TRUE(ButtonsAre(false, false, true));
    Button(Side, Down);
    EXPECT_TRUE(ButtonsAre(false, false, false));
    Button(Left, Down);
    PointerListener.axis(nullptr, nullptr, 0, WL_POINTER_AXIS_VERTICAL_SCROLL, wl_fixed_from_int(10));
    EXPECT_TRUE(ButtonsAre(false, false, false));
}

TEST_F(WaylandEvents, ThePositionIsThePixelThePointerIsInUnclamped) {
    const struct {
        double X, Y;
        TVec2I Pixel;
    } Cases[] = {
        {100.75, 200.25, {100, 200}}, {-0.5, -3.0, {-1, -3}}, {700.0, 500.5, {700, 500}}, {0.0, 0.0, {0, 0}}};
    for (const auto& C : Cases) {
        Motion(C.X, C.Y);
        TVec2I P;
        WaylandGetMousePos(P);
        EXPECT_EQ(P.X, C.Pixel.X) << C.X;
        EXPECT_EQ(P.Y, C.Pixel.Y) << C.Y;
    }
    PointerListener.enter(nullptr, nullptr, 0, nullptr, wl_fixed_from_double(33.5), wl_fixed_from_double(44.0));
    EXPECT_EQ(Wayland.MousePos.X, 33);
    EXPECT_EQ(Wayland.MousePos.Y, 44);
}

TEST_F(WaylandEvents, TheCompositorsCloseRequestSetsQuit) {
    ToplevelListener.close(nullptr, nullptr);
    EXPECT_TRUE(Quit);
}

// Each answer given here (the lock granted, the compositor's reply to the
// sync) is one to what the program asked: a lock on its surface and
// pointer for one use, the hint at the target (x before y), a commit that
// applies it, and then the sync, which the compositor answers once it has
// settled the lock.
TEST_F(WaylandEvents, AWarpMovesThePositionOnlyWhenTheLockIsGranted) {
    TVec2I Target = {100, 60};
    const std::vector<std::string> AskedForTheTarget = {
        "lock_pointer(wl_surface, wl_pointer, null, 1)", "set_cursor_position_hint(100.000000, 60.000000)", "commit",
        "sync"};
    Motion(300, 300);
    // No pointer constraints: nothing is asked, nothing moves.
    WaylandSetMousePos(Target);
    EXPECT_EQ(Locks, 0);
    EXPECT_EQ(Asked, std::vector<std::string>{});
    EXPECT_EQ(Wayland.MousePos.X, 300);

    Wayland.PointerConstraints = reinterpret_cast<zwp_pointer_constraints_v1*>(&ConstraintsProxy);
    // Granted: the position is the target from then on, with no motion.
    WaylandSetMousePos(Target);
    EXPECT_EQ(Locks, 1);
    EXPECT_EQ(Asked, AskedForTheTarget);
    EXPECT_EQ(Wayland.MousePos.X, 300) << "moved before the compositor answered";
    Asked.clear();
    WarpLockListener.locked(nullptr, nullptr);
    EXPECT_EQ(Unlocks, 1);
    EXPECT_EQ(Asked, std::vector<std::string>{"unlock"});
    EXPECT_EQ(Wayland.MousePos.X, 100);
    EXPECT_EQ(Wayland.MousePos.Y, 60);
    // Already there: nothing more to ask.
    Asked.clear();
    WaylandSetMousePos(Target);
    EXPECT_EQ(Locks, 1);
    EXPECT_EQ(Asked, std::vector<std::string>{});

    // Refused: the compositor's answer comes without the lock; the pointer
    // and the position stay.
    Motion(250, 260);
    WaylandSetMousePos(Target);
    EXPECT_EQ(Locks, 2);
    EXPECT_EQ(Asked, AskedForTheTarget);
    wl_proxy* Lock = reinterpret_cast<wl_proxy*>(&Made.back());
    for (auto It = Made.rbegin(); It != Made.rend(); ++It)
        if (std::strcmp(It->Class, "zwp_locked_pointer_v1") == 0) {
            Lock = reinterpret_cast<wl_proxy*>(&*It);
            break;
        }
    WarpAnswerListener.done(Lock, nullptr, 0);
    EXPECT_EQ(Unlocks, 2);
    EXPECT_EQ(Wayland.MousePos.X, 250);
    EXPECT_EQ(Wayland.MousePos.Y, 260);
    // A new warp may start after a refusal.
    WaylandSetMousePos(Target);
    EXPECT_EQ(Locks, 3);
}

// A warp asked again while the lock is still unanswered moves the hint of
// that lock: the one the compositor grants puts the pointer at the last
// target, and the position with it.
TEST_F(WaylandEvents, AWarpAskedAgainBeforeTheAnswerMovesTheHintOfTheSameLock) {
    Wayland.PointerConstraints = reinterpret_cast<zwp_pointer_constraints_v1*>(&ConstraintsProxy);
    Motion(300, 300);
    TVec2I First = {100, 60}, Second = {20, 30};
    WaylandSetMousePos(First);
    Asked.clear();
    WaylandSetMousePos(Second);
    EXPECT_EQ(Locks, 1);
    EXPECT_EQ(Asked, (std::vector<std::string>{"set_cursor_position_hint(20.000000, 30.000000)", "commit"}));
    WarpLockListener.locked(nullptr, nullptr);
    EXPECT_EQ(Wayland.MousePos.X, 20);
    EXPECT_EQ(Wayland.MousePos.Y, 30);
}

}  // namespace
