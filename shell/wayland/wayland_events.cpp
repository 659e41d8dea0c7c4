// SPDX-License-Identifier: Zlib
// The event side of the Wayland window system: the seat's keyboard and
// pointer into Keys and the pointer position, the event pump, and the
// pointer warp through a pointer lock.
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "wayland_decor.h"
#include "wayland_platform.h"

namespace kelvor_shell {
namespace {

// Linux input event codes of the three buttons.
const uint32_t ButtonLeft = 0x110, ButtonRight = 0x111, ButtonMiddle = 0x112;

// Keys by the level-0 keysym of their first layout: the unmodified symbol,
// as on X11, so Shift or Caps Lock never change which slot a key writes.
void SetKey(uint32_t EvdevCode, bool Down) {
    if (!Wayland.Keymap) return;
    const xkb_keysym_t* Syms = nullptr;
    // xkb key codes are the kernel's plus 8.
    if (Wayland.Lib.xkb_keymap_key_get_syms_by_level(Wayland.Keymap, EvdevCode + 8, 0, 0, &Syms) < 1) return;
    int K = KeysymToKey(Syms[0]);
    if (K != NoKeyCode) Keys[K] = Down;
}

void KeyboardKeymap(void*, wl_keyboard*, uint32_t Format, int32_t Fd, uint32_t Size) {
    if (Format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && Size > 0) {
        void* Map = mmap(nullptr, Size, PROT_READ, MAP_PRIVATE, Fd, 0);
        if (Map != MAP_FAILED) {
            if (!Wayland.KeyContext) Wayland.KeyContext = Wayland.Lib.xkb_context_new(XKB_CONTEXT_NO_FLAGS);
            const char* Text = static_cast<const char*>(Map);
            xkb_keymap* New =
                Wayland.KeyContext
                    ? Wayland.Lib.xkb_keymap_new_from_buffer(Wayland.KeyContext, Text, strnlen(Text, Size),
                                                             XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS)
                    : nullptr;
            munmap(Map, Size);
            if (New) {
                if (Wayland.Keymap) Wayland.Lib.xkb_keymap_unref(Wayland.Keymap);
                Wayland.Keymap = New;
            }
        }
    }
    close(Fd);
}
// The keys already held when the window gets the keyboard are not pressed
// here: a key is down only from a press this window received, as on X11
// (an Escape held to quit one window must not quit the next one too).
void KeyboardEnter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
// As on X11, keys are not cleared when the focus goes.
void KeyboardLeave(void*, wl_keyboard*, uint32_t, wl_surface*) {}
void KeyboardKey(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t Key, uint32_t State) {
    SetKey(Key, State != WL_KEYBOARD_KEY_STATE_RELEASED);
}
void KeyboardModifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void KeyboardRepeat(void*, wl_keyboard*, int32_t, int32_t) {}

// Surface coordinates are fixed-point; the pixel is the one the point lies
// in, so -0.5 is pixel -1.
TVec2I PixelAt(wl_fixed_t X, wl_fixed_t Y) {
    TVec2I P;
    P.X = static_cast<int32_t>(std::floor(wl_fixed_to_double(X)));
    P.Y = static_cast<int32_t>(std::floor(wl_fixed_to_double(Y)));
    return P;
}
void SetPosition(wl_fixed_t X, wl_fixed_t Y) { Wayland.MousePos = PixelAt(X, Y); }

// Over the frame's parts, where libdecor draws one, the pointer is outside
// the window, as over a window manager's frame on X11.
void PointerEnter(void*, wl_pointer*, uint32_t, wl_surface* Surface, wl_fixed_t X, wl_fixed_t Y) {
    kelvor_shell::PointerEntered(Surface);
    if (!WlFrame.PointerOnFrame) SetPosition(X, Y);
}
void PointerLeave(void*, wl_pointer*, uint32_t, wl_surface*) {}
// Not clamped: while a button is held, positions outside the window come too.
void ConfirmWarp(wl_fixed_t X, wl_fixed_t Y);
void PointerMotion(void*, wl_pointer*, uint32_t, wl_fixed_t X, wl_fixed_t Y) {
    if (WlFrame.PointerOnFrame) return;
    ConfirmWarp(X, Y);
    SetPosition(X, Y);
}
// As on X11: a press writes all three slots, a release of any clears them.
void PointerButton(void*, wl_pointer*, uint32_t, uint32_t, uint32_t Button, uint32_t State) {
    if (WlFrame.PointerOnFrame) return;
    bool Pressed = State == WL_POINTER_BUTTON_STATE_PRESSED;
    Keys[KeyLButton] = Pressed && Button == ButtonLeft;
    Keys[KeyRButton] = Pressed && Button == ButtonRight;
    Keys[KeyMButton] = Pressed && Button == ButtonMiddle;
}
// A wheel step is a press of a button above 3 on X11, which clears all three.
void PointerAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {
    Keys[KeyLButton] = Keys[KeyRButton] = Keys[KeyMButton] = false;
}
void PointerFrame(void*, wl_pointer*) {}
void PointerAxisSource(void*, wl_pointer*, uint32_t) {}
void PointerAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
void PointerAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}
void PointerAxisValue120(void*, wl_pointer*, uint32_t, int32_t) {}

void EndWarp() {
    if (Wayland.WarpLock) zwp_locked_pointer_v1_destroy(Wayland.WarpLock);
    Wayland.WarpLock = nullptr;
}

// Granted: unlocking puts the compositor's cursor at the hint. No motion
// event tells of it, so the position is taken here.
void WarpLocked(void*, zwp_locked_pointer_v1*) {
    EndWarp();
    Wayland.MousePos = Wayland.WarpTarget;
    Wayland.WarpUnconfirmed = true;
}

// The first motion after a granted warp tells whether the cursor went: a
// small step lands near the target if it did, near the old place if not.
// A jump far from both tells nothing.
void ConfirmWarp(wl_fixed_t X, wl_fixed_t Y) {
    if (!Wayland.WarpUnconfirmed) return;
    Wayland.WarpUnconfirmed = false;
    const TVec2I P = PixelAt(X, Y);
    auto Near = [&](const TVec2I& Q) { return std::abs(P.X - Q.X) <= 2 && std::abs(P.Y - Q.Y) <= 2; };
    if (Near(Wayland.BeforeWarp) && !Near(Wayland.WarpTarget)) Wayland.WarpIgnored = true;
}
void WarpUnlocked(void*, zwp_locked_pointer_v1*) {}

// The compositor has handled the lock and not granted it by now: the
// pointer stays, and so does the position.
void WarpAnswered(void* Lock, wl_callback* Callback, uint32_t) {
    if (Wayland.WarpLock && Wayland.WarpLock == Lock) EndWarp();
    wl_callback_destroy(Callback);
}

void DropPointer() {
    EndWarp();
    if (!Wayland.Pointer) return;
    if (wl_pointer_get_version(Wayland.Pointer) >= WL_POINTER_RELEASE_SINCE_VERSION)
        wl_pointer_release(Wayland.Pointer);
    else
        wl_pointer_destroy(Wayland.Pointer);
    Wayland.Pointer = nullptr;
}

void DropKeyboard() {
    if (!Wayland.Keyboard) return;
    if (wl_keyboard_get_version(Wayland.Keyboard) >= WL_KEYBOARD_RELEASE_SINCE_VERSION)
        wl_keyboard_release(Wayland.Keyboard);
    else
        wl_keyboard_destroy(Wayland.Keyboard);
    Wayland.Keyboard = nullptr;
}

// Devices come and go with the seat's capabilities (a virtual pointer,
// say, made after the window).
void SeatCapabilities(void*, wl_seat* S, uint32_t Capabilities) {
    if ((Capabilities & WL_SEAT_CAPABILITY_POINTER) && !Wayland.Pointer) {
        Wayland.Pointer = wl_seat_get_pointer(S);
        wl_pointer_add_listener(Wayland.Pointer, &PointerListener, nullptr);
    } else if (!(Capabilities & WL_SEAT_CAPABILITY_POINTER)) {
        DropPointer();
    }
    if ((Capabilities & WL_SEAT_CAPABILITY_KEYBOARD) && !Wayland.Keyboard) {
        Wayland.Keyboard = wl_seat_get_keyboard(S);
        wl_keyboard_add_listener(Wayland.Keyboard, &KeyboardListener, nullptr);
    } else if (!(Capabilities & WL_SEAT_CAPABILITY_KEYBOARD)) {
        DropKeyboard();
    }
}
void SeatName(void*, wl_seat*, const char*) {}

// Slot by slot: a newer libwayland's listener has more events (9's
// relative direction), which a seat of version 8 never sends; left empty.
wl_pointer_listener PointerEvents() {
    wl_pointer_listener L = {};
    L.enter = PointerEnter;
    L.leave = PointerLeave;
    L.motion = PointerMotion;
    L.button = PointerButton;
    L.axis = PointerAxis;
    L.frame = PointerFrame;
    L.axis_source = PointerAxisSource;
    L.axis_stop = PointerAxisStop;
    L.axis_discrete = PointerAxisDiscrete;
    L.axis_value120 = PointerAxisValue120;
    return L;
}

}  // namespace

