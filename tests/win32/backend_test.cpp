// SPDX-License-Identifier: Zlib
// The Win32/WGL back end for real, under Wine: one window for the whole
// program, made as RunApp makes it and destroyed at the end.
#include <gtest/gtest.h>

#include <io.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "backend.h"
#include "win32_platform.h"

using namespace kelvor_shell;

namespace {

TEST(TimeStampOf, ExactTruncatedQuotientWrappedTo32Bits) {
    const struct {
        int64_t Counter, Frequency;
        int32_t Expected;
    } Cases[] = {
        {0, 1000, 0},
        // Truncated, not rounded, when the frequency does not divide 1000.
        {1, 3, 333},
        {2, 3, 666},
        {3579544, 3579545, 999},
        {3579545, 3579545, 1000},
        // Dividing first in floating point gives 64599 here.
        {231238607, 3579545, 64600},
        // The product 2^53 * 1000 + 1000 is past a double's digits.
        {(int64_t(1) << 53) + 1, 1000, 1},
        {123456789012345, 10000000, -539222987},
        // The low 32 bits of the quotient, read as signed.
        {4294967295, 1000, -1},
        {4294967296, 1000, 0},
        {4294967301, 1000, 5},
        {2147483648000, 1000000, INT32_MIN},
        {2147483647000, 1000000, INT32_MAX},
        // Counter * 1000 would overflow 64 bits; the quotient does not.
        {int64_t(1) << 62, 10000000, 783402034},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(TimeStampOf(C.Counter, C.Frequency), C.Expected) << C.Counter << " / " << C.Frequency;
}

TEST(ProcessSide, ClockPathsConsoleNames) {
    LARGE_INTEGER Before, After, F;
    QueryPerformanceFrequency(&F);
    QueryPerformanceCounter(&Before);
    int32_t T = GetTimeMs();
    QueryPerformanceCounter(&After);
    EXPECT_GE(static_cast<int32_t>(static_cast<uint32_t>(T) - static_cast<uint32_t>(TimeStampOf(Before.QuadPart, F.QuadPart))), 0);
    EXPECT_GE(static_cast<int32_t>(static_cast<uint32_t>(TimeStampOf(After.QuadPart, F.QuadPart)) - static_cast<uint32_t>(T)), 0);

    std::string Exe = ExecutablePath();
    ASSERT_GT(Exe.size(), 3u);
    EXPECT_EQ(Exe.substr(1, 2), ":\\") << Exe;
    EXPECT_EQ(ExtractName(Exe), "win32_backend_test.exe");
    EXPECT_EQ(ExtractDir(Exe), Exe.substr(0, Exe.size() - std::strlen("win32_backend_test.exe")));

    EXPECT_EQ(PathSeparator, '\\');
    EXPECT_STREQ(GLLibraryName, "OpenGL32.dll");
    EXPECT_STREQ(GLULibraryName, "GLU32.dll");
    EXPECT_FALSE(ReportLoadedTextures());
    EXPECT_EQ(OpenLibrary("no-such-library-kelvor.dll"), nullptr);
    EXPECT_FALSE(LibraryError().empty());
}

// A text with a place for a name ("%1 is not a valid Win32 application")
// reads as a sentence: the subject in its place, or the place gone.
TEST(ProcessSide, SystemTextsLeaveNoPlaceUnfilled) {
    const std::string Named = SystemMessage(ERROR_BAD_EXE_FORMAT, "GLU32.dll");
    EXPECT_NE(Named.find("GLU32.dll"), std::string::npos) << Named;
    for (const std::string& Text : {Named, SystemMessage(ERROR_BAD_EXE_FORMAT), SystemMessage(ERROR_MOD_NOT_FOUND)}) {
        EXPECT_EQ(Text.find('%'), std::string::npos) << Text;
        EXPECT_EQ(Text.find_first_of("\r\n"), std::string::npos) << Text;
        EXPECT_EQ(Text.find("  "), std::string::npos) << Text;
        EXPECT_NE(Text.front(), ' ') << Text;
        EXPECT_NE(Text.back(), ' ') << Text;
    }

    // A library file that is no image: its failure names the file.
    char Temp[MAX_PATH];
    ASSERT_GT(GetTempPathA(MAX_PATH, Temp), 0u);
    const std::string Bad = std::string(Temp) + "kelvor-no-image-" + std::to_string(GetCurrentProcessId()) + ".dll";
    std::FILE* F = std::fopen(Bad.c_str(), "wb");
    ASSERT_NE(F, nullptr);
    std::fputs("not a library\n", F);
    std::fclose(F);
    void* Library = OpenLibrary(Bad.c_str());
    const std::string Error = LibraryError();
    std::remove(Bad.c_str());
    EXPECT_EQ(Library, nullptr);
    EXPECT_EQ(Error, SystemMessage(ERROR_BAD_EXE_FORMAT, Bad));
}

// Each failure is described by its own error, not by that of an earlier one.
TEST(ProcessSide, EachIOFailureNamesItsOwnError) {
    // A console write into a pipe that nobody reads any more.
    HANDLE Read, Write;
    ASSERT_TRUE(CreatePipe(&Read, &Write, nullptr, 0));
    CloseHandle(Read);
    HANDLE Stdout = GetStdHandle(STD_OUTPUT_HANDLE);
    SetStdHandle(STD_OUTPUT_HANDLE, Write);
    const long Written = WriteStdoutRaw("x", 1);
    const std::string WriteError = LastIOError();
    SetStdHandle(STD_OUTPUT_HANDLE, Stdout);
    CloseHandle(Write);
    EXPECT_EQ(Written, -1);
    EXPECT_EQ(WriteError, SystemMessage(ERROR_NO_DATA));

    // Then a close in the C library that fails, as FileExists's may: the
    // file's handle was closed under it.
    std::FILE* F = std::fopen(ExecutablePath().c_str(), "rb");
    ASSERT_NE(F, nullptr);
    CloseHandle(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(F))));
    EXPECT_NE(std::fclose(F), 0);
    EXPECT_EQ(LastIOError(), SystemMessage(ERROR_INVALID_HANDLE));
}

