// SPDX-License-Identifier: Zlib
// The X11/GLX back end in this process against a private Xvfb: the window,
// the default GL state, and real XTest input reaching Keys and MousePos.
// Each test has a window of its own, made as RunApp makes it, with the
// pointer over it.
#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "backend.h"
#include "x11_platform.h"
#include "xharness.h"

using namespace kelvor_shell;

namespace {

TXServer Server;
bool Ready = false;
std::string SetupError;

class X11Window : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (!StartXServer(Server, SetupError)) return;
        setenv("DISPLAY", Server.Name.c_str(), 1);
        // Run from a Wayland desktop, the program would take its compositor.
        for (const char* Name : {"WAYLAND_DISPLAY", "WAYLAND_SOCKET", "XDG_RUNTIME_DIR"}) unsetenv(Name);
        if (!LoadOpenGL15(GLLibraryName, GLULibraryName)) {
            SetupError = OpenGL15Error();
            return;
        }
        std::string Reason;
        if (!BindWindowSystem(Reason)) {
            SetupError = Reason;
            return;
        }
        Ready = true;
    }
    static void TearDownTestSuite() { StopXServer(Server); }

    void SetUp() override {
        ASSERT_TRUE(Ready) << SetupError;
        OnClose = nullptr;
        CreateAppWindow();
        ASSERT_EQ(AppWindowFailure(), "");
        InitGL();
        // Keys go to the window under the pointer.
        MovePointer(Server.Dpy, 320, 240);
        Settle();
        std::memset(Keys, 0, sizeof Keys);
        Quit = false;
    }
    void TearDown() override {
        if (!X11.AppDisplay) return;
        if (!Destroyed) DestroyAppWindow();
        // The connection stays open, as the program's does: closing it
        // unloads the GL driver, leaving what it allocated to look leaked.
        XFree(X11.AppVisual);
        X11.AppVisual = nullptr;
    }

    bool Destroyed = false;  // the test destroyed the window itself

    // Handles events until Pred holds (or ten seconds pass, against a hang).
    template <typename TPred>
    static bool EventsUntil(TPred Pred) {
        int64_t End = NowMs() + 10000;
        while (NowMs() < End) {
            ProcessEvents();
            if (Pred()) return true;
            SleepMs(2);
        }
        return false;
    }
    static void Settle() {
        XSync(Server.Dpy, False);
        XSync(X11.AppDisplay, False);
        ProcessEvents();
    }
};

TEST_F(X11Window, IsA640By480WindowAtTheOriginWithTitleAndCloseProtocol) {
    Window Root, Child;
    int X, Y;
    unsigned int W, H, Border, Depth;
    ASSERT_TRUE(XGetGeometry(Server.Dpy, X11.AppWindow, &Root, &X, &Y, &W, &H, &Border, &Depth));
    EXPECT_EQ(X, 0);
    EXPECT_EQ(Y, 0);
    EXPECT_EQ(W, 640u);
    EXPECT_EQ(H, 480u);
    EXPECT_EQ(Border, 0u);
    XTranslateCoordinates(Server.Dpy, X11.AppWindow, Root, 0, 0, &X, &Y, &Child);
    EXPECT_EQ(X, 0);
    EXPECT_EQ(Y, 0);

    char* Name = nullptr;
    ASSERT_TRUE(XFetchName(Server.Dpy, X11.AppWindow, &Name));
    EXPECT_STREQ(Name, WindowCaption);
    XFree(Name);

    Atom* Protocols = nullptr;
    int Count = 0;
    ASSERT_TRUE(XGetWMProtocols(Server.Dpy, X11.AppWindow, &Protocols, &Count));
    ASSERT_EQ(Count, 1);
    EXPECT_EQ(Protocols[0], XInternAtom(Server.Dpy, "WM_DELETE_WINDOW", True));
    EXPECT_NE(Protocols[0], static_cast<Atom>(None));
    XFree(Protocols);

    XWindowAttributes A;
    ASSERT_TRUE(XGetWindowAttributes(Server.Dpy, X11.AppWindow, &A));
    EXPECT_EQ(A.map_state, IsViewable);
    // Only the program selects input on its window.
    EXPECT_EQ(A.all_event_masks, 0x20804F);
    EXPECT_EQ(A.depth, X11.AppVisual->depth);
}