const wl_keyboard_listener KeyboardListener = {KeyboardKeymap, KeyboardEnter,     KeyboardLeave,
                                               KeyboardKey,    KeyboardModifiers, KeyboardRepeat};
const wl_pointer_listener PointerListener = PointerEvents();
const zwp_locked_pointer_v1_listener WarpLockListener = {WarpLocked, WarpUnlocked};
const wl_callback_listener WarpAnswerListener = {WarpAnswered};
const wl_seat_listener SeatListener = {SeatCapabilities, SeatName};
// The pointer listener has the ten events of version 8 (not the eleventh of
// 9); the keyboard's six and the seat's two are all of theirs by then.
const uint32_t SeatVersion = 8;

void BindSeat(wl_registry* Registry, uint32_t Name, uint32_t Version) {
    Wayland.Seat = static_cast<wl_seat*>(
        wl_registry_bind(Registry, Name, &wl_seat_interface, Version < SeatVersion ? Version : SeatVersion));
    wl_seat_add_listener(Wayland.Seat, &SeatListener, nullptr);
}

void ReleaseSeat() {
    DropPointer();
    DropKeyboard();
    if (Wayland.Keymap) Wayland.Lib.xkb_keymap_unref(Wayland.Keymap);
    if (Wayland.KeyContext) Wayland.Lib.xkb_context_unref(Wayland.KeyContext);
    Wayland.Keymap = nullptr;
    Wayland.KeyContext = nullptr;
    if (Wayland.Seat) {
        if (wl_seat_get_version(Wayland.Seat) >= WL_SEAT_RELEASE_SINCE_VERSION)
            wl_seat_release(Wayland.Seat);
        else
            wl_seat_destroy(Wayland.Seat);
    }
    Wayland.Seat = nullptr;
}

