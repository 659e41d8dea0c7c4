// SPDX-License-Identifier: Zlib
// X protocol errors as one line on standard error, like every other failure.
// Xlibint.h is kept to this file: it is the only way to learn, without a
// request to the server, which extension owns a major opcode.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "backend.h"
#include "x11_platform.h"

// Last: it defines min and max as macros.
#include <X11/Xlibint.h>

namespace kelvor_shell {
namespace {

int IgnoreRefusal(Display*, XErrorEvent*) { return 0; }

std::string DatabaseText(Display* Dpy, const char* Name, const std::string& Message) {
    char Text[256];
    XGetErrorDatabaseText(Dpy, Name, Message.c_str(), "", Text, sizeof Text);
    return Text;
}

// The name of the extension that Xlib has set up on Dpy under MajorCode, or
// empty. The list lives in the client, so this asks the server nothing.
std::string ExtensionName(Display* Dpy, int MajorCode) {
    for (_XExtension* E = Dpy->ext_procs; E; E = E->next)
        if (E->codes.major_opcode == MajorCode && E->name) return E->name;
    return std::string();
}

std::string RequestName(Display* Dpy, int MajorCode, int MinorCode) {
    // Core requests have codes below 128; the rest belong to extensions and
    // are told apart by their minor code.
    if (MajorCode < 128) {
        std::string Name = DatabaseText(Dpy, "XRequest", std::to_string(MajorCode));
        return Name.empty() ? "with major code " + std::to_string(MajorCode) : Name;
    }
    const std::string Extension = ExtensionName(Dpy, MajorCode);
    const std::string Codes = std::to_string(MajorCode) + "." + std::to_string(MinorCode);
    if (Extension.empty()) return Codes + " of an unknown extension";
    std::string Name = DatabaseText(Dpy, "XRequest", Extension + "." + std::to_string(MinorCode));
    return Name.empty() ? Codes + " of " + Extension : Name;
}

}  // namespace

std::string XErrorReason(Display* Dpy, const XErrorEvent& Error) {
    char Text[256];
    XGetErrorText(Dpy, Error.error_code, Text, sizeof Text);
    std::string What = Text;
    // Xlib gives the bare code for an error it has no text for.
    if (What.empty() || What == std::to_string(Error.error_code)) What = "code " + std::to_string(Error.error_code);
    char Resource[32];
    std::snprintf(Resource, sizeof Resource, "0x%lx", Error.resourceid);
    return "X error " + What + " in request " + RequestName(Dpy, Error.request_code, Error.minor_code) +
           " on resource " + Resource;
}

int ProtocolError(Display* Dpy, XErrorEvent* Error) {
    WriteStderrLine(ErrorLine(XErrorReason(Dpy, *Error)));
    // As for a lost display: no exit handlers, which would talk to the
    // server again from inside Xlib.
    _exit(1);
}

GLXContext CreateContextUnlessRefused(Bool Direct) {
    // A server may refuse a context with a protocol error (most refuse
    // indirect ones today: BadValue in X_GLXCreateContext), and GLX then
    // returns no context. That is the answer the fallback to indirect and
    // the give-up after it need, so only here an error does not end the
    // program. Errors of earlier requests are collected first and stay fatal.
    XSync(X11.AppDisplay, False);
    XSetErrorHandler(IgnoreRefusal);
    GLXContext Context = GLX.glXCreateContext(X11.AppDisplay, X11.AppVisual, nullptr, Direct);
    XSync(X11.AppDisplay, False);
    XSetErrorHandler(ProtocolError);
    return Context;
}

}  // namespace kelvor_shell
