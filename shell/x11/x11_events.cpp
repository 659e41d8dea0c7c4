// SPDX-License-Identifier: Zlib
// The event side of the Linux back end: X events into Keys, MousePos and
// Quit, and the pointer.
#include "x11_platform.h"

namespace kelvor_shell {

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
            X11.MousePos.X = E.xmotion.x;
            X11.MousePos.Y = E.xmotion.y;
            break;
        case ClientMessage:
            if (static_cast<Atom>(E.xclient.data.l[0]) == X11.DeleteWindowAtom) Quit = true;
            break;
        default:
            break;
    }
}

bool X11ProcessEvents() {
    while (XPending(X11.AppDisplay) > 0) {
        XEvent E;
        XNextEvent(X11.AppDisplay, &E);
        HandleEvent(E);
    }
    return true;
}

void X11GetMousePos(TVec2I& P) { P = X11.MousePos; }

// Not flushed: the next ProcessEvents' XPending sends it.
void X11SetMousePos(TVec2I& P) { XWarpPointer(X11.AppDisplay, None, X11.AppWindow, 0, 0, 0, 0, P.X, P.Y); }

}  // namespace kelvor_shell
