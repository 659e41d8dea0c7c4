// SPDX-License-Identifier: Zlib
// OpenGL15: our own binding to the GL and GLU libraries.
//
// Every GL and GLU call of the program goes through the table `GL`. The
// libraries are opened by file name and the entry points resolved by name,
// so no system GL header is needed and a test can swap any entry for a
// recording function (copy the table to save it, assign it back to restore).
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#define GL15_API __stdcall
#else
#define GL15_API
#endif

typedef unsigned int GLenum;
typedef unsigned int GLbitfield;
typedef unsigned int GLuint;
typedef int GLint;
typedef int GLsizei;
typedef unsigned char GLboolean;
typedef unsigned char GLubyte;
typedef float GLfloat;
typedef float GLclampf;
typedef double GLdouble;
typedef void GLvoid;

// The constants the program and its tests use, (name, value) each; the test
// recorder prints enums by these names.
#define GL15_ENUMS(X)                         \
    X(GL_QUADS, 0x0007)                       \
    X(GL_LESS, 0x0201)                        \
    X(GL_GREATER, 0x0204)                     \
    X(GL_CULL_FACE, 0x0B44)                   \
    X(GL_DEPTH_TEST, 0x0B71)                  \
    X(GL_DEPTH_FUNC, 0x0B74)                  \
    X(GL_MATRIX_MODE, 0x0BA0)                 \
    X(GL_VIEWPORT, 0x0BA2)                    \
    X(GL_MODELVIEW_MATRIX, 0x0BA6)            \
    X(GL_PROJECTION_MATRIX, 0x0BA7)           \
    X(GL_ALPHA_TEST, 0x0BC0)                  \
    X(GL_ALPHA_TEST_FUNC, 0x0BC1)             \
    X(GL_ALPHA_TEST_REF, 0x0BC2)              \
    X(GL_COLOR_CLEAR_VALUE, 0x0C22)           \
    X(GL_PERSPECTIVE_CORRECTION_HINT, 0x0C50) \
    X(GL_UNPACK_ALIGNMENT, 0x0CF5)            \
    X(GL_PACK_ALIGNMENT, 0x0D05)              \
    X(GL_TEXTURE_2D, 0x0DE1)                  \
    X(GL_TEXTURE_BINDING_2D, 0x8069)          \
    X(GL_TEXTURE_WIDTH, 0x1000)               \
    X(GL_TEXTURE_HEIGHT, 0x1001)              \
    X(GL_NICEST, 0x1102)                      \
    X(GL_UNSIGNED_BYTE, 0x1401)               \
    X(GL_MODELVIEW, 0x1700)                   \
    X(GL_PROJECTION, 0x1701)                  \
    X(GL_RGB, 0x1907)                         \
    X(GL_RGBA, 0x1908)                        \
    X(GL_VENDOR, 0x1F00)                      \
    X(GL_RENDERER, 0x1F01)                    \
    X(GL_VERSION, 0x1F02)                     \
    X(GL_MODULATE, 0x2100)                    \
    X(GL_TEXTURE_ENV_MODE, 0x2200)            \
    X(GL_TEXTURE_ENV, 0x2300)                 \
    X(GL_LINEAR, 0x2601)                      \
    X(GL_TEXTURE_MAG_FILTER, 0x2800)          \
    X(GL_TEXTURE_MIN_FILTER, 0x2801)          \
    X(GL_ACTIVE_TEXTURE_ARB, 0x84E0)          \
    X(GL_TEXTURE0_ARB, 0x84C0)

// The bits of glClear's mask, in the order the recorder names them.
#define GL15_BITS(X)                   \
    X(GL_COLOR_BUFFER_BIT, 0x00004000) \
    X(GL_DEPTH_BUFFER_BIT, 0x00000100)

#define GL15_CONSTANT(Name, Value) Name = Value,
enum : GLenum { GL15_ENUMS(GL15_CONSTANT) };
enum : GLbitfield { GL15_BITS(GL15_CONSTANT) };
#undef GL15_CONSTANT

// The entry points, a row each: X(T, return type, name, parameters, kinds).
// T is what the list was given, passed on so that one row macro serves every
// table of entry points (GL15_ENTRY_POINT below, for the window system's
// too). Kinds tell the test recorder how to print the parameters, a letter
// each:
//   e  a GL enum, by its name above (a number when it has none)
//   b  a bitfield, by the names of its bits
//   n  a number
//   -  nothing (data, or a place for results)