// The Shift rule over message sequences as Windows delivers them, with the
// key state that the system would report at each step.
TEST(ShiftKeys, SidesFollowTheSystemsStateTheGenericCodeTheMessages) {
    const UINT Pass = 0;  // a ProcessEvents call that found no message
    struct TStep {
        UINT Message;
        WPARAM Code;
        bool Left, Right;  // the system's state with the message
        std::vector<int> Held;
    };
    const struct {
        const char* What;
        std::vector<TStep> Steps;
    } Cases[] = {
        // No key-up for the first Shift let go while the other is held.
        {"both, left let go first",
         {{WM_KEYDOWN, VK_SHIFT, true, false, {KeyShift, KeyLShift}},
          {WM_KEYDOWN, VK_SHIFT, true, true, {KeyShift, KeyLShift, KeyRShift}},
          {Pass, 0, false, true, {KeyShift, KeyRShift}},
          {WM_KEYUP, VK_SHIFT, false, false, {}}}},
        {"both, right let go first",
         {{WM_KEYDOWN, VK_SHIFT, false, true, {KeyShift, KeyRShift}},
          {WM_KEYDOWN, VK_SHIFT, true, true, {KeyShift, KeyLShift, KeyRShift}},
          {Pass, 0, true, false, {KeyShift, KeyLShift}},
          {WM_KEYUP, VK_SHIFT, false, false, {}}}},
        // Wine sends a key-up for each.
        {"both, a key-up each",
         {{WM_KEYDOWN, VK_SHIFT, true, false, {KeyShift, KeyLShift}},
          {WM_KEYDOWN, VK_SHIFT, true, true, {KeyShift, KeyLShift, KeyRShift}},
          {WM_KEYUP, VK_SHIFT, false, true, {KeyRShift}},
          {WM_KEYUP, VK_SHIFT, false, false, {}}}},
        {"held, repeating",
         {{WM_KEYDOWN, VK_SHIFT, true, false, {KeyShift, KeyLShift}},
          {WM_KEYDOWN, VK_SHIFT, true, false, {KeyShift, KeyLShift}},
          {Pass, 0, true, false, {KeyShift, KeyLShift}},
          {WM_KEYUP, VK_SHIFT, false, false, {}}}},
        // Let go while Alt is held: a system key-up, which leaves the
        // generic code as it was.
        {"let go under Alt",
         {{WM_KEYDOWN, VK_SHIFT, true, false, {KeyShift, KeyLShift}},
          {WM_SYSKEYDOWN, VK_MENU, true, false, {KeyShift, KeyLShift}},
          {WM_SYSKEYUP, VK_SHIFT, false, false, {KeyShift}},
          {Pass, 0, false, false, {KeyShift}}}},
        {"pressed under Alt",
         {{WM_SYSKEYDOWN, VK_MENU, false, false, {}},
          {WM_SYSKEYDOWN, VK_SHIFT, false, true, {KeyRShift}},
          {WM_SYSKEYUP, VK_SHIFT, false, false, {}}}},
        // Posted by another program: the system has the key up.
        {"a posted key-down",
         {{WM_KEYDOWN, VK_SHIFT, false, false, {KeyShift}}, {Pass, 0, false, false, {KeyShift}}}},
        {"posted side codes",
         {{WM_KEYDOWN, VK_LSHIFT, false, false, {}}, {WM_KEYDOWN, VK_RSHIFT, false, true, {KeyRShift}}}},
    };
    for (const auto& C : Cases) {
        std::memset(Keys, 0, sizeof Keys);
        int N = 0;
        for (const TStep& S : C.Steps) {
            ++N;
            const TShiftState State = {S.Left, S.Right};
            if (S.Message == Pass) {
                KeysFromShiftState(State);
            } else {
                const bool Own = S.Message == WM_KEYDOWN || S.Message == WM_KEYUP;
                EXPECT_EQ(KeysFromMessage(S.Message, S.Code, State), Own) << C.What << ", step " << N;
            }
            std::vector<int> Held;
            for (int I = 0; I < 256; ++I)
                if (Keys[I]) Held.push_back(I);
            EXPECT_EQ(Held, S.Held) << C.What << ", step " << N;
        }
    }
    std::memset(Keys, 0, sizeof Keys);
}

