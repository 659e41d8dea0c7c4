// SPDX-License-Identifier: Zlib
#include "backend.h"
#include "wnd_util.h"

using namespace kelvor_shell;

int32_t FileMode = fmOpenReadWrite;

// Both scans stop before the final character, so a trailing separator is
// never the one that splits.
static long LastSeparatorBeforeEnd(const std::string& Path) {
    for (long I = static_cast<long>(Path.size()) - 2; I >= 0; --I)
        if (Path[static_cast<size_t>(I)] == PathSeparator) return I;
    return -1;
}

std::string ExtractDir(const std::string& Path) {
    long I = LastSeparatorBeforeEnd(Path);
    return I < 0 ? std::string() : Path.substr(0, static_cast<size_t>(I) + 1);
}

std::string ExtractName(const std::string& Path) {
    long I = LastSeparatorBeforeEnd(Path);
    return I < 0 ? Path : Path.substr(static_cast<size_t>(I) + 1);
}

std::string JoinPath(const std::string& Dir, const std::string& Name) { return Dir + Name + PathSeparator; }

std::string ChangeExt(const std::string& Path, const std::string& Ext) {
    size_t Dot = Path.find('.');
    return (Dot == std::string::npos ? std::string() : Path.substr(0, Dot)) + Ext;
}

std::string IntToText(int32_t Value) {
    // Built from the unsigned magnitude so that -2^31 needs no special case.
    uint32_t Magnitude = Value < 0 ? 0u - static_cast<uint32_t>(Value) : static_cast<uint32_t>(Value);
    char Buf[12];
    char* P = Buf + sizeof Buf;
    do {
        *--P = static_cast<char>('0' + Magnitude % 10);
        Magnitude /= 10;
    } while (Magnitude);
    if (Value < 0) *--P = '-';
    return std::string(P, static_cast<size_t>(Buf + sizeof Buf - P));
}

// "On" and "off" in Windows-1251, as bytes.
std::string BoolToText(bool Value) { return Value ? "\xC2\xEA\xEB" : "\xC2\xFB\xEA\xEB"; }

std::FILE* OpenPlainFile(const std::string& Path) {
    return std::fopen(Path.c_str(), (FileMode & 3) == fmOpenRead ? "rb" : "r+b");
}

bool FileExists(const std::string& Path) {
    FileMode = fmOpenRead | fmShareDenyNone;
    // Linux opens a directory for reading as well, and a pipe's open would
    // wait for a writer: only a file (or a link to one) is asked about.
    if (!IsRegularFile(Path)) return false;
    std::FILE* F = OpenPlainFile(Path);
    if (!F) return false;
    if (std::fclose(F) != 0) {
        // Taken before anything else can touch the system's error.
        const std::string Error = LastIOError();
        StopProgram("cannot close " + Path + ": " + Error);
    }
    return true;
}

bool TryWriteStdout(const char* Text, size_t Len) {
    while (Len > 0) {
        long N = WriteStdoutRaw(Text, Len);
        if (N <= 0) return false;
        Text += N;
        Len -= static_cast<size_t>(N);
    }
    return true;
}

void WriteStdout(const char* Text, size_t Len) {
    if (TryWriteStdout(Text, Len)) return;
    StopProgram("cannot write to standard output: " + LastIOError());
}
