// SPDX-License-Identifier: Zlib
// The window side of the Linux back end: display, visual, window, GLX context.
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "backend.h"
#include "x11_platform.h"

namespace kelvor_shell {

TGLXEntries GLX;
TX11 X11;

int VisualAttributes[13] = {4, 8, 1, 9, 1, 10, 1, 11, 1, 5, 12, 24, 0};

const TEntryPoint WindowSystemEntryPoints[] = {GLX_ENTRY_POINTS(GL15_ENTRY_POINT, GLX)};
const size_t WindowSystemEntryPointCount = sizeof WindowSystemEntryPoints / sizeof WindowSystemEntryPoints[0];

namespace {

std::string DisplayName() {
    const char* Name = std::getenv("DISPLAY");
    return Name ? "DISPLAY=\"" + std::string(Name) + "\"" : std::string("DISPLAY is not set");
}

// Xlib's own handler prints several lines and leaves a core-dumping path
// open for some clients; one line and a plain exit is what a user reads.
int LostDisplay(Display*) {
    WriteStderrLine(ErrorLine("lost the connection to the X display"));
    _exit(1);
}

}  // namespace

bool X11CreateAppWindowSteps() {
    X11 = TX11();
    X11.AppDisplay = XOpenDisplay(nullptr);
    if (!X11.AppDisplay) return GiveUp("no X display could be opened (" + DisplayName() + ")");
    XSetIOErrorHandler(LostDisplay);
    XSetErrorHandler(ProtocolError);

    X11.AppVisual = GLX.glXChooseVisual(X11.AppDisplay, DefaultScreen(X11.AppDisplay), VisualAttributes);
    if (!X11.AppVisual)
        return GiveUp("the X display offers no double-buffered RGBA visual with alpha and a 24-bit depth buffer");

    Window Root = RootWindow(X11.AppDisplay, X11.AppVisual->screen);
    X11.WindowAttributes.colormap = XCreateColormap(X11.AppDisplay, Root, X11.AppVisual->visual, AllocNone);
    X11.WindowAttributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                                      PointerMotionMask | ExposureMask | FocusChangeMask;
    X11.AppWindow = XCreateWindow(X11.AppDisplay, Root, 0, 0, static_cast<unsigned>(ScreenWidth),
                                  static_cast<unsigned>(ScreenHeight), 0, X11.AppVisual->depth, InputOutput,
                                  X11.AppVisual->visual, CWBackPixmap | CWBackPixel | CWEventMask | CWColormap,
                                  &X11.WindowAttributes);
    if (X11.AppWindow == 0) {
        WriteStdout("Can't create window\n");
        return GiveUp("the X window could not be created");
    }

    // A fixed size, given before the window is mapped, when window managers
    // read it: tiling ones then float the window instead of stretching it.
    XSizeHints* Size = XAllocSizeHints();
    if (Size) {
        Size->flags = PMinSize | PMaxSize;
        Size->min_width = Size->max_width = ScreenWidth;
        Size->min_height = Size->max_height = ScreenHeight;
        XSetWMNormalHints(X11.AppDisplay, X11.AppWindow, Size);
        XFree(Size);
    }

    XMapWindow(X11.AppDisplay, X11.AppWindow);
    X11.DeleteWindowAtom = XInternAtom(X11.AppDisplay, "WM_DELETE_WINDOW", True);
    XSetWMProtocols(X11.AppDisplay, X11.AppWindow, &X11.DeleteWindowAtom, 1);

    char Caption[256];
    std::strncpy(Caption, WindowCaption, sizeof Caption - 1);
    Caption[sizeof Caption - 1] = 0;
    char* List[1] = {Caption};
    XTextProperty Title;
    if (XStringListToTextProperty(List, 1, &Title)) {
        XSetWMName(X11.AppDisplay, X11.AppWindow, &Title);
        XFree(Title.value);
    }

    GLX.glXWaitX();
    X11.AppContext = CreateContextUnlessRefused(True);
    if (!X11.AppContext) X11.AppContext = CreateContextUnlessRefused(False);
    if (!X11.AppContext) return GiveUp("no GLX rendering context could be created, direct or indirect");

    if (!GLX.glXMakeCurrent(X11.AppDisplay, X11.AppWindow, X11.AppContext))
        return GiveUp("the GLX rendering context could not be made current on the window");
    return true;
}

void X11DestroyAppWindow() {
    if (OnClose) OnClose();
    GLX.glXMakeCurrent(X11.AppDisplay, None, nullptr);
    GLX.glXDestroyContext(X11.AppDisplay, X11.AppContext);
    GLX.glXWaitGL();
    XDestroyWindow(X11.AppDisplay, X11.AppWindow);
    GLX.glXWaitX();
}

void X11GetDrawingSize(int32_t& Width, int32_t& Height) {
    Width = ScreenWidth;
    Height = ScreenHeight;
}

void X11SwapAppBuffers() { GLX.glXSwapBuffers(X11.AppDisplay, X11.AppWindow); }

static void* X11GLEntryPoint(void* GLLibrary, const char* Name) {
    void* P = LibrarySymbol(GLLibrary, Name);
    if (!P && GLX.glXGetProcAddressARB) P = GLX.glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(Name));
    return P;
}

// Last in the list, so tried whatever the environment names: its failure
// line says DISPLAY is not set when nothing else was found.
static bool X11Named() { return std::getenv("DISPLAY") != nullptr; }

const TWindowSystem X11WindowSystem = {
    X11Named, nullptr, X11CreateAppWindowSteps, X11DestroyAppWindow, X11SwapAppBuffers,
    X11ProcessEvents, X11GetMousePos,          X11SetMousePos,      X11GLEntryPoint,
    X11GetDrawingSize,
};

}  // namespace kelvor_shell