// What OnInit and OnClose saw.
struct TSeen {
    int InitCalls = 0;
    GLint Viewport[4] = {};
    bool DepthTest = false, Texture2D = false, CullFace = true;
    int CloseCalls = 0;
    bool CurrentAtClose = false;
    POINT CursorAfterCreate = {-1, -1};
    HWND ForegroundAfterCreate = nullptr, FocusAfterCreate = nullptr;
};
TSeen Seen;

HGLRC CurrentContext() {
    auto Get = reinterpret_cast<HGLRC(WINAPI*)()>(LibrarySymbol(OpenGL15Library(), "wglGetCurrentContext"));
    return Get ? Get() : reinterpret_cast<HGLRC>(-1);
}

void RecordInit() {
    ++Seen.InitCalls;
    GL.glGetIntegerv(GL_VIEWPORT, Seen.Viewport);
    Seen.DepthTest = GL.glIsEnabled(GL_DEPTH_TEST);
    Seen.Texture2D = GL.glIsEnabled(GL_TEXTURE_2D);
    Seen.CullFace = GL.glIsEnabled(GL_CULL_FACE);
}

void RecordClose() {
    ++Seen.CloseCalls;
    Seen.CurrentAtClose = Win32.AppRC && CurrentContext() == Win32.AppRC;
}

// Start-up as RunApp does it, and DestroyAppWindow at the end.
struct TAppWindowEnv : ::testing::Environment {
    void SetUp() override {
        OnInit = RecordInit;
        OnClose = RecordClose;
        ASSERT_TRUE(LoadOpenGL15(GLLibraryName, GLULibraryName)) << OpenGL15Error();
        std::string Reason;
        ASSERT_TRUE(BindWindowSystem(Reason)) << Reason;
        CreateAppWindow();
        GetCursorPos(&Seen.CursorAfterCreate);
        Seen.ForegroundAfterCreate = GetForegroundWindow();
        Seen.FocusAfterCreate = GetFocus();
        ASSERT_EQ(AppWindowFailure(), "");
        InitGL();
    }

