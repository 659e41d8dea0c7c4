// SPDX-License-Identifier: Zlib
// A compositor of our own, in a thread of the test, on one end of a socket
// pair: it offers the globals the window system binds, records every
// request it gets, and sends what sway never does (a second keymap, a
// client-side frame). No window-system type here, so a test that includes
// the client's headers can use it.
#pragma once

#include <string>
#include <vector>

struct TFakeScript {
    // Sent on the keyboard as soon as it is made, in this order, then one
    // press of KeyCode (an evdev code).
    std::vector<std::string> Keymaps;
    unsigned KeyCode = 0;
    // The mode of the decoration's configure, sent before the first
    // configure of the window: 1 client-side, 2 server-side.
    unsigned DecorationMode = 1;
    unsigned PingSerial = 0;       // a ping when xdg_wm_base is bound, 0 for none
    unsigned ConfigureSerial = 0;  // the serial of the window's first configure
};

// Starts the compositor; the client's end of the socket pair in ClientFd.
bool StartFakeCompositor(const TFakeScript& Script, int& ClientFd, std::string& Error);
// Ends it and gives what it was asked, one line a request:
// "interface.request(arguments)", strings quoted, objects as their
// interface's name, new objects as "new interface".
std::vector<std::string> StopFakeCompositor();
