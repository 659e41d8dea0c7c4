#include "opengl15.h"

#include <string>

#include "backend.h"

TOpenGL15 GL;

namespace {

void* GLLibrary = nullptr;
void* GLULibrary = nullptr;
std::string Error;

typedef TEntryPoint TEntry;

#define GL15_ENTRY(Name) {#Name, reinterpret_cast<void**>(&GL.Name)}

const TEntry CoreEntries[] = {
    GL15_ENTRY(glAlphaFunc),     GL15_ENTRY(glBegin),          GL15_ENTRY(glBindTexture),
    GL15_ENTRY(glClear),         GL15_ENTRY(glClearColor),     GL15_ENTRY(glColor3f),
    GL15_ENTRY(glDeleteTextures), GL15_ENTRY(glDepthFunc),     GL15_ENTRY(glDisable),
    GL15_ENTRY(glEnable),        GL15_ENTRY(glEnd),            GL15_ENTRY(glFinish),
    GL15_ENTRY(glGenTextures),   GL15_ENTRY(glGetDoublev),     GL15_ENTRY(glGetFloatv),
    GL15_ENTRY(glGetIntegerv),   GL15_ENTRY(glGetString),      GL15_ENTRY(glGetTexImage),
    GL15_ENTRY(glGetTexLevelParameteriv), GL15_ENTRY(glHint),  GL15_ENTRY(glIsEnabled),
    GL15_ENTRY(glIsTexture),     GL15_ENTRY(glLoadIdentity),   GL15_ENTRY(glMatrixMode),
    GL15_ENTRY(glOrtho),         GL15_ENTRY(glPixelStorei),    GL15_ENTRY(glPopMatrix),
    GL15_ENTRY(glPushMatrix),    GL15_ENTRY(glReadPixels),     GL15_ENTRY(glRotatef),
    GL15_ENTRY(glTexCoord2f),    GL15_ENTRY(glTexEnvi),        GL15_ENTRY(glTexParameteri),
    GL15_ENTRY(glTranslatef),    GL15_ENTRY(glVertex2f),       GL15_ENTRY(glViewport),
};

const TEntry GLUEntries[] = {
    GL15_ENTRY(gluPerspective),
    GL15_ENTRY(gluBuild2DMipmaps),
};

#undef GL15_ENTRY

void GL15_API NoActiveTexture(GLenum) {}
void GL15_API NoMultiTexCoord2f(GLenum, GLfloat, GLfloat) {}

// Fills every slot of a table with Lookup; false, naming the first entry
// point that cannot be had, when one is missing.
bool ResolveTable(void* Library, const TEntry* Entries, size_t Count, void* (*Lookup)(void*, const char*),
                  const char* LibName, std::string& Reason) {
    for (size_t I = 0; I < Count; ++I) {
        *Entries[I].Slot = Library ? Lookup(Library, Entries[I].Name) : nullptr;
        if (!*Entries[I].Slot) {
            Reason = std::string(LibName) + " has no entry point " + Entries[I].Name;
            return false;
        }
    }
    return true;
}

// The multitexture entry points: the ARB name first, then the core 1.3
// name, then a stand-in that does nothing.
void* MultitextureEntry(const char* ArbName, const char* CoreName) {
    void* P = GLEntryPoint(GLLibrary, ArbName);
    return P ? P : GLEntryPoint(GLLibrary, CoreName);
}

}  // namespace

bool LoadOpenGL15(const char* GLLibName, const char* GLULibName) {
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
    void* P = MultitextureEntry("glActiveTextureARB", "glActiveTexture");
    GL.glActiveTextureARB = P ? reinterpret_cast<decltype(GL.glActiveTextureARB)>(P) : NoActiveTexture;
    P = MultitextureEntry("glClientActiveTextureARB", "glClientActiveTexture");
    GL.glClientActiveTextureARB = P ? reinterpret_cast<decltype(GL.glClientActiveTextureARB)>(P) : NoActiveTexture;
    P = MultitextureEntry("glMultiTexCoord2fARB", "glMultiTexCoord2f");
    GL.glMultiTexCoord2fARB = P ? reinterpret_cast<decltype(GL.glMultiTexCoord2fARB)>(P) : NoMultiTexCoord2f;
    return true;
}

bool BindWindowSystem(std::string& Reason) {
    return ResolveTable(GLLibrary, WindowSystemEntryPoints, WindowSystemEntryPointCount, LibrarySymbol, GLLibraryName,
                        Reason);
}

void* OpenGL15Library() { return GLLibrary; }

const char* OpenGL15Error() { return Error.c_str(); }