    void TearDown() override {
        if (!Win32.AppWnd) return;
        HWND Window = Win32.AppWnd;
        DestroyAppWindow();
        EXPECT_EQ(Seen.CloseCalls, 1);
        EXPECT_TRUE(Seen.CurrentAtClose) << "OnClose ran without the context current";
        EXPECT_EQ(CurrentContext(), nullptr);
        EXPECT_FALSE(IsWindow(Window));
        WNDCLASSA Class;
        EXPECT_FALSE(GetClassInfoA(GetModuleHandleA(nullptr), WindowClassName, &Class)) << "class still registered";
    }
};

const auto* const AppWindowEnv = ::testing::AddGlobalTestEnvironment(new TAppWindowEnv);

// Takes every waiting message; true once the queue was found empty.
bool Drain() {
    for (int I = 0; I < 100000; ++I)
        if (ProcessEvents()) return true;
    return false;
}

void ClearKeys() { std::memset(Keys, 0, sizeof Keys); }

std::vector<int> HeldKeys() {
    std::vector<int> Held;
    for (int I = 0; I < 256; ++I)
        if (Keys[I]) Held.push_back(I);
    return Held;
}

TEST(AppWindow, PopupOfTheClassAtTheOriginInTheForeground) {
    ASSERT_NE(Win32.AppWnd, nullptr);
    char Name[64] = {};
    GetClassNameA(Win32.AppWnd, Name, sizeof Name);
    EXPECT_STREQ(Name, "OpenGL - OpenGL");
    char Title[64] = {};
    GetWindowTextA(Win32.AppWnd, Title, sizeof Title);
    EXPECT_STREQ(Title, WindowCaption);

    LONG Style = GetWindowLongA(Win32.AppWnd, GWL_STYLE);
    EXPECT_EQ(Style & ~(WS_VISIBLE | WS_CLIPSIBLINGS), static_cast<LONG>(WS_POPUP)) << std::hex << Style;
    EXPECT_TRUE(Style & WS_VISIBLE);
    EXPECT_EQ(GetWindowLongA(Win32.AppWnd, GWL_EXSTYLE) & ~WS_EX_WINDOWEDGE, 0);
    RECT R;
    GetWindowRect(Win32.AppWnd, &R);
    EXPECT_EQ(R.left, 0);
    EXPECT_EQ(R.top, 0);
    EXPECT_EQ(R.right, 640);
    EXPECT_EQ(R.bottom, 480);
    // Under Wine these cannot fail: showing a top-level window makes it the
    // foreground window with the focus, whether or not SetForegroundWindow
    // and SetFocus follow. They count on a real Windows, where another
    // program's window may stay in front.
    EXPECT_EQ(Seen.ForegroundAfterCreate, Win32.AppWnd);
    EXPECT_EQ(Seen.FocusAfterCreate, Win32.AppWnd);

    EXPECT_EQ(Seen.CursorAfterCreate.x, 320);
    EXPECT_EQ(Seen.CursorAfterCreate.y, 240);
    // Hidden once: showing it once brings the count back to 0.
    EXPECT_EQ(ShowCursor(TRUE), 0);
    EXPECT_EQ(ShowCursor(FALSE), -1);

    // The class as the system registered it.
    const struct {
        int Index;
        const char* Field;
        ULONG_PTR Value;
    } ClassFields[] = {
        {GCL_STYLE, "style", CS_HREDRAW | CS_VREDRAW},
        {GCLP_WNDPROC, "window procedure", reinterpret_cast<ULONG_PTR>(WndProc)},
        {GCLP_HMODULE, "instance", reinterpret_cast<ULONG_PTR>(GetModuleHandleA(nullptr))},
        {GCLP_HCURSOR, "cursor", reinterpret_cast<ULONG_PTR>(LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)))},
        {GCLP_HICON, "icon", 0},
        {GCL_CBCLSEXTRA, "class extra bytes", 0},
        {GCL_CBWNDEXTRA, "window extra bytes", 0},
        {GCLP_HBRBACKGROUND, "background brush", 0},
        {GCLP_MENUNAME, "menu", 0},
    };
    for (const auto& F : ClassFields) EXPECT_EQ(GetClassLongPtrA(Win32.AppWnd, F.Index), F.Value) << F.Field;
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrA(Win32.AppWnd, GWLP_WNDPROC)), WndProc);

    EXPECT_EQ(Win32.AppDisplayMode.dmSize, 156);
    EXPECT_EQ(Win32.AppDisplayMode.dmFields, 0x001C0000u);
    EXPECT_EQ(Win32.AppDisplayMode.dmBitsPerPel, 16u);
    EXPECT_EQ(Win32.AppDisplayMode.dmPelsWidth, 640u);
    EXPECT_EQ(Win32.AppDisplayMode.dmPelsHeight, 480u);
    EXPECT_EQ(Win32.AppDisplayMode.dmDisplayFrequency, 0u);
}

