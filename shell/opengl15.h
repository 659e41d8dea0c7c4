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

enum : GLenum {
    GL_FALSE_ = 0,
    GL_QUADS = 0x0007,
    GL_LESS = 0x0201,
    GL_GREATER = 0x0204,
    GL_CULL_FACE = 0x0B44,
    GL_DEPTH_TEST = 0x0B71,
    GL_DEPTH_FUNC = 0x0B74,
    GL_MATRIX_MODE = 0x0BA0,
    GL_VIEWPORT = 0x0BA2,
    GL_MODELVIEW_MATRIX = 0x0BA6,
    GL_PROJECTION_MATRIX = 0x0BA7,
    GL_ALPHA_TEST = 0x0BC0,
    GL_ALPHA_TEST_FUNC = 0x0BC1,
    GL_ALPHA_TEST_REF = 0x0BC2,
    GL_COLOR_CLEAR_VALUE = 0x0C22,
    GL_PERSPECTIVE_CORRECTION_HINT = 0x0C50,
    GL_UNPACK_ALIGNMENT = 0x0CF5,
    GL_PACK_ALIGNMENT = 0x0D05,
    GL_TEXTURE_2D = 0x0DE1,
    GL_TEXTURE_BINDING_2D = 0x8069,
    GL_TEXTURE_WIDTH = 0x1000,
    GL_TEXTURE_HEIGHT = 0x1001,
    GL_NICEST = 0x1102,
    GL_UNSIGNED_BYTE = 0x1401,
    GL_MODELVIEW = 0x1700,
    GL_PROJECTION = 0x1701,
    GL_RGB = 0x1907,
    GL_RGBA = 0x1908,
    GL_VENDOR = 0x1F00,
    GL_RENDERER = 0x1F01,
    GL_VERSION = 0x1F02,
    GL_MODULATE = 0x2100,
    GL_TEXTURE_ENV_MODE = 0x2200,
    GL_TEXTURE_ENV = 0x2300,
    GL_LINEAR = 0x2601,
    GL_TEXTURE_MAG_FILTER = 0x2800,
    GL_TEXTURE_MIN_FILTER = 0x2801,
    GL_ACTIVE_TEXTURE_ARB = 0x84E0,
    GL_TEXTURE0_ARB = 0x84C0,
};

enum : GLbitfield {
    GL_DEPTH_BUFFER_BIT = 0x00000100,
    GL_COLOR_BUFFER_BIT = 0x00004000,
};

struct TOpenGL15 {
    // GL 1.1 core, resolved by ResolveOpenGL15Core (first step of InitGL).
    void(GL15_API* glAlphaFunc)(GLenum func, GLclampf ref);
    void(GL15_API* glBegin)(GLenum mode);
    void(GL15_API* glBindTexture)(GLenum target, GLuint texture);
    void(GL15_API* glClear)(GLbitfield mask);
    void(GL15_API* glClearColor)(GLclampf r, GLclampf g, GLclampf b, GLclampf a);
    void(GL15_API* glColor3f)(GLfloat r, GLfloat g, GLfloat b);
    void(GL15_API* glDeleteTextures)(GLsizei n, const GLuint* textures);
    void(GL15_API* glDepthFunc)(GLenum func);
    void(GL15_API* glDisable)(GLenum cap);
    void(GL15_API* glEnable)(GLenum cap);
    void(GL15_API* glEnd)();
    void(GL15_API* glFinish)();
    void(GL15_API* glGenTextures)(GLsizei n, GLuint* textures);
    void(GL15_API* glGetDoublev)(GLenum pname, GLdouble* params);
    void(GL15_API* glGetFloatv)(GLenum pname, GLfloat* params);
    void(GL15_API* glGetIntegerv)(GLenum pname, GLint* params);
    const GLubyte*(GL15_API* glGetString)(GLenum name);
    void(GL15_API* glGetTexImage)(GLenum target, GLint level, GLenum format, GLenum type, GLvoid* pixels);
    void(GL15_API* glGetTexLevelParameteriv)(GLenum target, GLint level, GLenum pname, GLint* params);
    void(GL15_API* glHint)(GLenum target, GLenum mode);
    GLboolean(GL15_API* glIsEnabled)(GLenum cap);
    GLboolean(GL15_API* glIsTexture)(GLuint texture);
    void(GL15_API* glLoadIdentity)();
    void(GL15_API* glMatrixMode)(GLenum mode);
    void(GL15_API* glOrtho)(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f);
    void(GL15_API* glPixelStorei)(GLenum pname, GLint param);
    void(GL15_API* glPopMatrix)();
    void(GL15_API* glPushMatrix)();
    void(GL15_API* glReadPixels)(GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, GLvoid* pixels);
    void(GL15_API* glRotatef)(GLfloat angle, GLfloat x, GLfloat y, GLfloat z);
    void(GL15_API* glTexCoord2f)(GLfloat s, GLfloat t);
    void(GL15_API* glTexEnvi)(GLenum target, GLenum pname, GLint param);
    void(GL15_API* glTexParameteri)(GLenum target, GLenum pname, GLint param);
    void(GL15_API* glTranslatef)(GLfloat x, GLfloat y, GLfloat z);
    void(GL15_API* glVertex2f)(GLfloat x, GLfloat y);
    void(GL15_API* glViewport)(GLint x, GLint y, GLsizei w, GLsizei h);

    // ARB multitexture, resolved with the core; a GL without the extension
    // gets do-nothing stand-ins so callers never jump through null.
    void(GL15_API* glActiveTextureARB)(GLenum texture);
    void(GL15_API* glClientActiveTextureARB)(GLenum texture);
    void(GL15_API* glMultiTexCoord2fARB)(GLenum target, GLfloat s, GLfloat t);

    // GLU, resolved when the libraries are opened.
    void(GL15_API* gluPerspective)(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar);
    GLint(GL15_API* gluBuild2DMipmaps)(GLenum target, GLint internalFormat, GLsizei width, GLsizei height,
                                       GLenum format, GLenum type, const void* data);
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