// GL 1.1 core, resolved by ResolveOpenGL15Core (first step of InitGL).
#define GL15_CORE_ENTRY_POINTS(X, T)                                                                               \
    X(T, void, glAlphaFunc, (GLenum func, GLclampf ref), "en")                                                     \
    X(T, void, glBegin, (GLenum mode), "e")                                                                        \
    X(T, void, glBindTexture, (GLenum target, GLuint texture), "en")                                               \
    X(T, void, glClear, (GLbitfield mask), "b")                                                                    \
    X(T, void, glClearColor, (GLclampf r, GLclampf g, GLclampf b, GLclampf a), "nnnn")                             \
    X(T, void, glColor3f, (GLfloat r, GLfloat g, GLfloat b), "nnn")                                                \
    X(T, void, glDepthFunc, (GLenum func), "e")                                                                    \
    X(T, void, glDisable, (GLenum cap), "e")                                                                       \
    X(T, void, glEnable, (GLenum cap), "e")                                                                        \
    X(T, void, glEnd, (), "")                                                                                      \
    X(T, void, glGenTextures, (GLsizei n, GLuint* textures), "n-")                                                 \
    X(T, void, glGetDoublev, (GLenum pname, GLdouble* params), "e-")                                               \
    X(T, void, glGetIntegerv, (GLenum pname, GLint* params), "e-")                                                 \
    X(T, const GLubyte*, glGetString, (GLenum name), "e")                                                          \
    X(T, void, glGetTexImage, (GLenum target, GLint level, GLenum format, GLenum type, GLvoid* pixels),            \
      "enee-")                                                                                                     \
    X(T, void, glGetTexLevelParameteriv, (GLenum target, GLint level, GLenum pname, GLint* params), "ene-")        \
    X(T, void, glHint, (GLenum target, GLenum mode), "ee")                                                         \
    X(T, GLboolean, glIsEnabled, (GLenum cap), "e")                                                                \
    X(T, GLboolean, glIsTexture, (GLuint texture), "n")                                                            \
    X(T, void, glLoadIdentity, (), "")                                                                             \
    X(T, void, glMatrixMode, (GLenum mode), "e")                                                                   \
    X(T, void, glOrtho, (GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f), "nnnnnn")        \
    X(T, void, glPixelStorei, (GLenum pname, GLint param), "en")                                                   \
    X(T, void, glPopMatrix, (), "")                                                                                \
    X(T, void, glPushMatrix, (), "")                                                                               \
    X(T, void, glReadPixels, (GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, GLvoid* pixels), \
      "nnnnee-")                                                                                                   \
    X(T, void, glRotatef, (GLfloat angle, GLfloat x, GLfloat y, GLfloat z), "nnnn")                                \
    X(T, void, glTexCoord2f, (GLfloat s, GLfloat t), "nn")                                                         \
    X(T, void, glTexEnvi, (GLenum target, GLenum pname, GLint param), "eee")                                       \
    X(T, void, glTexParameteri, (GLenum target, GLenum pname, GLint param), "eee")                                 \
    X(T, void, glTranslatef, (GLfloat x, GLfloat y, GLfloat z), "nnn")                                             \
    X(T, void, glVertex2f, (GLfloat x, GLfloat y), "nn")                                                           \
    X(T, void, glViewport, (GLint x, GLint y, GLsizei w, GLsizei h), "nnnn")

// ARB multitexture, resolved with the core: by the ARB name, then by the
// core 1.3 name (the same without "ARB"); a GL with neither gets a stand-in
// that does nothing, so callers never jump through null.
#define GL15_MULTITEXTURE_ENTRY_POINTS(X, T) \
    X(T, void, glActiveTextureARB, (GLenum texture), "e")

// GLU, resolved when the libraries are opened.
#define GL15_GLU_ENTRY_POINTS(X, T)                                                                     \
    X(T, void, gluPerspective, (GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar), "nnnn") \
    X(T, GLint, gluBuild2DMipmaps,                                                                      \
      (GLenum target, GLint internalFormat, GLsizei width, GLsizei height, GLenum format, GLenum type,  \
       const void* data),                                                                               \
      "eennee-")

#define GL15_ENTRY_POINTS(X, T)          \
    GL15_CORE_ENTRY_POINTS(X, T)         \
    GL15_MULTITEXTURE_ENTRY_POINTS(X, T) \
    GL15_GLU_ENTRY_POINTS(X, T)

// For a row of any list: the table's slot (T unused), and the resolver's
// entry naming that slot of the table T (see TEntryPoint).
#define GL15_POINTER(T, Ret, Name, Params, ...) Ret(GL15_API* Name) Params;
#define GL15_ENTRY_POINT(T, Ret, Name, ...) {#Name, reinterpret_cast<void**>(&T.Name)},

struct TOpenGL15 {
    GL15_ENTRY_POINTS(GL15_POINTER, GL)
};

extern TOpenGL15 GL;

// Opens the two libraries by file name and resolves the GLU entry points.
// On failure returns false and leaves a one-line reason in OpenGL15Error().
bool LoadOpenGL15(const char* GLLibName, const char* GLULibName);

// Resolves the core GL and ARB multitexture entry points from the opened GL
// library. Needs a current context on platforms that hand out per-context
// addresses. Returns false (reason in OpenGL15Error()) if a core one is missing.
bool ResolveOpenGL15Core();

// The opened GL library (null before LoadOpenGL15 succeeded); back ends
// resolve their window-system entry points from it.
void* OpenGL15Library();

const char* OpenGL15Error();