// Reads what has arrived without waiting for more, then handles every
// queued event in order of arrival; a frame is always allowed.
bool WaylandProcessEvents() {
    wl_display* D = Wayland.WaylandDisplay;
    while (Wayland.Lib.wl_display_prepare_read(D) != 0)
        if (Wayland.Lib.wl_display_dispatch_pending(D) < 0) LostWaylandDisplay();
    // Our requests go out now; a full socket takes the rest next pass.
    if (Wayland.Lib.wl_display_flush(D) < 0 && errno != EAGAIN) {
        Wayland.Lib.wl_display_cancel_read(D);
        LostWaylandDisplay();
    }
    pollfd Fd = {Wayland.Lib.wl_display_get_fd(D), POLLIN, 0};
    if (poll(&Fd, 1, 0) > 0) {
        if (Wayland.Lib.wl_display_read_events(D) < 0) LostWaylandDisplay();
    } else {
        Wayland.Lib.wl_display_cancel_read(D);
    }
    if (Wayland.Lib.wl_display_dispatch_pending(D) < 0) LostWaylandDisplay();
    return true;
}

void WaylandGetMousePos(TVec2I& P) { P = Wayland.MousePos; }

// Compositors move the cursor only at the end of a pointer lock, to the hint
// given during it: lock, hint, commit, and unlock once the lock is granted.
// A compositor without pointer constraints, or one that does not grant the
// lock (the pointer outside the window, say), leaves the pointer where it
// is, and the position with it. KWin 5.27 grants the lock and leaves its
// cursor whatever the order of the requests; the first motion shows it,
// and from then on the position is only ever the one the pointer reports.
void WaylandSetMousePos(TVec2I& P) {
    if (!Wayland.PointerConstraints || !Wayland.Pointer || !Wayland.AppSurface) return;
    if (Wayland.WarpIgnored) return;
    if (!Wayland.WarpLock && Wayland.MousePos.X == P.X && Wayland.MousePos.Y == P.Y) return;
    bool New = !Wayland.WarpLock;
    if (New && !Wayland.WarpUnconfirmed) Wayland.BeforeWarp = Wayland.MousePos;
    if (New) {
        Wayland.WarpLock =
            zwp_pointer_constraints_v1_lock_pointer(Wayland.PointerConstraints, Wayland.AppSurface, Wayland.Pointer,
                                                    nullptr, ZWP_POINTER_CONSTRAINTS_V1_LIFETIME_ONESHOT);
        zwp_locked_pointer_v1_add_listener(Wayland.WarpLock, &WarpLockListener, nullptr);
    }
    Wayland.WarpTarget = P;
    zwp_locked_pointer_v1_set_cursor_position_hint(Wayland.WarpLock, wl_fixed_from_int(P.X), wl_fixed_from_int(P.Y));
    wl_surface_commit(Wayland.AppSurface);
    // Asked after the commit, by which the compositor has settled the lock.
    if (New) wl_callback_add_listener(wl_display_sync(Wayland.WaylandDisplay), &WarpAnswerListener, Wayland.WarpLock);
}

}  // namespace kelvor_shell
