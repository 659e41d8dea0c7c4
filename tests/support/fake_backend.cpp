// SPDX-License-Identifier: Zlib
#include "fake_backend.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "backend.h"
#include "gl_recorder.h"

TFakeBackend Fake;

namespace kelvor_shell {

#if defined(_WIN32)
const char PathSeparator = '\\';
#else
const char PathSeparator = '/';
#endif
const char* const GLLibraryName = "fake-gl";
const char* const GLULibraryName = "fake-glu";

}  // namespace kelvor_shell

void ResetFake() {
    Fake = TFakeBackend();
    ScreenWidth = 640;
    ScreenHeight = 480;
    ScreenBits = 16;
    // A callback left over from an earlier test would otherwise run in the next.
    OnInit = OnFrame = OnClose = nullptr;
    Quit = false;
    FrameTime = LastTime = FPS = FrameCount = NextFPSTime = 0;
    AppDir.clear();
    std::memset(Keys, 0, sizeof Keys);
    FileMode = fmOpenReadWrite;
}

namespace kelvor_shell {

std::string ExecutablePath() { return Fake.ExePath; }

// As the back ends answer: the C library's stat takes the path's bytes as
// the program's fopen does, on both systems.
bool IsRegularFile(const std::string& Path) {
    struct stat Info;
    // stat does not open the path, so a pipe cannot block here; folders and pipes fail S_ISREG.
    return stat(Path.c_str(), &Info) == 0 && S_ISREG(Info.st_mode);
}

// Only its address is used, as a handle or entry point that is not null.
static int LibraryToken;
void* OpenLibrary(const char*) { return &LibraryToken; }
void* LibrarySymbol(void*, const char* Name) {
    if (std::strcmp(Name, "fakeWindowSystemEntry") == 0) return Fake.BindOk ? &LibraryToken : nullptr;
    return RecorderEntry(Name);
}
std::string LibraryError() { return "fake"; }
void* GLEntryPoint(void*, const char* Name) {
    for (const std::string& M : Fake.MissingEntries)
        if (M == Name) return nullptr;
    // A GL of version 1.3 or later also has the multitexture calls by their
    // core names (the ARB names without "ARB"), the same functions.
    void* P = RecorderEntry(Name);
    // Missing names are matched as asked for, before this fallback: hiding "glActiveTextureARB"
    // still lets "glActiveTexture" resolve to the same function, so a test without multitexture
    // must list both.
    return P ? P : RecorderEntry((std::string(Name) + "ARB").c_str());
}

static void* FakeWindowSystemEntry;
const TEntryPoint WindowSystemEntryPoints[] = {{"fakeWindowSystemEntry", &FakeWindowSystemEntry}};
const size_t WindowSystemEntryPointCount = 1;

bool CreateAppWindowSteps() {
    ++Fake.CreateCount;
    return Fake.WindowFailure.empty() || GiveUp(Fake.WindowFailure);
}

void SwapAppBuffers() {
    // Counted before the hook runs, so the hook sees 4 during the fourth swap.
    ++Fake.SwapCount;
    if (Fake.OnSwap) Fake.OnSwap();
}

void InitProcess() {}

long WriteStdoutRaw(const char* Data, size_t Len) {
    ++Fake.WriteCount;
    if (Fake.FailWrites) return -1;
    // Takes only part of the data, and the returned count tells the caller where to go on; a
    // WriteChunk of 0 sets no limit.
    if (Fake.WriteChunk > 0 && Len > Fake.WriteChunk) Len = Fake.WriteChunk;
    if (!Fake.CaptureStdout) return static_cast<long>(std::fwrite(Data, 1, Len, stdout));
    Fake.Stdout.append(Data, Len);
    return static_cast<long>(Len);
}

std::string LastIOError() { return "fake I/O error"; }

void WriteStderrLine(const std::string& Line) {
    Fake.Stderr += Line + "\n";
    // Also printed for real, because death tests match the child's actual stderr, not the copy in
    // Fake.
    std::fprintf(stderr, "%s\n", Line.c_str());
}

void ReportMissingFile(const std::string& FileName) {
    Fake.MissingFiles.push_back(FileName);
    // Goes through WriteStdout, so FailWrites and WriteChunk apply to this message too.
    WriteStdout("File not found :" + FileName + "\n");
}

bool ReportLoadedTextures() { return Fake.ReportLoaded; }

void GetDrawingSize(int32_t& Width, int32_t& Height) {
    Width = Fake.DrawWidth ? Fake.DrawWidth : ScreenWidth;
    Height = Fake.DrawHeight ? Fake.DrawHeight : ScreenHeight;
}

}  // namespace kelvor_shell

// The calls of wnd_util.h that a back end supplies.

void DestroyAppWindow() {
    ++Fake.DestroyCount;
    if (OnClose) OnClose();
}

bool ProcessEvents() {
    ++Fake.ProcessCount;
    return Fake.OnProcessEvents ? Fake.OnProcessEvents() : true;
}

int32_t GetTimeMs() {
    ++Fake.TimeReads;
    if (Fake.Stamps.empty()) return 0;
    if (Fake.StampIndex < Fake.Stamps.size()) return Fake.Stamps[Fake.StampIndex++];
    // A script that runs out repeats its last stamp: {1000, 1005} reads 1000, 1005, 1005.
    return Fake.Stamps.back();
}

void GetMousePos(TVec2I& P) { P = Fake.Mouse; }
// The pointer moves at once, as on Windows: GetMousePos right after reads
// the new position.
void SetMousePos(TVec2I& P) {
    Fake.MouseSets.push_back(P);
    Fake.Mouse = P;
}
