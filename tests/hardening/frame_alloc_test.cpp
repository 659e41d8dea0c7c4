// SPDX-License-Identifier: Zlib
// The frame path allocates nothing: RunApp's loop with DoFrame as the
// frame callback, after InitScene, on the fake back end and the GL recorder
// with its recording off, so every allocation counted here is ours.
//
// malloc and friends and every operator new are replaced in this binary by
// wrappers over glibc's own allocator that count while Counting is set.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "fake_backend.h"
#include "gl_recorder.h"
#include "scene.h"
#include "wnd_util.h"

extern "C" {
void* __libc_malloc(size_t Size);
void* __libc_calloc(size_t Count, size_t Size);
void* __libc_realloc(void* Block, size_t Size);
void* __libc_memalign(size_t Alignment, size_t Size);
void __libc_free(void* Block);
}

namespace {

struct TAllocation {
    void* Caller;
    size_t Size;
};

bool Counting = false;
long Allocations = 0;
TAllocation FirstAllocations[8];

void Note(void* Caller, size_t Size) {
    if (!Counting) return;
    if (Allocations < 8) FirstAllocations[Allocations] = {Caller, Size};
    ++Allocations;
}

void* NewBlock(void* Caller, size_t Size) {
    Note(Caller, Size);
    void* P = __libc_malloc(Size ? Size : 1);
    if (!P) throw std::bad_alloc();
    return P;
}

void* NewAligned(void* Caller, size_t Size, std::align_val_t Alignment) {
    Note(Caller, Size);
    void* P = __libc_memalign(static_cast<size_t>(Alignment), Size ? Size : 1);
    if (!P) throw std::bad_alloc();
    return P;
}

}  // namespace

extern "C" {
void* malloc(size_t Size) noexcept {
    Note(__builtin_return_address(0), Size);
    return __libc_malloc(Size);
}
void* calloc(size_t Count, size_t Size) noexcept {
    Note(__builtin_return_address(0), Count * Size);
    return __libc_calloc(Count, Size);
}
void* realloc(void* Block, size_t Size) noexcept {
    Note(__builtin_return_address(0), Size);
    return __libc_realloc(Block, Size);
}
void* memalign(size_t Alignment, size_t Size) noexcept {
    Note(__builtin_return_address(0), Size);
    return __libc_memalign(Alignment, Size);
}
void* aligned_alloc(size_t Alignment, size_t Size) noexcept {
    Note(__builtin_return_address(0), Size);
    return __libc_memalign(Alignment, Size);
}
int posix_memalign(void** Result, size_t Alignment, size_t Size) noexcept {
    Note(__builtin_return_address(0), Size);
    void* P = __libc_memalign(Alignment, Size);
    if (!P) return ENOMEM;
    *Result = P;
    return 0;
}
void free(void* Block) noexcept { __libc_free(Block); }
}

void* operator new(size_t Size) { return NewBlock(__builtin_return_address(0), Size); }
void* operator new[](size_t Size) { return NewBlock(__builtin_return_address(0), Size); }
void* operator new(size_t Size, const std::nothrow_t&) noexcept {
    Note(__builtin_return_address(0), Size);
    return __libc_malloc(Size ? Size : 1);
}
void* operator new[](size_t Size, const std::nothrow_t&) noexcept {
    Note(__builtin_return_address(0), Size);
    return __libc_malloc(Size ? Size : 1);
}
void* operator new(size_t Size, std::align_val_t A) { return NewAligned(__builtin_return_address(0), Size, A); }
void* operator new[](size_t Size, std::align_val_t A) { return NewAligned(__builtin_return_address(0), Size, A); }
void operator delete(void* P) noexcept { __libc_free(P); }
void operator delete[](void* P) noexcept { __libc_free(P); }
void operator delete(void* P, size_t) noexcept { __libc_free(P); }
void operator delete[](void* P, size_t) noexcept { __libc_free(P); }
void operator delete(void* P, std::align_val_t) noexcept { __libc_free(P); }
void operator delete[](void* P, std::align_val_t) noexcept { __libc_free(P); }
void operator delete(void* P, size_t, std::align_val_t) noexcept { __libc_free(P); }
void operator delete[](void* P, size_t, std::align_val_t) noexcept { __libc_free(P); }

