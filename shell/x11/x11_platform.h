// Internals of the X11/GLX back end, shared by its files and its tests; the
// contract it fulfils is backend.h.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <string>

#include "backend.h"

// GLX types, declared here rather than taken from the system GL headers,
// which would clash with our own binding's names.
typedef struct __GLXcontextRec* GLXContext;
typedef XID GLXDrawable;

struct TGLXEntries {
    XVisualInfo* (*glXChooseVisual)(Display* Dpy, int Screen, int* AttribList);
    GLXContext (*glXCreateContext)(Display* Dpy, XVisualInfo* Vis, GLXContext ShareList, Bool Direct);
    Bool (*glXMakeCurrent)(Display* Dpy, GLXDrawable Drawable, GLXContext Ctx);
    void (*glXDestroyContext)(Display* Dpy, GLXContext Ctx);
    void (*glXWaitGL)();
    void (*glXWaitX)();
    void (*glXSwapBuffers)(Display* Dpy, GLXDrawable Drawable);
    void* (*glXGetProcAddressARB)(const GLubyte* Name);
};

extern TGLXEntries GLX;

extern Display* AppDisplay;
extern XVisualInfo* AppVisual;
extern XSetWindowAttributes WindowAttributes;
extern Window AppWindow;
extern GLXContext AppContext;
extern Atom DeleteWindowAtom;
extern int VisualAttributes[13];

extern TVec2I MousePos;

// The key code of an X keysym, or NoKeyCode when the table has none.
const int NoKeyCode = -1;
int KeysymToKey(unsigned long Keysym);

// The clock's arithmetic: seconds and microseconds of the wall clock to a
// 32-bit millisecond stamp, the microseconds rounded half to even.
int32_t TimeStampOf(long long Seconds, long long Microseconds);

// The X error handler of the program: one line on standard error saying
// which error, request and resource, then status 1. XErrorReason forms the
// reason; it asks the server nothing, so it is safe inside a handler.
std::string XErrorReason(Display* Dpy, const XErrorEvent& Error);
int ProtocolError(Display* Dpy, XErrorEvent* Error);

// glXCreateContext on AppDisplay and AppVisual, where the server refusing
// the context is no X error of the program's: the result is null then.
GLXContext CreateContextUnlessRefused(Bool Direct);
