#include "gl_recorder.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

TGLRecord GLRec;

namespace {

void Rec(const char* Format, ...) {
    if (!GLRec.Recording) return;
    char Buf[256];
    va_list Args;
    va_start(Args, Format);
    std::vsnprintf(Buf, sizeof Buf, Format, Args);
    va_end(Args);
    GLRec.Calls.emplace_back(Buf);
}

// %.9g round-trips a float, %.17g a double.
void GL15_API RecAlphaFunc(GLenum F, GLclampf R) { Rec("glAlphaFunc(%u, %.9g)", F, R); }
void GL15_API RecBegin(GLenum M) { Rec("glBegin(%u)", M); }
void GL15_API RecBindTexture(GLenum T, GLuint N) { Rec("glBindTexture(%u, %u)", T, N); }
void GL15_API RecClear(GLbitfield M) { Rec("glClear(%u)", M); }
void GL15_API RecClearColor(GLclampf R, GLclampf G, GLclampf B, GLclampf A) {
    Rec("glClearColor(%.9g, %.9g, %.9g, %.9g)", R, G, B, A);
}
void GL15_API RecColor3f(GLfloat R, GLfloat G, GLfloat B) { Rec("glColor3f(%.9g, %.9g, %.9g)", R, G, B); }
void GL15_API RecDeleteTextures(GLsizei N, const GLuint*) { Rec("glDeleteTextures(%d)", N); }
void GL15_API RecDepthFunc(GLenum F) { Rec("glDepthFunc(%u)", F); }
void GL15_API RecDisable(GLenum C) { Rec("glDisable(%u)", C); }
void GL15_API RecEnable(GLenum C) { Rec("glEnable(%u)", C); }
void GL15_API RecEnd() { Rec("glEnd()"); }
void GL15_API RecFinish() { Rec("glFinish()"); }
void GL15_API RecGenTextures(GLsizei N, GLuint* T) {
    for (GLsizei I = 0; I < N; ++I) {
        T[I] = GLRec.NextTexture++;
        GLRec.Generated.push_back(T[I]);
    }
    Rec("glGenTextures(%d)", N);
}
void GL15_API RecGetDoublev(GLenum P, GLdouble* V) {
    Rec("glGetDoublev(%u)", P);
    V[0] = 0;
}
void GL15_API RecGetFloatv(GLenum P, GLfloat* V) {
    Rec("glGetFloatv(%u)", P);
    V[0] = 0;
}
void GL15_API RecGetIntegerv(GLenum P, GLint* V) {
    Rec("glGetIntegerv(%u)", P);
    V[0] = 0;
}
const GLubyte* GL15_API RecGetString(GLenum N) {
    Rec("glGetString(%u)", N);
    return reinterpret_cast<const GLubyte*>("recorder");
}
void GL15_API RecGetTexImage(GLenum T, GLint L, GLenum F, GLenum Ty, GLvoid*) {
    Rec("glGetTexImage(%u, %d, %u, %u)", T, L, F, Ty);
}
void GL15_API RecGetTexLevelParameteriv(GLenum T, GLint L, GLenum P, GLint* V) {
    Rec("glGetTexLevelParameteriv(%u, %d, %u)", T, L, P);
    V[0] = 0;
}
void GL15_API RecHint(GLenum T, GLenum M) { Rec("glHint(%u, %u)", T, M); }
GLboolean GL15_API RecIsEnabled(GLenum C) {
    Rec("glIsEnabled(%u)", C);
    return 0;
}
GLboolean GL15_API RecIsTexture(GLuint N) {
    Rec("glIsTexture(%u)", N);
    return std::find(GLRec.Generated.begin(), GLRec.Generated.end(), N) != GLRec.Generated.end();
}
void GL15_API RecLoadIdentity() { Rec("glLoadIdentity()"); }
void GL15_API RecMatrixMode(GLenum M) { Rec("glMatrixMode(%u)", M); }
void GL15_API RecOrtho(GLdouble L, GLdouble R, GLdouble B, GLdouble T, GLdouble N, GLdouble F) {
    Rec("glOrtho(%.17g, %.17g, %.17g, %.17g, %.17g, %.17g)", L, R, B, T, N, F);
}
void GL15_API RecPixelStorei(GLenum P, GLint V) {
    Rec("glPixelStorei(%u, %d)", P, V);
    // GL ignores a value other than 1, 2, 4 or 8 (an error).
    if (P == GL_UNPACK_ALIGNMENT && (V == 1 || V == 2 || V == 4 || V == 8)) GLRec.UnpackAlignment = V;
}
void GL15_API RecPopMatrix() { Rec("glPopMatrix()"); }
void GL15_API RecPushMatrix() { Rec("glPushMatrix()"); }
void GL15_API RecReadPixels(GLint X, GLint Y, GLsizei W, GLsizei H, GLenum F, GLenum T, GLvoid*) {
    Rec("glReadPixels(%d, %d, %d, %d, %u, %u)", X, Y, W, H, F, T);
}
void GL15_API RecRotatef(GLfloat A, GLfloat X, GLfloat Y, GLfloat Z) {
    Rec("glRotatef(%.9g, %.9g, %.9g, %.9g)", A, X, Y, Z);
}
void GL15_API RecTexCoord2f(GLfloat S, GLfloat T) { Rec("glTexCoord2f(%.9g, %.9g)", S, T); }
void GL15_API RecTexEnvi(GLenum T, GLenum P, GLint V) { Rec("glTexEnvi(%u, %u, %d)", T, P, V); }
void GL15_API RecTexParameteri(GLenum T, GLenum P, GLint V) { Rec("glTexParameteri(%u, %u, %d)", T, P, V); }
void GL15_API RecTranslatef(GLfloat X, GLfloat Y, GLfloat Z) { Rec("glTranslatef(%.9g, %.9g, %.9g)", X, Y, Z); }
void GL15_API RecVertex2f(GLfloat X, GLfloat Y) { Rec("glVertex2f(%.9g, %.9g)", X, Y); }
void GL15_API RecViewport(GLint X, GLint Y, GLsizei W, GLsizei H) { Rec("glViewport(%d, %d, %d, %d)", X, Y, W, H); }
void GL15_API RecActiveTextureARB(GLenum T) { Rec("glActiveTextureARB(%u)", T); }
void GL15_API RecClientActiveTextureARB(GLenum T) { Rec("glClientActiveTextureARB(%u)", T); }
void GL15_API RecMultiTexCoord2fARB(GLenum T, GLfloat S, GLfloat U) { Rec("glMultiTexCoord2fARB(%u, %.9g, %.9g)", T, S, U); }
void GL15_API RecPerspective(GLdouble Fov, GLdouble Aspect, GLdouble N, GLdouble F) {
    Rec("gluPerspective(%.17g, %.17g, %.17g, %.17g)", Fov, Aspect, N, F);
}
GLint GL15_API RecBuild2DMipmaps(GLenum Target, GLint Internal, GLsizei W, GLsizei H, GLenum Format, GLenum Type,
                                 const void* Data) {
    Rec("gluBuild2DMipmaps(%u, %d, %d, %d, %u, %u)", Target, Internal, W, H, Format, Type);
    TMipmapUpload U{Internal, W, H, Format, Type, {}};
    size_t Components = Format == GL_RGBA ? 4 : Format == GL_RGB ? 3 : 0;
    size_t Row = static_cast<size_t>(W > 0 ? W : 0) * Components;
    size_t Rows = static_cast<size_t>(H > 0 ? H : 0);
    // Rows start at multiples of the alignment, as GL takes them: data
    // packed more tightly than GL was told is read past its rows (and past
    // its end, which a sanitizer reports).
    size_t Align = static_cast<size_t>(GLRec.UnpackAlignment);
    size_t Stride = (Row + Align - 1) / Align * Align;
    const uint8_t* Bytes = static_cast<const uint8_t*>(Data);
    if (Bytes)
        for (size_t R = 0; R < Rows; ++R) U.Data.insert(U.Data.end(), Bytes + R * Stride, Bytes + R * Stride + Row);
    GLRec.Uploads.push_back(std::move(U));
    return 0;
}

struct TRecEntry {
    const char* Name;
    void* Fn;
    void** Slot;
};

#define REC(Name, Fn) {#Name, reinterpret_cast<void*>(Fn), reinterpret_cast<void**>(&GL.Name)}
const TRecEntry Entries[] = {
    REC(glAlphaFunc, RecAlphaFunc),
    REC(glBegin, RecBegin),
    REC(glBindTexture, RecBindTexture),
    REC(glClear, RecClear),
    REC(glClearColor, RecClearColor),
    REC(glColor3f, RecColor3f),
    REC(glDeleteTextures, RecDeleteTextures),
    REC(glDepthFunc, RecDepthFunc),
    REC(glDisable, RecDisable),
    REC(glEnable, RecEnable),
    REC(glEnd, RecEnd),
    REC(glFinish, RecFinish),
    REC(glGenTextures, RecGenTextures),
    REC(glGetDoublev, RecGetDoublev),
    REC(glGetFloatv, RecGetFloatv),
    REC(glGetIntegerv, RecGetIntegerv),
    REC(glGetString, RecGetString),
    REC(glGetTexImage, RecGetTexImage),
    REC(glGetTexLevelParameteriv, RecGetTexLevelParameteriv),
    REC(glHint, RecHint),
    REC(glIsEnabled, RecIsEnabled),
    REC(glIsTexture, RecIsTexture),
    REC(glLoadIdentity, RecLoadIdentity),
    REC(glMatrixMode, RecMatrixMode),
    REC(glOrtho, RecOrtho),
    REC(glPixelStorei, RecPixelStorei),
    REC(glPopMatrix, RecPopMatrix),
    REC(glPushMatrix, RecPushMatrix),
    REC(glReadPixels, RecReadPixels),
    REC(glRotatef, RecRotatef),
    REC(glTexCoord2f, RecTexCoord2f),
    REC(glTexEnvi, RecTexEnvi),
    REC(glTexParameteri, RecTexParameteri),
    REC(glTranslatef, RecTranslatef),
    REC(glVertex2f, RecVertex2f),
    REC(glViewport, RecViewport),
    REC(glActiveTextureARB, RecActiveTextureARB),
    REC(glClientActiveTextureARB, RecClientActiveTextureARB),
    REC(glMultiTexCoord2fARB, RecMultiTexCoord2fARB),
    REC(gluPerspective, RecPerspective),
    REC(gluBuild2DMipmaps, RecBuild2DMipmaps),
};
#undef REC

}  // namespace

void* RecorderEntry(const char* Name) {
    for (const TRecEntry& E : Entries)
        if (std::strcmp(E.Name, Name) == 0) return E.Fn;
    return nullptr;
}

void InstallGLRecorder() {
    GLRec = TGLRecord();
    for (const TRecEntry& E : Entries) *E.Slot = E.Fn;
}

std::vector<std::string> CallsNamed(const std::string& Prefix) {
    std::vector<std::string> Out;
    for (const std::string& C : GLRec.Calls)
        if (C.compare(0, Prefix.size(), Prefix) == 0 && C.size() > Prefix.size() && C[Prefix.size()] == '(')
            Out.push_back(C);
    return Out;
}