TEST(AppWindow, CurrentContextInTheDefaultState) {
    EXPECT_EQ(CurrentContext(), Win32.AppRC);
    ASSERT_NE(GL.glGetString(GL_VERSION), nullptr);
    EXPECT_EQ(Seen.InitCalls, 1);
    EXPECT_EQ(Seen.Viewport[0], 0);
    EXPECT_EQ(Seen.Viewport[1], 0);
    EXPECT_EQ(Seen.Viewport[2], 640);
    EXPECT_EQ(Seen.Viewport[3], 480);
    EXPECT_TRUE(Seen.DepthTest);
    EXPECT_TRUE(Seen.Texture2D);
    EXPECT_FALSE(Seen.CullFace);

    PIXELFORMATDESCRIPTOR Format;
    ASSERT_NE(DescribePixelFormat(Win32.AppDC, GetPixelFormat(Win32.AppDC), sizeof Format, &Format), 0);
    EXPECT_EQ(Format.dwFlags & 0x25u, 0x25u);
    EXPECT_EQ(Format.iPixelType, PFD_TYPE_RGBA);
    EXPECT_GE(Format.cDepthBits, 24);

    // OpenGL32.dll does not export it; a real entry point from
    // wglGetProcAddress switches the unit, the stand-in would not.
    GL.glActiveTextureARB(GL_TEXTURE0_ARB + 1);
    GLint Active = 0;
    GL.glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &Active);
    EXPECT_EQ(Active, static_cast<GLint>(GL_TEXTURE0_ARB + 1));
    GL.glActiveTextureARB(GL_TEXTURE0_ARB);

    // A frame into the back buffer, then shown.
    GL.glClearColor(1, 0, 0, 1);
    GL.glClear(GL_COLOR_BUFFER_BIT);
    GLubyte Pixel[4] = {};
    GL.glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, Pixel);
    EXPECT_EQ(Pixel[0], 255);
    EXPECT_EQ(Pixel[1], 0);
    SwapAppBuffers();
}

