// SPDX-License-Identifier: Zlib
// The window side of the Linux back end: display, visual, window, GLX context.
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "backend.h"
#include "x11_platform.h"

TGLXEntries GLX;

Display* AppDisplay = nullptr;
XVisualInfo* AppVisual = nullptr;
XSetWindowAttributes WindowAttributes;
Window AppWindow = 0;
GLXContext AppContext = nullptr;
Atom DeleteWindowAtom = None;

// GLX_RGBA, GLX_RED_SIZE 1, GLX_GREEN_SIZE 1, GLX_BLUE_SIZE 1,
// GLX_ALPHA_SIZE 1, GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE 24, None.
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
    AppDisplay = XOpenDisplay(nullptr);
    if (!AppDisplay) return GiveUp("no X display could be opened (" + DisplayName() + ")");
    XSetIOErrorHandler(LostDisplay);
    XSetErrorHandler(ProtocolError);

    AppVisual = GLX.glXChooseVisual(AppDisplay, DefaultScreen(AppDisplay), VisualAttributes);
    if (!AppVisual)
        return GiveUp("the X display offers no double-buffered RGBA visual with alpha and a 24-bit depth buffer");

    Window Root = RootWindow(AppDisplay, AppVisual->screen);
    WindowAttributes.colormap = XCreateColormap(AppDisplay, Root, AppVisual->visual, AllocNone);
    WindowAttributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                                  PointerMotionMask | ExposureMask | FocusChangeMask;
    AppWindow = XCreateWindow(AppDisplay, Root, 0, 0, static_cast<unsigned>(ScreenWidth),
                              static_cast<unsigned>(ScreenHeight), 0, AppVisual->depth, InputOutput,
                              AppVisual->visual, CWBackPixmap | CWBackPixel | CWEventMask | CWColormap,
                              &WindowAttributes);
    if (AppWindow == 0) {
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
        XSetWMNormalHints(AppDisplay, AppWindow, Size);
        XFree(Size);
    }

    XMapWindow(AppDisplay, AppWindow);
    DeleteWindowAtom = XInternAtom(AppDisplay, "WM_DELETE_WINDOW", True);
    XSetWMProtocols(AppDisplay, AppWindow, &DeleteWindowAtom, 1);

    char Caption[256];
    std::strncpy(Caption, WindowCaption, sizeof Caption - 1);
    Caption[sizeof Caption - 1] = 0;
    char* List[1] = {Caption};
    XTextProperty Title;
    if (XStringListToTextProperty(List, 1, &Title)) {
        XSetWMName(AppDisplay, AppWindow, &Title);
        XFree(Title.value);
    }

    GLX.glXWaitX();
    AppContext = CreateContextUnlessRefused(True);
    if (!AppContext) AppContext = CreateContextUnlessRefused(False);
    if (!AppContext) return GiveUp("no GLX rendering context could be created, direct or indirect");

    if (!GLX.glXMakeCurrent(AppDisplay, AppWindow, AppContext))
        return GiveUp("the GLX rendering context could not be made current on the window");
    return true;
}

void X11DestroyAppWindow() {
    if (OnClose) OnClose();
    GLX.glXMakeCurrent(AppDisplay, None, nullptr);
    GLX.glXDestroyContext(AppDisplay, AppContext);
    GLX.glXWaitGL();
    XDestroyWindow(AppDisplay, AppWindow);
    GLX.glXWaitX();
}

void X11GetDrawingSize(int32_t& Width, int32_t& Height) {
    Width = ScreenWidth;
    Height = ScreenHeight;
}

void X11SwapAppBuffers() { GLX.glXSwapBuffers(AppDisplay, AppWindow); }

static void* X11GLEntryPoint(void* GLLibrary, const char* Name) {
    void* P = LibrarySymbol(GLLibrary, Name);
    if (!P && GLX.glXGetProcAddressARB) P = GLX.glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(Name));
    return P;
}

// Last in the list, so tried whatever the environment names: its failure
// line says DISPLAY is not set when nothing else was found.
static bool X11Named() { return std::getenv("DISPLAY") != nullptr; }

const TWindowSystem X11WindowSystem = {
    X11Named,          X11CreateAppWindowSteps, X11DestroyAppWindow, X11SwapAppBuffers,
    X11ProcessEvents, X11GetMousePos,          X11SetMousePos,      X11GLEntryPoint,
    X11GetDrawingSize,
};
