// SPDX-License-Identifier: Zlib
// Internals of the X11/GLX back end, shared by its files and its tests; the
// contract it fulfils is backend.h.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <string>

#include "backend.h"
#include "linux_platform.h"

namespace kelvor_shell {

// GLX types, declared here rather than taken from the system GL headers,
// which would clash with our own binding's names.
typedef struct __GLXcontextRec* GLXContext;
typedef XID GLXDrawable;

// The GLX functions, resolved from the opened GL library by name; rows as in
// the GL lists of opengl15.h, without the kinds (the recorder is GL's alone).
#define GLX_ENTRY_POINTS(X, T)                                                                              \
    X(T, XVisualInfo*, glXChooseVisual, (Display* Dpy, int Screen, int* AttribList))                        \
    X(T, GLXContext, glXCreateContext, (Display* Dpy, XVisualInfo* Vis, GLXContext ShareList, Bool Direct)) \
    X(T, Bool, glXMakeCurrent, (Display* Dpy, GLXDrawable Drawable, GLXContext Ctx))                        \
    X(T, void, glXDestroyContext, (Display* Dpy, GLXContext Ctx))                                           \
    X(T, void, glXWaitGL, ())                                                                               \
    X(T, void, glXWaitX, ())                                                                                \
    X(T, void, glXSwapBuffers, (Display* Dpy, GLXDrawable Drawable))                                        \
    X(T, void*, glXGetProcAddressARB, (const GLubyte* Name))

struct TGLXEntries {
    GLX_ENTRY_POINTS(GL15_POINTER, GLX)
};

// Bound from libGL.so.1 before any window system starts, whichever runs,
// so it outlives a start of X11 and is kept apart from its state.
extern TGLXEntries GLX;

// The state of the X11 window system, zero until it starts; each start
// begins from a zero record.
struct TX11 {
    // The connection; never closed, it lasts until the process ends.
    Display* AppDisplay;
    // What glXChooseVisual returned; never released.
    XVisualInfo* AppVisual;
    // Given to XCreateWindow: its colormap and event mask set, the
    // background fields zero.
    XSetWindowAttributes WindowAttributes;
    Window AppWindow;
    GLXContext AppContext;
    // WM_DELETE_WINDOW, looked up and not created: None where the server
    // does not know it.
    Atom DeleteWindowAtom;
    // The position of the last pointer motion handled.
    TVec2I MousePos;
};

extern TX11 X11;

// GLX_RGBA, GLX_RED_SIZE 1, GLX_GREEN_SIZE 1, GLX_BLUE_SIZE 1,
// GLX_ALPHA_SIZE 1, GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE 24, None.
extern int VisualAttributes[13];

// The window half of backend.h for X11, gathered in X11WindowSystem.
bool X11CreateAppWindowSteps();
void X11DestroyAppWindow();
void X11SwapAppBuffers();
void X11GetDrawingSize(int32_t& Width, int32_t& Height);
bool X11ProcessEvents();
void X11GetMousePos(TVec2I& P);
void X11SetMousePos(TVec2I& P);

// The X error handler of the program: one line on standard error saying
// which error, request and resource, then status 1. XErrorReason forms the
// reason; it asks the server nothing, so it is safe inside a handler.
std::string XErrorReason(Display* Dpy, const XErrorEvent& Error);
int ProtocolError(Display* Dpy, XErrorEvent* Error);

// glXCreateContext on AppDisplay and AppVisual, where the server refusing
// the context is no X error of the program's: the result is null then.
GLXContext CreateContextUnlessRefused(Bool Direct);

}  // namespace kelvor_shell
