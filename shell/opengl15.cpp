// SPDX-License-Identifier: Zlib
#include "opengl15.h"

#include <string>

#include "backend.h"

using namespace kelvor_shell;

TOpenGL15 GL;

namespace {

void* GLLibrary = nullptr;
void* GLULibrary = nullptr;
std::string Error;

typedef TEntryPoint TEntry;

const TEntry CoreEntries[] = {GL15_CORE_ENTRY_POINTS(GL15_ENTRY_POINT, GL)};
const TEntry GLUEntries[] = {GL15_GLU_ENTRY_POINTS(GL15_ENTRY_POINT, GL)};

// A stand-in that does nothing, for an entry point of type F.
template <typename F>
struct TDoNothing;
template <typename R, typename... A>
struct TDoNothing<R(GL15_API*)(A...)> {
    // R() is also valid for void, so one definition covers entries with and without a result.
    static R GL15_API Call(A...) { return R(); }
};

struct TOptionalEntry {
    TEntry Entry;
    void* StandIn;
};

#define GL15_OPTIONAL_ENTRY_POINT(T, Ret, Name, ...) \
    {GL15_ENTRY_POINT(T, Ret, Name) reinterpret_cast<void*>(&TDoNothing<decltype(T.Name)>::Call)},
const TOptionalEntry MultitextureEntries[] = {GL15_MULTITEXTURE_ENTRY_POINTS(GL15_OPTIONAL_ENTRY_POINT, GL)};
#undef GL15_OPTIONAL_ENTRY_POINT

// Fills every slot of a table with Lookup; false, naming the first entry
// point that cannot be had, when one is missing.
bool ResolveTable(void* Library, const TEntry* Entries, size_t Count, void* (*Lookup)(void*, const char*),
                  const char* LibName, std::string& Reason) {
    // On failure the slots before the missing one stay filled, its own is null and later ones are
    // untouched.
    for (size_t I = 0; I < Count; ++I) {
        *Entries[I].Slot = Library ? Lookup(Library, Entries[I].Name) : nullptr;
        if (!*Entries[I].Slot) {
            Reason = std::string(LibName) + " has no entry point " + Entries[I].Name;
            return false;
        }
    }
    return true;
}

// An ARB multitexture entry point by its name, else by the core 1.3 name
// (the same without "ARB"), else the stand-in.
void* MultitextureEntry(const TOptionalEntry& E) {
    void* P = GLEntryPoint(GLLibrary, E.Entry.Name);
    if (P) return P;
    std::string Core(E.Entry.Name);
    // glActiveTextureARB, 18 characters, is cut to 15 and looked up as glActiveTexture.
    if (Core.size() > 3 && Core.compare(Core.size() - 3, 3, "ARB") == 0) Core.resize(Core.size() - 3);
    P = GLEntryPoint(GLLibrary, Core.c_str());
    return P ? P : E.StandIn;
}

}  // namespace

bool LoadOpenGL15(const char* GLLibName, const char* GLULibName) {
    // An open handle is kept, so a call repeated after a GLU failure does not reopen GL, and its
    // GLLibName goes unused.
    if (!GLLibrary) GLLibrary = OpenLibrary(GLLibName);
    if (!GLLibrary) {
        Error = std::string("cannot load the GL library ") + GLLibName + ": " + LibraryError();
        return false;
    }
    if (!GLULibrary) GLULibrary = OpenLibrary(GLULibName);
    if (!GLULibrary) {
        Error = std::string("cannot load the GLU library ") + GLULibName + ": " + LibraryError();
        return false;
    }
    return ResolveTable(GLULibrary, GLUEntries, sizeof GLUEntries / sizeof GLUEntries[0], LibrarySymbol, GLULibName,
                        Error);
}

bool ResolveOpenGL15Core() {
    if (!GLLibrary) {
        Error = "the GL library is not loaded";
        return false;
    }
    if (!ResolveTable(GLLibrary, CoreEntries, sizeof CoreEntries / sizeof CoreEntries[0], GLEntryPoint,
                      "the GL library", Error))
        return false;
    for (const TOptionalEntry& E : MultitextureEntries) *E.Entry.Slot = MultitextureEntry(E);
    return true;
}

// The reason goes to the caller's string, not to Error. With no GL library open, the first entry
// is reported missing.
bool kelvor_shell::BindWindowSystem(std::string& Reason) {
    return ResolveTable(GLLibrary, WindowSystemEntryPoints, WindowSystemEntryPointCount, LibrarySymbol, GLLibraryName,
                        Reason);
}

void* OpenGL15Library() { return GLLibrary; }

// Points into Error, so a later failure that rewrites the string can invalidate it.
const char* OpenGL15Error() { return Error.c_str(); }
