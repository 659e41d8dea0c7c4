// The back-end contract: what each platform (shell/x11, shell/win32) supplies
// to the shared shell, beyond the public DestroyAppWindow,
// ProcessEvents, GetMousePos, SetMousePos and GetTimeMs of wnd_util.h.
// Nothing here names a window-system type, so shared code stays portable.
#pragma once

#include <cstddef>
#include <string>

// "/" on Linux, "\" on Windows.
extern const char PathSeparator;

// File names of the libraries the OpenGL15 binding opens.
extern const char* const GLLibraryName;
extern const char* const GLULibraryName;

// Full path of the running executable; empty when none can be had.
std::string ExecutablePath();

// Dynamic libraries by file name. LibraryError describes the last failure.
void* OpenLibrary(const char* FileName);
void* LibrarySymbol(void* Library, const char* Name);
std::string LibraryError();

// A GL entry point: exported by the library, or (for extensions and, on
// Windows, anything past GL 1.1) handed out by the window system.
void* GLEntryPoint(void* GLLibrary, const char* Name);

// A named entry point and the slot its address goes into.
struct TEntryPoint {
    const char* Name;
    void** Slot;
};

// The window system's own GL entry points (GLX or WGL); the shell resolves
// them from the opened GL library with BindWindowSystem.
extern const TEntryPoint WindowSystemEntryPoints[];
extern const size_t WindowSystemEntryPointCount;

// The window-system work of CreateAppWindow, its steps in their fixed
// order. True when a window exists and a context is current on it;
// otherwise it stops at the first step that gave nothing, leaving what was
// made so far, and returns GiveUp with the reason.
bool CreateAppWindowSteps();

void SwapAppBuffers();

// Process set-up done once at the start of RunApp (signal dispositions).
void InitProcess();

// Raw console output. WriteStdoutRaw returns the bytes written or -1.
long WriteStdoutRaw(const char* Data, size_t Len);
std::string LastIOError();
void WriteStderrLine(const std::string& Line);

// How a missing image is shown: a console line or a message box.
void ReportMissingFile(const std::string& FileName);

// Whether the texture loader writes a console line for every loaded file.
bool ReportLoadedTextures();

// Supplied by the shell to the back ends and tests.

// "<program>: <Reason>", the form of every line the program writes to
// standard error.
std::string ErrorLine(const std::string& Reason);

// Notes why CreateAppWindowSteps stopped, as one line; returns false, for
// it to return.
bool GiveUp(const std::string& Reason);

// After CreateAppWindow: empty when a window exists and a context is
// current on it, otherwise the reason it gave up.
std::string AppWindowFailure();

// Resolves WindowSystemEntryPoints from the opened GL library; runs before
// CreateAppWindow. False with a reason when one cannot be had.
bool BindWindowSystem(std::string& Reason);