namespace {

// Keeps the compiler from dropping an allocation whose block is unused.
void Keep(void* P) { asm volatile("" : : "r"(P) : "memory"); }

std::string Describe(const TAllocation& A) {
    Dl_info Info;
    char Buf[512];
    if (dladdr(A.Caller, &Info) && Info.dli_sname)
        std::snprintf(Buf, sizeof Buf, "%zu bytes, called from %s (%s)", A.Size, Info.dli_sname, Info.dli_fname);
    else if (dladdr(A.Caller, &Info))
        std::snprintf(Buf, sizeof Buf, "%zu bytes, called from %s+0x%zx (addr2line -Cfie names it)", A.Size,
                      Info.dli_fname,
                      static_cast<size_t>(static_cast<char*>(A.Caller) - static_cast<char*>(Info.dli_fbase)));
    else
        std::snprintf(Buf, sizeof Buf, "%zu bytes, called from %p", A.Size, A.Caller);
    return Buf;
}

// Each kind of allocation reaches the counter; without this a broken
// replacement would make the frame test pass on nothing.
TEST(AllocationCounter, SeesEveryWayOfAllocating) {
    typedef void (*TAllocate)();
    const struct {
        const char* Name;
        TAllocate Run;
    } Cases[] = {
        {"malloc", [] { void* P = std::malloc(10); Keep(P); std::free(P); }},
        {"calloc", [] { void* P = std::calloc(3, 4); Keep(P); std::free(P); }},
        {"realloc", [] { void* P = std::realloc(nullptr, 10); Keep(P); std::free(P); }},
        {"aligned_alloc", [] { void* P = aligned_alloc(64, 128); Keep(P); std::free(P); }},
        {"new", [] { int* P = new int(1); Keep(P); delete P; }},
        {"new[]", [] { int* P = new int[3]; Keep(P); delete[] P; }},
        {"aligned new", [] { struct alignas(64) TWide { char C[64]; }; TWide* P = new TWide; Keep(P); delete P; }},
        {"std::string", [] { std::string S(100, 'x'); Keep(&S[0]); }},
        {"strdup (inside libc)", [] { char* P = strdup("text"); Keep(P); std::free(P); }},
        {"fopen (inside libc)", [] { std::FILE* F = std::fopen("/proc/self/stat", "r"); if (F) std::fclose(F); }},
    };
    for (const auto& C : Cases) {
        Allocations = 0;
        Counting = true;
        C.Run();
        Counting = false;
        EXPECT_GE(Allocations, 1) << C.Name << " was not counted";
    }
}

// ------------------------------------------------------------ the frame path

const int WarmUp = 100;
const int Counted = 1000;

struct TWindow {
    int WritesBefore = 0;
    size_t StdoutBefore = 0;
    size_t WarpsBefore = 0;
    int SwapsBefore = 0;
    TVector PosBefore = {0, 0};
    float HeadBefore = 0, BodyBefore = 0;
};
TWindow Window;

// The real scene start-up with the recorder (textures get names), then
// GL calls that are not kept, from the first frame on.
void InitSceneThenQuietGL() {
    InitScene();
    GLRec.Recording = false;
}

void StopCounting() { Counting = false; }

// Called as the back end's event pump: plays the part of the X events.
bool ScriptedEvents() {
    const int Pass = Fake.ProcessCount;
    if (Pass == WarmUp + 1) {
        Window.WritesBefore = Fake.WriteCount;
        Window.StdoutBefore = Fake.Stdout.size();
        Window.WarpsBefore = Fake.MouseSets.size();
        Window.SwapsBefore = Fake.SwapCount;
        Window.PosBefore = PlayerPos;
        Window.HeadBefore = HeadAngle;
        Window.BodyBefore = BodyAngle;
        Allocations = 0;
        Counting = true;
    }
    // W, D and Left Shift held throughout; A and S now and then, so both
    // body-turn steps and every key branch of the frame run.
    Keys[KeyW] = Keys[KeyD] = Keys[KeyLShift] = true;
    Keys[KeyA] = Pass % 7 == 0;
    Keys[KeyS] = Pass % 11 == 0;
    // Pointer positions of every width, negative ones included.
    Fake.Mouse = {(Pass * 37) % 2300 - 600, (Pass * 53) % 12000 - 1000};
    if (Pass == WarmUp + Counted) Keys[KeyEscape] = true;
    return true;
}

TEST(FramePath, AThousandFramesAfterWarmUpAllocateNothing) {
    ResetFake();
    InstallGLRecorder();
    // The shipped images, so the textures are real ones.
    Fake.ExePath = KELVOR_EXE;
    const int Passes = WarmUp + Counted;
    // One reading at start-up and two per pass; 16 to 20 ms per frame from
    // just before the 32-bit wrap, so the clock and FPS bookkeeping run.
    uint32_t T = 0x7FFFFFFFu - 3000u;
    Fake.Stamps.push_back(static_cast<int32_t>(T));
    for (int I = 0; I < Passes + 2; ++I) {
        T += 16u + static_cast<uint32_t>(I % 5);
        Fake.Stamps.push_back(static_cast<int32_t>(T));
        T += static_cast<uint32_t>(I % 2);
        Fake.Stamps.push_back(static_cast<int32_t>(T));
    }
    // The fake records into these; room made now keeps its own growth out
    // of the count.
    Fake.Stdout.reserve(256 * 1024);
    Fake.MouseSets.reserve(static_cast<size_t>(Passes) + 16);
    Fake.OnProcessEvents = ScriptedEvents;
    OnInit = InitSceneThenQuietGL;
    OnFrame = DoFrame;
    OnClose = StopCounting;

    RunApp();
    Counting = false;

    ASSERT_EQ(Fake.ProcessCount, Passes);
    ASSERT_EQ(Fake.SwapCount - Window.SwapsBefore, Counted);
    EXPECT_NE(BodyTexture, 0u);
    std::string Where;
    for (long I = 0; I < Allocations && I < 8; ++I) Where += "\n  " + Describe(FirstAllocations[I]);
    EXPECT_EQ(Allocations, 0) << "first ones:" << Where;

    // One write per frame, each one whole line.
    EXPECT_EQ(Fake.WriteCount - Window.WritesBefore, Counted);
    const std::string Lines = Fake.Stdout.substr(Window.StdoutBefore);
    size_t Returns = 0;
    for (char C : Lines) Returns += C == '\r';
    EXPECT_EQ(Returns, static_cast<size_t>(Counted));
    EXPECT_EQ(Lines.compare(0, 18, "Mouse position X: "), 0);
    EXPECT_EQ(Lines.back(), '\r');
    // The branches really ran: the player walked, both angles turned, and
    // the pointer was put back every frame.
    EXPECT_EQ(Fake.MouseSets.size() - Window.WarpsBefore, static_cast<size_t>(Counted));
    EXPECT_NE(PlayerPos.X, Window.PosBefore.X);
    EXPECT_NE(PlayerPos.Y, Window.PosBefore.Y);
    EXPECT_GT(HeadAngle, Window.HeadBefore);
    EXPECT_GT(BodyAngle, Window.BodyBefore);
    EXPECT_TRUE(Quit);
}

}  // namespace
