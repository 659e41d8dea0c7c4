// SPDX-License-Identifier: Zlib
// The process side of the Windows back end: libraries, paths, clock, console.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "backend.h"
#include "win32_platform.h"

namespace kelvor_shell {

const char PathSeparator = '\\';
const char* const GLLibraryName = "OpenGL32.dll";
const char* const GLULibraryName = "GLU32.dll";

namespace {

DWORD LastLibraryError = 0;
// What the last failure was about: the library's file name, or the symbol's.
std::string LastLibrarySubject;

void WriteAll(HANDLE Handle, const std::string& Text) {
    DWORD Written;
    WriteFile(Handle, Text.data(), static_cast<DWORD>(Text.size()), &Written, nullptr);
}

}  // namespace

std::string SystemMessage(DWORD Code, const std::string& Subject) {
    // Some texts have inserts ("%1 is not a valid Win32 application"): every
    // one, up to the highest FormatMessage knows (%99), gets the subject.
    DWORD_PTR Inserts[99];
    for (DWORD_PTR& Insert : Inserts) Insert = reinterpret_cast<DWORD_PTR>(Subject.c_str());
    char* Text = nullptr;
    DWORD N = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                             nullptr, Code, 0, reinterpret_cast<char*>(&Text), 0, reinterpret_cast<va_list*>(Inserts));
    std::string Raw = N ? std::string(Text, N) : std::string();
    if (Text) LocalFree(Text);
    // One line, and no gap where an empty subject went.
    std::string Result;
    for (char C : Raw) {
        if (C == '\r' || C == '\n') C = ' ';
        if (C == ' ' && (Result.empty() || Result.back() == ' ')) continue;
        if ((C == '.' || C == ',') && !Result.empty() && Result.back() == ' ') Result.pop_back();
        Result += C;
    }
    while (!Result.empty() && (Result.back() == ' ' || Result.back() == '.')) Result.pop_back();
    return Result.empty() ? "error " + std::to_string(Code) : Result;
}

std::string ExecutablePath() {
    std::vector<char> Buf(MAX_PATH);
    for (;;) {
        DWORD N = GetModuleFileNameA(nullptr, Buf.data(), static_cast<DWORD>(Buf.size()));
        if (N == 0) return std::string();
        // A full buffer means the name was cut short.
        if (N < Buf.size()) return std::string(Buf.data(), N);
        if (Buf.size() >= 32768) return std::string();
        Buf.resize(Buf.size() * 2);
    }
}

// Asked in the ANSI code page, which fopen and GetModuleFileNameA speak too:
// any other reading of the bytes (std::filesystem's, for one) can name
// another file than the one the program opens.
bool IsRegularFile(const std::string& Path) {
    DWORD Attributes = GetFileAttributesA(Path.c_str());
    return Attributes != INVALID_FILE_ATTRIBUTES && !(Attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void* OpenLibrary(const char* FileName) {
    HMODULE Module = LoadLibraryA(FileName);
    if (!Module) {
        LastLibraryError = GetLastError();
        LastLibrarySubject = FileName;
    }
    return reinterpret_cast<void*>(Module);
}

void* LibrarySymbol(void* Library, const char* Name) {
    FARPROC P = GetProcAddress(static_cast<HMODULE>(Library), Name);
    if (!P) {
        LastLibraryError = GetLastError();
        LastLibrarySubject = Name;
    }
    return reinterpret_cast<void*>(P);
}

std::string LibraryError() { return SystemMessage(LastLibraryError, LastLibrarySubject); }

void* GLEntryPoint(void* GLLibrary, const char* Name) {
    void* P = LibrarySymbol(GLLibrary, Name);
    if (P || !WGL.wglGetProcAddress) return P;
    PROC Q = WGL.wglGetProcAddress(Name);
    // Some drivers answer an unknown name with a small integer or -1
    // instead of null; calling through that would crash.
    intptr_t V = reinterpret_cast<intptr_t>(Q);
    if (V >= -1 && V <= 3) return nullptr;
    return reinterpret_cast<void*>(Q);
}

int32_t TimeStampOf(int64_t Counter, int64_t Frequency) {
    // Whole seconds and the remainder apart: the same quotient as
    // Counter * 1000 / Frequency in exact integers, and no overflow of the
    // product for counters past 2^63 / 1000.
    int64_t Millis = Counter / Frequency * 1000 + Counter % Frequency * 1000 / Frequency;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(Millis)));
}

}  // namespace kelvor_shell

int32_t GetTimeMs() {
    LARGE_INTEGER C, F;
    QueryPerformanceCounter(&C);
    QueryPerformanceFrequency(&F);
    return kelvor_shell::TimeStampOf(C.QuadPart, F.QuadPart);
}

namespace kelvor_shell {

// How the system reports a crash or a missing drive stays the user's
// setting; test runs set theirs in the Wine prefix.
void InitProcess() {}

long WriteStdoutRaw(const char* Data, size_t Len) {
    // Nothing buffers: each call is one WriteFile, so every line is out
    // (flushed) when it returns, whatever standard output is.
    DWORD Chunk = Len > 0x40000000 ? 0x40000000 : static_cast<DWORD>(Len);
    DWORD Written = 0;
    if (!WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), Data, Chunk, &Written, nullptr)) return -1;
    return static_cast<long>(Written);
}

// The thread's last Win32 error is the one of the call that just failed,
// whether the console write or a file call of the C library, which fails
// through Win32 as well; errno only when the C library refused on its own.
std::string LastIOError() {
    DWORD Code = GetLastError();
    if (Code != 0) return SystemMessage(Code);
    return errno ? std::strerror(errno) : "unknown error";
}

void WriteStderrLine(const std::string& Line) { WriteAll(GetStdHandle(STD_ERROR_HANDLE), Line + "\r\n"); }

void ReportMissingFile(const std::string& FileName) {
    std::string Text = "File not found:\r" + FileName;
    MessageBoxA(nullptr, Text.c_str(), nullptr, MB_OK);
}

bool ReportLoadedTextures() { return false; }

}  // namespace kelvor_shell