// What the visual offers, asked of GLX itself: the window's own depth alone
// would agree with any visual.
TEST_F(X11Window, TheVisualIsDoubleBufferedRGBAWithAlphaAndA24BitDepthBuffer) {
    using TGetConfig = int (*)(Display*, XVisualInfo*, int, int*);
    void* Library = dlopen(GLLibraryName, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(Library, nullptr);
    const auto GetConfig = reinterpret_cast<TGetConfig>(dlsym(Library, "glXGetConfig"));
    ASSERT_NE(GetConfig, nullptr);
    // The GLX attribute numbers: GLX_RGBA 4, GLX_DOUBLEBUFFER 5,
    // GLX_ALPHA_SIZE 11, GLX_DEPTH_SIZE 12.
    int Rgba = 0, Double = 0, Alpha = 0, Depth = 0;
    ASSERT_EQ(GetConfig(X11.AppDisplay, X11.AppVisual, 4, &Rgba), 0);
    ASSERT_EQ(GetConfig(X11.AppDisplay, X11.AppVisual, 5, &Double), 0);
    ASSERT_EQ(GetConfig(X11.AppDisplay, X11.AppVisual, 11, &Alpha), 0);
    ASSERT_EQ(GetConfig(X11.AppDisplay, X11.AppVisual, 12, &Depth), 0);
    EXPECT_EQ(Rgba, 1);
    EXPECT_EQ(Double, 1);
    EXPECT_GE(Alpha, 1);
    EXPECT_GE(Depth, 24);
    dlclose(Library);
}

TEST_F(X11Window, InitGLLeavesDepthTestAndTexturingOnCullingOffAndTheViewportSet) {
    EXPECT_TRUE(GL.glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(GL.glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(GL.glIsEnabled(GL_CULL_FACE));
    GLint Func = 0, Viewport[4] = {};
    GL.glGetIntegerv(GL_DEPTH_FUNC, &Func);
    GL.glGetIntegerv(GL_VIEWPORT, Viewport);
    EXPECT_EQ(Func, static_cast<GLint>(GL_LESS));
    EXPECT_EQ(Viewport[0], 0);
    EXPECT_EQ(Viewport[1], 0);
    EXPECT_EQ(Viewport[2], 640);
    EXPECT_EQ(Viewport[3], 480);
    GLint Mode = 0;
    GL.glGetIntegerv(GL_MATRIX_MODE, &Mode);
    EXPECT_EQ(Mode, static_cast<GLint>(GL_MODELVIEW));
}

TEST_F(X11Window, SetProjectionMatricesReadBack) {
    GLdouble P[16], M[16];
    GL.glMatrixMode(GL_MODELVIEW);
    GL.glTranslatef(5, 6, 7);
    SetProjection(640, 480, true);
    GL.glGetDoublev(GL_PROJECTION_MATRIX, P);
    GL.glGetDoublev(GL_MODELVIEW_MATRIX, M);
    // Pixel (0, 0) to clip (-1, 1), pixel (640, 480) to clip (1, -1).
    EXPECT_FLOAT_EQ(P[0], 2.0f / 640);
    EXPECT_FLOAT_EQ(P[5], -2.0f / 480);
    EXPECT_FLOAT_EQ(P[12], -1.0f);
    EXPECT_FLOAT_EQ(P[13], 1.0f);
    EXPECT_NEAR(P[10], -2.0 / 101, 1e-7);
    for (int I = 0; I < 16; ++I) EXPECT_EQ(M[I], (I % 5 == 0) ? 1.0 : 0.0) << I;

    GL.glTranslatef(5, 6, 7);
    SetProjection(640, 480, false);
    GL.glGetDoublev(GL_PROJECTION_MATRIX, P);
    GL.glGetDoublev(GL_MODELVIEW_MATRIX, M);
    // gluPerspective: P[5] = cot(fov / 2), P[0] = P[5] / aspect.
    EXPECT_NEAR(P[5] / P[0], 640.0 / 480.0, 1e-6);
    EXPECT_NEAR(P[5], 1.0 / std::tan(36.0 * 3.14159265358979323846 / 180.0), 1e-6);
    for (int I = 0; I < 16; ++I) EXPECT_EQ(M[I], (I % 5 == 0) ? 1.0 : 0.0) << I;
}

TEST_F(X11Window, KeyPressesAndReleasesReachKeys) {
    const struct {
        unsigned long Keysym;
        int Code;
    } Cases[] = {{XK_w, KeyW}, {XK_a, KeyA}, {XK_Shift_L, KeyLShift},
                 {XK_Escape, KeyEscape}, {XK_d, KeyD}, {XK_s, KeyS}};
    for (const auto& C : Cases) {
        PressKey(Server.Dpy, C.Keysym, true);
        EXPECT_TRUE(EventsUntil([&] { return Keys[C.Code]; })) << C.Code;
        PressKey(Server.Dpy, C.Keysym, false);
        EXPECT_TRUE(EventsUntil([&] { return !Keys[C.Code]; })) << C.Code;
    }
}

TEST_F(X11Window, OnePassHandlesEveryEventWaitingForIt) {
    MovePointer(Server.Dpy, 320, 240);
    Settle();
    const unsigned long Held[] = {XK_w, XK_a, XK_d};
    for (unsigned long K : Held) PressKey(Server.Dpy, K, true);
    XSync(Server.Dpy, False);
    // All three queued before the pass that must see them.
    const int64_t End = NowMs() + 10000;
    while (XEventsQueued(X11.AppDisplay, QueuedAfterFlush) < 3 && NowMs() < End) SleepMs(2);
    ASSERT_GE(XEventsQueued(X11.AppDisplay, QueuedAlready), 3);
    ProcessEvents();
    EXPECT_TRUE(Keys[KeyW] && Keys[KeyA] && Keys[KeyD]);
    for (unsigned long K : Held) PressKey(Server.Dpy, K, false);
    EXPECT_TRUE(EventsUntil([] { return !Keys[KeyW] && !Keys[KeyA] && !Keys[KeyD]; }));
}

TEST_F(X11Window, ShiftWithALetterSetsBothSlotsAndTheLetterStaysUnshifted) {
    PressKey(Server.Dpy, XK_Shift_L, true);
    PressKey(Server.Dpy, XK_a, true);
    EXPECT_TRUE(EventsUntil([] { return Keys[KeyLShift] && Keys[KeyA]; }));
    PressKey(Server.Dpy, XK_a, false);
    PressKey(Server.Dpy, XK_Shift_L, false);
    EXPECT_TRUE(EventsUntil([] { return !Keys[KeyLShift] && !Keys[KeyA]; }));
    for (int I = 0; I < 256; ++I) EXPECT_FALSE(Keys[I]) << I;
}

TEST_F(X11Window, KeysWithoutACodeTouchNoSlot) {
    PressKey(Server.Dpy, XK_Caps_Lock, true);
    PressKey(Server.Dpy, XK_Caps_Lock, false);
    PressKey(Server.Dpy, XK_comma, true);
    PressKey(Server.Dpy, XK_comma, false);
    // A key with a code afterwards shows that the others were handled.
    PressKey(Server.Dpy, XK_space, true);
    EXPECT_TRUE(EventsUntil([] { return Keys[KeySpace]; }));
    PressKey(Server.Dpy, XK_space, false);
    EXPECT_TRUE(EventsUntil([] { return !Keys[KeySpace]; }));
    for (int I = 0; I < 256; ++I) EXPECT_FALSE(Keys[I]) << I;
}

TEST_F(X11Window, ButtonRules) {
    MovePointer(Server.Dpy, 300, 200);
    PressButton(Server.Dpy, 1, true);
    EXPECT_TRUE(EventsUntil([] { return Keys[KeyLButton]; }));
    // Right while left is held: only the last pressed one counts.
    PressButton(Server.Dpy, 3, true);
    EXPECT_TRUE(EventsUntil([] { return Keys[KeyRButton]; }));
    EXPECT_FALSE(Keys[KeyLButton]);
    EXPECT_FALSE(Keys[KeyMButton]);
    PressButton(Server.Dpy, 1, false);
    EXPECT_TRUE(EventsUntil([] { return !Keys[KeyRButton]; }));
    EXPECT_FALSE(Keys[KeyLButton]);
    PressButton(Server.Dpy, 3, false);
    PressButton(Server.Dpy, 2, true);
    EXPECT_TRUE(EventsUntil([] { return Keys[KeyMButton]; }));
    // A wheel step is a press of button 4: all three slots false.
    PressButton(Server.Dpy, 4, true);
    PressButton(Server.Dpy, 4, false);
    EXPECT_TRUE(EventsUntil([] { return !Keys[KeyMButton]; }));
    EXPECT_FALSE(Keys[KeyLButton] || Keys[KeyRButton]);
    PressButton(Server.Dpy, 2, false);
    Settle();
}

TEST_F(X11Window, MotionReachesMousePosWithoutClamping) {
    MovePointer(Server.Dpy, 123, 45);
    TVec2I P = {-1, -1};
    EXPECT_TRUE(EventsUntil([&] {
        GetMousePos(P);
        return P.X == 123 && P.Y == 45;
    }));
    // While a button is held the window keeps getting motion from outside.
    PressButton(Server.Dpy, 1, true);
    MovePointer(Server.Dpy, 700, 600);
    EXPECT_TRUE(EventsUntil([&] {
        GetMousePos(P);
        return P.X == 700 && P.Y == 600;
    }));
    PressButton(Server.Dpy, 1, false);
    Settle();
}

TEST_F(X11Window, SetMousePosShowsAfterTheNextProcessEvents) {
    MovePointer(Server.Dpy, 10, 10);
    TVec2I P;
    ASSERT_TRUE(EventsUntil([&] {
        GetMousePos(P);
        return P.X == 10 && P.Y == 10;
    }));
    TVec2I Target = {200, 150};
    SetMousePos(Target);
    GetMousePos(P);
    EXPECT_EQ(P.X, 10);
    EXPECT_EQ(P.Y, 10);
    EXPECT_TRUE(EventsUntil([&] {
        GetMousePos(P);
        return P.X == 200 && P.Y == 150;
    }));
    int X, Y;
    PointerPosition(Server.Dpy, X, Y);
    EXPECT_EQ(X, 200);
    EXPECT_EQ(Y, 150);
}

// Moved away from the screen's origin, as a window manager places windows,
// the window's positions and the screen's differ: the pointer is read and
// put in the window's.
TEST_F(X11Window, PointerPositionsAreTheWindowsWhereverItLies) {
    XMoveWindow(Server.Dpy, X11.AppWindow, 150, 90);
    XSync(Server.Dpy, False);
    Window Child;
    int X = 0, Y = 0;
    XTranslateCoordinates(Server.Dpy, X11.AppWindow, DefaultRootWindow(Server.Dpy), 0, 0, &X, &Y, &Child);
    ASSERT_EQ(X, 150);
    ASSERT_EQ(Y, 90);

    MovePointer(Server.Dpy, 150 + 123, 90 + 45);
    TVec2I P = {-1, -1};
    EXPECT_TRUE(EventsUntil([&] {
        GetMousePos(P);
        return P.X == 123 && P.Y == 45;
    })) << "read (" << P.X << ", " << P.Y << ")";

    TVec2I Target = {200, 150};
    SetMousePos(Target);
    EXPECT_TRUE(EventsUntil([&] {
        GetMousePos(P);
        return P.X == 200 && P.Y == 150;
    })) << "read (" << P.X << ", " << P.Y << ")";
    PointerPosition(Server.Dpy, X, Y);
    EXPECT_EQ(X, 150 + 200);
    EXPECT_EQ(Y, 90 + 150);

    // Left of and above the window, with a button held so that the window
    // still hears the motion, the position is negative: as the event gives it.
    PressButton(Server.Dpy, 1, true);
    MovePointer(Server.Dpy, 100, 40);
    EXPECT_TRUE(EventsUntil([&] {
        GetMousePos(P);
        return P.X == -50 && P.Y == -50;
    })) << "read (" << P.X << ", " << P.Y << ")";
    PressButton(Server.Dpy, 1, false);
    Settle();
}

TEST_F(X11Window, ADeleteWindowClientMessageSetsQuitWhateverItsType) {
    Atom Delete = XInternAtom(Server.Dpy, "WM_DELETE_WINDOW", True);
    const Atom Types[] = {XInternAtom(Server.Dpy, "WM_PROTOCOLS", False), XA_STRING};
    for (Atom Type : Types) {
        Quit = false;
        XEvent E;
        std::memset(&E, 0, sizeof E);
        E.xclient.type = ClientMessage;
        E.xclient.window = X11.AppWindow;
        E.xclient.message_type = Type;
        E.xclient.format = 32;
        E.xclient.data.l[0] = static_cast<long>(Delete);
        XSendEvent(Server.Dpy, X11.AppWindow, False, NoEventMask, &E);
        XSync(Server.Dpy, False);
        EXPECT_TRUE(EventsUntil([] { return Quit; }));
    }
    // Another first item is not a close request.
    Quit = false;
    XEvent E;
    std::memset(&E, 0, sizeof E);
    E.xclient.type = ClientMessage;
    E.xclient.window = X11.AppWindow;
    E.xclient.format = 32;
    E.xclient.data.l[0] = static_cast<long>(Delete) + 1;
    XSendEvent(Server.Dpy, X11.AppWindow, False, NoEventMask, &E);
    XSync(Server.Dpy, False);
    Settle();
    EXPECT_FALSE(Quit);
}

TEST_F(X11Window, XErrorsAreNamedByErrorRequestAndResource) {
    int Glx, GlxEvent, GlxError;
    ASSERT_TRUE(XQueryExtension(X11.AppDisplay, "GLX", &Glx, &GlxEvent, &GlxError));
    const std::string G = std::to_string(Glx);
    const struct {
        int Error, Major, Minor;
        unsigned long Resource;
        std::string Reason;
    } Cases[] = {
        {BadMatch, 1, 0, 0x3ff,
         "X error BadMatch (invalid parameter attributes) in request X_CreateWindow on resource 0x3ff"},
        // An extension's request is named by its minor code.
        {BadValue, Glx, 3, 0,
         "X error BadValue (integer parameter out of range for operation) in request X_GLXCreateContext on resource "
         "0x0"},
        {GlxError, Glx, 5, 0x400002, "X error GLXBadContext in request X_GLXMakeCurrent on resource 0x400002"},
        {BadWindow, Glx, 250, 0x10,
         "X error BadWindow (invalid Window parameter) in request " + G + ".250 of GLX on resource 0x10"},
        {BadAccess, 255, 7, 0x10,
         "X error BadAccess (attempt to access private resource denied) in request 255.7 of an unknown extension on "
         "resource 0x10"},
        {255, 8, 0, 0xabc, "X error code 255 in request X_MapWindow on resource 0xabc"},
    };
    for (const auto& C : Cases) {
        XErrorEvent E;
        std::memset(&E, 0, sizeof E);
        E.type = 0;
        E.display = X11.AppDisplay;
        E.error_code = static_cast<unsigned char>(C.Error);
        E.request_code = static_cast<unsigned char>(C.Major);
        E.minor_code = static_cast<unsigned char>(C.Minor);
        E.resourceid = C.Resource;
        EXPECT_EQ(XErrorReason(X11.AppDisplay, E), C.Reason);
    }
}

// Xvfb refuses indirect contexts, as most servers do now. Only the
// context's own errors are let pass: one of an earlier request still
// reaches the handler in force.
TEST_F(X11Window, ARefusedContextIsNoContextAndOnlyItsErrorsPass) {
    static int EarlierRequest;
    EarlierRequest = 0;
    XSetErrorHandler([](Display*, XErrorEvent* E) {
        EarlierRequest = E->request_code;
        return 0;
    });
    XMapWindow(X11.AppDisplay, None);  // BadWindow, not yet seen
    GLXContext Direct = CreateContextUnlessRefused(True);
    EXPECT_EQ(EarlierRequest, 8);  // X_MapWindow
    EXPECT_NE(Direct, nullptr);
    if (Direct) GLX.glXDestroyContext(X11.AppDisplay, Direct);
    EXPECT_EQ(CreateContextUnlessRefused(False), nullptr);
    EXPECT_EQ(XSetErrorHandler(ProtocolError), ProtocolError);
}

TEST_F(X11Window, DestroyCallsOnCloseWithTheContextCurrentThenRemovesTheWindow) {
    static bool SawContext;
    static int Calls;
    SawContext = false;
    Calls = 0;
    OnClose = [] {
        ++Calls;
        SawContext = GL.glGetString(GL_VERSION) != nullptr;
    };
    Window W = X11.AppWindow;
    DestroyAppWindow();
    Destroyed = true;
    OnClose = nullptr;
    EXPECT_EQ(Calls, 1);
    EXPECT_TRUE(SawContext);
    XSync(X11.AppDisplay, False);
    XSync(Server.Dpy, False);
    Window Root, Parent, *Children = nullptr;
    unsigned int N = 0;
    XQueryTree(Server.Dpy, DefaultRootWindow(Server.Dpy), &Root, &Parent, &Children, &N);
    for (unsigned int I = 0; I < N; ++I) EXPECT_NE(Children[I], W);
    if (Children) XFree(Children);
}

}  // namespace
