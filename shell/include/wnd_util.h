// SPDX-License-Identifier: Zlib
// wnd_util: the application shell. A program assigns the callbacks it needs
// and calls RunApp once; the shell owns the window, the GL context, the input
// state, the clock and the main loop.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "opengl15.h"

typedef void (*TCallback)();

struct TVec2I {
    int32_t X;
    int32_t Y;
};
typedef TVec2I* PVec2I;

// Shared state, read and written directly by back ends and program.
extern int32_t ScreenWidth;
extern int32_t ScreenHeight;
extern int32_t ScreenBits;
// The window's title, "kelvor" unless the program sets its own before
// RunApp (the text is read when the window is made); null is no title.
extern const char* WindowCaption;

extern TCallback OnInit;
extern TCallback OnFrame;
extern TCallback OnClose;

extern bool Quit;
extern int32_t FrameTime;
extern int32_t LastTime;
extern int32_t FPS;
extern int32_t FrameCount;
extern int32_t NextFPSTime;
extern std::string AppDir;

// Key and button state by key code: the Windows virtual-key codes, except
// 0, 1, 2 for the left, right and middle mouse buttons.
extern bool Keys[256];

// The key codes by name. Both back ends write these slots; the generic
// Shift, Control and Alt codes come only from the Windows back end.
enum : int32_t {
    KeyLButton = 0, KeyRButton = 1, KeyMButton = 2,
    KeyBackspace = 8, KeyTab = 9, KeyEnter = 13, KeyShift = 16, KeyControl = 17, KeyAlt = 18, KeyPause = 19,
    KeyEscape = 27, KeySpace = 32,
    KeyPageUp = 33, KeyPageDown = 34, KeyEnd = 35, KeyHome = 36,
    KeyLeft = 37, KeyUp = 38, KeyRight = 39, KeyDown = 40,
    KeyPrintScreen = 44, KeyInsert = 45, KeyDelete = 46,
    Key0 = 48, Key1, Key2, Key3, Key4, Key5, Key6, Key7, Key8, Key9,
    KeyA = 65, KeyB, KeyC, KeyD, KeyE, KeyF, KeyG, KeyH, KeyI, KeyJ, KeyK, KeyL, KeyM,
    KeyN, KeyO, KeyP, KeyQ, KeyR, KeyS, KeyT, KeyU, KeyV, KeyW, KeyX, KeyY, KeyZ,
    KeyNumpad0 = 96, KeyNumpad1, KeyNumpad2, KeyNumpad3, KeyNumpad4,
    KeyNumpad5, KeyNumpad6, KeyNumpad7, KeyNumpad8, KeyNumpad9,
    KeyNumpadMultiply = 106, KeyNumpadAdd = 107, KeyNumpadSeparator = 108,
    KeyNumpadSubtract = 109, KeyNumpadDecimal = 110, KeyNumpadDivide = 111,
    KeyF1 = 112, KeyF2, KeyF3, KeyF4, KeyF5, KeyF6, KeyF7, KeyF8, KeyF9, KeyF10, KeyF11, KeyF12,
    KeyLShift = 160, KeyRShift = 161, KeyLControl = 162, KeyRControl = 163, KeyLAlt = 164, KeyRAlt = 165,
};

// Settings that only the Windows back end reads.
extern bool Fullscreen;
extern const char* const WindowClassName;

// 3D projection settings.
extern int32_t FieldOfView;
extern float NearPlane;
extern float FarPlane;

// Process-wide mode for plain file opens; FileExists leaves it read-only.
enum : int32_t { fmOpenRead = 0x0000, fmOpenWrite = 0x0001, fmOpenReadWrite = 0x0002, fmShareDenyNone = 0x0040 };
extern int32_t FileMode;

void RunApp();
void InitGL();
void CreateAppWindow();

// Supplied by the back end of the build (its whole contract: backend.h).
int32_t GetTimeMs();
void DestroyAppWindow();
bool ProcessEvents();
void GetMousePos(TVec2I& P);
void SetMousePos(TVec2I& P);

// Rendering-state helpers.
void SetProjection(int32_t ViewWidth, int32_t ViewHeight, bool Ortho2D);
void BindTextureUnit(GLuint TexName, int32_t TexUnit);
void UnbindTextureUnit(int32_t TexUnit);

// Path, file and text helpers; the separator is the build's own.
std::string ExtractDir(const std::string& Path);
std::string ExtractName(const std::string& Path);
std::string JoinPath(const std::string& Dir, const std::string& Name);
std::string ChangeExt(const std::string& Path, const std::string& Ext);
std::string IntToText(int32_t Value);
std::string BoolToText(bool Value);
bool FileExists(const std::string& Path);

// Opens a file as a plain byte stream for reading, honouring FileMode;
// null when it cannot be opened.
std::FILE* OpenPlainFile(const std::string& Path);

// Writes Len bytes to standard output, as one write when the system takes
// it whole. TryWriteStdout reports a failure; WriteStdout ends the program
// with an I/O error.
bool TryWriteStdout(const char* Text, size_t Len);
void WriteStdout(const char* Text, size_t Len);
inline void WriteStdout(const std::string& Text) { WriteStdout(Text.data(), Text.size()); }