TEST(AppWindow, KeyMessagesWriteTheirSlots) {
    const LPARAM Down = 1, Up = static_cast<LPARAM>(0xC0000001u);
    const struct {
        const char* What;
        std::vector<std::pair<UINT, std::pair<WPARAM, LPARAM>>> Messages;
        std::vector<int> Held;
    } Cases[] = {
        {"W", {{WM_KEYDOWN, {KeyW, Down | (0x11 << 16)}}}, {KeyW}},
        {"W and its repeat, then up",
         {{WM_KEYDOWN, {KeyW, Down}}, {WM_KEYDOWN, {KeyW, Down | 0x40000000}}, {WM_KEYUP, {KeyW, Up}}},
         {}},
        // Nothing holds Shift down as far as the system knows, whatever the
        // message's scan code says.
        {"left Shift sent", {{WM_KEYDOWN, {VK_SHIFT, Down | (0x2A << 16)}}}, {KeyShift}},
        {"Shift and A", {{WM_KEYDOWN, {VK_SHIFT, Down | (0x2A << 16)}}, {WM_KEYDOWN, {KeyA, Down}}}, {KeyShift, KeyA}},
        {"Control, the generic code", {{WM_KEYDOWN, {VK_CONTROL, Down | (0x1D << 16)}}}, {KeyControl}},
        {"codes past the table",
         {{WM_KEYDOWN, {256, Down}}, {WM_KEYDOWN, {256 + KeyW, Down}}, {WM_KEYDOWN, {0x7FFFFFFF, Down}}},
         {}},
        {"system keys stay out", {{WM_SYSKEYDOWN, {VK_MENU, Down | (0x38 << 16) | 0x20000000}}}, {}},
        {"left button", {{WM_LBUTTONDOWN, {MK_LBUTTON, 0}}}, {KeyLButton}},
        {"right while left held",
         {{WM_LBUTTONDOWN, {MK_LBUTTON, 0}}, {WM_RBUTTONDOWN, {MK_RBUTTON, 0}}},
         {KeyLButton, KeyRButton}},
        {"left released, right held",
         {{WM_LBUTTONDOWN, {0, 0}}, {WM_RBUTTONDOWN, {0, 0}}, {WM_LBUTTONUP, {0, 0}}},
         {KeyRButton}},
        {"middle", {{WM_MBUTTONDOWN, {0, 0}}}, {KeyMButton}},
        {"all three, then each up", {{WM_LBUTTONDOWN, {0, 0}}, {WM_RBUTTONDOWN, {0, 0}}, {WM_MBUTTONDOWN, {0, 0}},
                                     {WM_MBUTTONUP, {0, 0}}, {WM_RBUTTONUP, {0, 0}}, {WM_LBUTTONUP, {0, 0}}}, {}},
    };
    for (const auto& C : Cases) {
        ClearKeys();
        for (const auto& M : C.Messages) {
            LRESULT R = SendMessageA(Win32.AppWnd, M.first, M.second.first, M.second.second);
            if (M.first != WM_SYSKEYDOWN) {
                EXPECT_EQ(R, 0) << C.What;
            }
        }
        EXPECT_EQ(HeldKeys(), C.Held) << C.What;
    }
    ClearKeys();
}

// The thread's own key state, which GetKeyState reads, with the left and
// right Shift keys as given.
void SetShiftKeyState(bool Left, bool Right) {
    BYTE State[256];
    GetKeyboardState(State);
    State[VK_LSHIFT] = Left ? 0x80 : 0;
    State[VK_RSHIFT] = Right ? 0x80 : 0;
    State[VK_SHIFT] = Left || Right ? 0x80 : 0;
    SetKeyboardState(State);
}

TEST(AppWindow, EachPassTakesTheShiftSidesFromTheSystem) {
    ASSERT_TRUE(Drain());
    ClearKeys();
    const struct {
        bool Left, Right;
        std::vector<int> Held;
    } Steps[] = {
        {true, false, {KeyLShift}},
        {true, true, {KeyLShift, KeyRShift}},
        {false, true, {KeyRShift}},
        {false, false, {}},
    };
    for (const auto& Step : Steps) {
        SetShiftKeyState(Step.Left, Step.Right);
        EXPECT_TRUE(ProcessEvents());
        EXPECT_EQ(HeldKeys(), Step.Held) << Step.Left << Step.Right;
    }
    // A Shift message takes them too, before any pass.
    SetShiftKeyState(true, false);
    SendMessageA(Win32.AppWnd, WM_KEYDOWN, VK_SHIFT, 1 | (0x36 << 16));
    EXPECT_EQ(HeldKeys(), (std::vector<int>{KeyShift, KeyLShift}));
    SetShiftKeyState(false, false);
    ClearKeys();
}

