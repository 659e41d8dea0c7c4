// SPDX-License-Identifier: Zlib
// The event side of the Linux back end: X events into Keys, MousePos and
// Quit, and the pointer.
#include "x11_platform.h"

TVec2I MousePos = {0, 0};

static void HandleEvent(XEvent& E) {
    switch (E.type) {
        case KeyPress:
        case KeyRelease: {
            // Index 0: the unmodified symbol, so Shift or Caps Lock never
            // change which slot a key writes.
            int K = KeysymToKey(XLookupKeysym(&E.xkey, 0));
            if (K != NoKeyCode) Keys[K] = E.type == KeyPress;
            break;
        }
        case ButtonPress: {
            unsigned int B = E.xbutton.button;
            Keys[KeyLButton] = B == 1;
            Keys[KeyRButton] = B == 3;
            Keys[KeyMButton] = B == 2;
            break;
        }
        case ButtonRelease:
            Keys[KeyLButton] = Keys[KeyRButton] = Keys[KeyMButton] = false;
            break;
        case MotionNotify:
            MousePos.X = E.xmotion.x;
            MousePos.Y = E.xmotion.y;
            break;
        case ClientMessage:
            if (static_cast<Atom>(E.xclient.data.l[0]) == DeleteWindowAtom) Quit = true;
            break;
        default:
            break;
    }
}

bool X11ProcessEvents() {
    while (XPending(AppDisplay) > 0) {
        XEvent E;
        XNextEvent(AppDisplay, &E);
        HandleEvent(E);
    }
    return true;
}

void X11GetMousePos(TVec2I& P) { P = MousePos; }

// Not flushed: the next ProcessEvents' XPending sends it.
void X11SetMousePos(TVec2I& P) { XWarpPointer(AppDisplay, None, AppWindow, 0, 0, 0, 0, P.X, P.Y); }
