// SPDX-License-Identifier: Zlib
#include "gl_recorder.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <type_traits>

TGLRecord GLRec;

namespace {

struct TNamed {
    GLenum Value;
    const char* Name;
};
#define REC_NAMED(Name, Value) {Name, #Name},
const TNamed EnumNames[] = {GL15_ENUMS(REC_NAMED)};
const TNamed BitNames[] = {GL15_BITS(REC_NAMED)};
#undef REC_NAMED

// The entry points by number, with their names and parameter kinds.
#define REC_ID(T, Ret, Name, ...) Id_##Name,
enum TId { GL15_ENTRY_POINTS(REC_ID, _) };
#undef REC_ID

struct TDescription {
    const char* Name;
    const char* Kinds;
};
#define REC_DESCRIPTION(T, Ret, Name, Params, Kinds) {#Name, Kinds},
constexpr TDescription Descriptions[] = {GL15_ENTRY_POINTS(REC_DESCRIPTION, _)};
#undef REC_DESCRIPTION

// Whether a parameter of type A can be printed as Kind.
template <typename A>
constexpr bool Fits(char Kind) {
    if constexpr (std::is_pointer_v<A>) return Kind == '-';
    else if constexpr (std::is_floating_point_v<A>) return Kind == 'n';
    else if constexpr (std::is_same_v<A, GLenum>) return Kind == 'e' || Kind == 'b' || Kind == 'n';  // GLuint too
    else if constexpr (std::is_same_v<A, GLint>) return Kind == 'e' || Kind == 'n';
    else return false;
}

// One letter of Kinds for each of the parameters A, and each fits.
template <typename... A>
constexpr bool KindsFit(const char* Kinds) {
    size_t I = 0;
    bool Ok = true;
    ((Ok = Ok && Kinds[I] != 0 && Fits<A>(Kinds[I]), ++I), ...);
    return Ok && Kinds[I] == 0;
}

// A call's text, built in place: nothing is allocated until it is kept.
struct TLine {
    char Text[256];
    size_t Length;
    bool First;  // no parameter printed yet
};

void Put(TLine& L, const char* Format, ...) {
    va_list Args;
    va_start(Args, Format);
    int N = std::vsnprintf(L.Text + L.Length, sizeof L.Text - L.Length, Format, Args);
    va_end(Args);
    if (N > 0) L.Length = std::min(L.Length + static_cast<size_t>(N), sizeof L.Text - 1);
}

void PutEnum(TLine& L, GLenum V) {
    for (const TNamed& N : EnumNames)
        if (N.Value == V) return Put(L, "%s", N.Name);
    // Texture units read as the code writes them: the first unit plus an offset.
    if (V > GL_TEXTURE0_ARB && V < GL_TEXTURE0_ARB + 32) return Put(L, "GL_TEXTURE0_ARB + %u", V - GL_TEXTURE0_ARB);
    Put(L, "%u", V);
}

void PutBits(TLine& L, GLbitfield V) {
    if (V == 0) return Put(L, "0");
    const char* Separator = "";
    for (const TNamed& N : BitNames)
        if ((V & N.Value) == N.Value) {
            Put(L, "%s%s", Separator, N.Name);
            V &= ~N.Value;
            Separator = " | ";
        }
    if (V) Put(L, "%s%u", Separator, V);
}

// %.9g round-trips a float, %.17g a double.
template <typename A>
void PutParameter(TLine& L, char Kind, A V) {
    if constexpr (std::is_pointer_v<A>) {
        return;
    } else {
        if (!L.First) Put(L, ", ");
        L.First = false;
        if constexpr (std::is_same_v<A, float>) {
            Put(L, "%.9g", static_cast<double>(V));
        } else if constexpr (std::is_floating_point_v<A>) {
            Put(L, "%.17g", static_cast<double>(V));
        } else if constexpr (std::is_signed_v<A>) {
            if (Kind == 'e' && V >= 0)
                PutEnum(L, static_cast<GLenum>(V));
            else
                Put(L, "%d", static_cast<int>(V));
        } else if (Kind == 'b') {
            PutBits(L, V);
        } else if (Kind == 'e') {
            PutEnum(L, V);
        } else {
            Put(L, "%u", static_cast<unsigned>(V));
        }
    }
}

template <typename... A>
void Record(TId Id, A... Args) {
    if (!GLRec.Recording) return;
    const TDescription& D = Descriptions[Id];
    TLine L;
    L.Length = 0;
    L.First = true;
    Put(L, "%s(", D.Name);
    size_t I = 0;
    (PutParameter(L, D.Kinds[I++], Args), ...);
    Put(L, ")");
    GLRec.Calls.emplace_back(L.Text, L.Length);
}

// What a stand-in does besides recording the call: by default nothing, its
// result zero; the overloads below, for the entry point of the tag.
template <TId Id>
struct TTag {};

template <TId Id, typename... A>
void Reply(TTag<Id>, A...) {}

void Reply(TTag<Id_glGenTextures>, GLsizei N, GLuint* T) {
    for (GLsizei I = 0; I < N; ++I) {
        T[I] = GLRec.NextTexture++;
        GLRec.Generated.push_back(T[I]);
    }
}
void Reply(TTag<Id_glGetDoublev>, GLenum, GLdouble* V) { V[0] = 0; }
void Reply(TTag<Id_glGetIntegerv>, GLenum P, GLint* V) { V[0] = P == GL_UNPACK_ALIGNMENT ? GLRec.UnpackAlignment : 0; }
const GLubyte* Reply(TTag<Id_glGetString>, GLenum) { return reinterpret_cast<const GLubyte*>("recorder"); }
void Reply(TTag<Id_glGetTexLevelParameteriv>, GLenum, GLint, GLenum, GLint* V) { V[0] = 0; }
// As in GL: a name is a texture once it has been bound, not when
// glGenTextures hands it out.
void Reply(TTag<Id_glBindTexture>, GLenum, GLuint N) {
    if (N != 0 && std::find(GLRec.Textures.begin(), GLRec.Textures.end(), N) == GLRec.Textures.end())
        GLRec.Textures.push_back(N);
}
GLboolean Reply(TTag<Id_glIsTexture>, GLuint N) {
    return std::find(GLRec.Textures.begin(), GLRec.Textures.end(), N) != GLRec.Textures.end();
}
void Reply(TTag<Id_glPixelStorei>, GLenum P, GLint V) {
    // GL ignores a value other than 1, 2, 4 or 8 (an error).
    if (P == GL_UNPACK_ALIGNMENT && (V == 1 || V == 2 || V == 4 || V == 8)) GLRec.UnpackAlignment = V;
}
GLint Reply(TTag<Id_gluBuild2DMipmaps>, GLenum, GLint Internal, GLsizei W, GLsizei H, GLenum Format, GLenum Type,
            const void* Data) {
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

// The stand-in for entry point Id of type F.
template <TId Id, typename F>
struct TStandIn;
template <TId Id, typename R, typename... A>
struct TStandIn<Id, R(GL15_API*)(A...)> {
    static_assert(KindsFit<A...>(Descriptions[Id].Kinds), "an entry point's kinds do not fit its parameters");
    static R GL15_API Call(A... Args) {
        Record(Id, Args...);
        if constexpr (std::is_void_v<decltype(Reply(TTag<Id>(), Args...))>) {
            Reply(TTag<Id>(), Args...);
            return R();
        } else {
            return Reply(TTag<Id>(), Args...);
        }
    }
};

struct TRecEntry {
    const char* Name;
    void* Fn;
    void** Slot;
};

#define REC_ENTRY(T, Ret, Name, ...) \
    {#Name, reinterpret_cast<void*>(&TStandIn<Id_##Name, decltype(T.Name)>::Call), reinterpret_cast<void**>(&T.Name)},
const TRecEntry Entries[] = {GL15_ENTRY_POINTS(REC_ENTRY, GL)};
#undef REC_ENTRY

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