TEST(AppWindow, OtherMessagesGoToTheDefaultProcedure) {
    EXPECT_EQ(SendMessageA(Win32.AppWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("renamed")), TRUE);
    char Title[64] = {};
    GetWindowTextA(Win32.AppWnd, Title, sizeof Title);
    EXPECT_STREQ(Title, "renamed");
    EXPECT_EQ(SendMessageA(Win32.AppWnd, WM_GETTEXTLENGTH, 0, 0), 7);
    SetWindowTextA(Win32.AppWnd, WindowCaption);
}

TEST(AppWindow, ProcessEventsTakesOneMessagePerCall) {
    ASSERT_TRUE(Drain());
    ClearKeys();
    EXPECT_TRUE(ProcessEvents());
    const WPARAM Codes[] = {KeyA, KeyD, KeyW};
    for (WPARAM K : Codes) PostMessageA(Win32.AppWnd, WM_KEYDOWN, K, 1);
    EXPECT_FALSE(ProcessEvents());
    EXPECT_EQ(HeldKeys(), (std::vector<int>{KeyA}));
    EXPECT_FALSE(ProcessEvents());
    EXPECT_EQ(HeldKeys(), (std::vector<int>{KeyA, KeyD}));
    EXPECT_FALSE(ProcessEvents());
    EXPECT_EQ(HeldKeys(), (std::vector<int>{KeyA, KeyD, KeyW}));
    EXPECT_TRUE(Drain());
    ClearKeys();
}

TEST(AppWindow, CloseRequestPostsTheQuitMessage) {
    ASSERT_TRUE(Drain());
    Quit = false;
    EXPECT_EQ(SendMessageA(Win32.AppWnd, WM_CLOSE, 0, 0), 0);
    EXPECT_TRUE(IsWindow(Win32.AppWnd));
    EXPECT_FALSE(Quit);
    bool Result = true;
    // A few messages come before the quit message: a bound far past them
    // ends the wait when it never comes.
    for (int I = 0; I < 1000 && !Quit; ++I) Result = ProcessEvents();
    ASSERT_TRUE(Quit);
    EXPECT_FALSE(Result) << "the pass that takes the quit message draws nothing";
    EXPECT_TRUE(IsWindow(Win32.AppWnd));
    // Posted from elsewhere, as post_close does, it goes the same way.
    Quit = false;
    PostMessageA(Win32.AppWnd, WM_CLOSE, 0, 0);
    for (int I = 0; I < 1000 && !Quit; ++I) ProcessEvents();
    EXPECT_TRUE(Quit);
    Quit = false;
    EXPECT_TRUE(Drain());
}

struct TPointerCase {
    int WindowX, WindowY;  // where the window is moved first
    int CursorX, CursorY;  // screen position
    int X, Y;              // GetMousePos
};

TEST(AppWindow, GetMousePosClampsToTheWindow) {
    const TPointerCase Cases[] = {
        {0, 0, 200, 300, 200, 300},
        {0, 0, 639, 479, 639, 479},
        {0, 0, 900, 100, 640, 100},  // right of the window
        {0, 0, 100, 700, 100, 480},  // below
        {0, 0, 1000, 760, 640, 480},
        {100, 50, 30, 200, 0, 150},  // left
        {100, 50, 300, 20, 200, 0},  // above
        {100, 50, 10, 10, 0, 0},
        {100, 50, 800, 600, 640, 480},
    };
    for (const TPointerCase& C : Cases) {
        MoveWindow(Win32.AppWnd, C.WindowX, C.WindowY, 640, 480, FALSE);
        SetCursorPos(C.CursorX, C.CursorY);
        TVec2I P = {-99, -99};
        GetMousePos(P);
        EXPECT_EQ(P.X, C.X) << C.WindowX << "," << C.WindowY << " cursor " << C.CursorX << "," << C.CursorY;
        EXPECT_EQ(P.Y, C.Y) << C.WindowX << "," << C.WindowY << " cursor " << C.CursorX << "," << C.CursorY;
    }
    MoveWindow(Win32.AppWnd, 0, 0, 640, 480, FALSE);
}

TEST(AppWindow, SetMousePosClampsFromAboveIntoTheRecord) {
    const struct {
        int WindowX, WindowY;
        TVec2I Asked, Left;  // the record before and after
        int CursorX, CursorY;
    } Cases[] = {
        {0, 0, {100, 100}, {100, 100}, 100, 100},
        {0, 0, {700, 100}, {640, 100}, 640, 100},
        {0, 0, {100, 900}, {100, 480}, 100, 480},
        {0, 0, {640, 480}, {640, 480}, 640, 480},
        // No lower bound: the pointer goes left of and above the window.
        {100, 50, {-30, -20}, {-30, -20}, 70, 30},
        {100, 50, {700, 10}, {640, 10}, 740, 60},
    };
    for (const auto& C : Cases) {
        MoveWindow(Win32.AppWnd, C.WindowX, C.WindowY, 640, 480, FALSE);
        TVec2I P = C.Asked;
        SetMousePos(P);
        EXPECT_EQ(P.X, C.Left.X) << C.Asked.X << "," << C.Asked.Y;
        EXPECT_EQ(P.Y, C.Left.Y) << C.Asked.X << "," << C.Asked.Y;
        POINT Cursor;
        GetCursorPos(&Cursor);
        EXPECT_EQ(Cursor.x, C.CursorX) << C.Asked.X << "," << C.Asked.Y;
        EXPECT_EQ(Cursor.y, C.CursorY) << C.Asked.X << "," << C.Asked.Y;
    }
    MoveWindow(Win32.AppWnd, 0, 0, 640, 480, FALSE);

    // At once, with no message in between.
    const TVec2I Then[] = {{100, 100}, {700, 100}};
    const TVec2I Read[] = {{100, 100}, {640, 100}};
    for (int I = 0; I < 2; ++I) {
        TVec2I P = Then[I];
        SetMousePos(P);
        TVec2I Q = {-1, -1};
        GetMousePos(Q);
        EXPECT_EQ(Q.X, Read[I].X);
        EXPECT_EQ(Q.Y, Read[I].Y);
    }
}

// The dialog of a message box of this process, once it is up.
HWND FindOwnMessageBox() {
    struct TSearch {
        HWND Found = nullptr;
    } Search;
    EnumWindows(
        [](HWND W, LPARAM L) -> BOOL {
            DWORD Pid = 0;
            GetWindowThreadProcessId(W, &Pid);
            char Class[16] = {};
            GetClassNameA(W, Class, sizeof Class);
            if (Pid == GetCurrentProcessId() && std::strcmp(Class, "#32770") == 0 && IsWindowVisible(W)) {
                reinterpret_cast<TSearch*>(L)->Found = W;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&Search));
    return Search.Found;
}

TEST(MissingFile, ShowsAMessageBoxAndWaitsForIt) {
    std::string Title, Texts;
    bool Owned = true, Cancel = true;
    std::thread Dismiss([&] {
        HWND Box = nullptr;
        for (int I = 0; I < 600 && !Box; ++I) {
            Sleep(50);
            Box = FindOwnMessageBox();
        }
        if (!Box) return;
        char Text[256] = {};
        GetWindowTextA(Box, Text, sizeof Text);
        Title = Text;
        Owned = GetWindow(Box, GW_OWNER) != nullptr;
        HWND CancelButton = GetDlgItem(Box, IDCANCEL);
        Cancel = CancelButton && IsWindowVisible(CancelButton);
        Texts = "|";
        for (HWND Child = GetWindow(Box, GW_CHILD); Child; Child = GetWindow(Child, GW_HWNDNEXT)) {
            GetWindowTextA(Child, Text, sizeof Text);
            Texts += std::string(Text) + "|";
        }
        PostMessageA(Box, WM_COMMAND, IDOK, 0);
    });
    ReportMissingFile("C:\\demo\\gfx\\ground.tga");
    Dismiss.join();
    EXPECT_EQ(Title, "Error");
    EXPECT_NE(Texts.find("|File not found:\rC:\\demo\\gfx\\ground.tga|"), std::string::npos) << Texts;
    EXPECT_FALSE(Owned);
    EXPECT_FALSE(Cancel) << "MB_OK shows one button";
}

}  // namespace
