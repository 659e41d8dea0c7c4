// SPDX-License-Identifier: Zlib
// Writes the manifest an executable carries (resource 1 of type
// RT_MANIFEST, where the loader reads it) to standard output:
//
//   manifest_of PROGRAM.exe
//
// Exit status 0 with the text, 1 when the file has none, 2 when it cannot
// be read.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <shellapi.h>

#include <cstdio>

int main() {
    int Argc = 0;
    wchar_t** Argv = CommandLineToArgvW(GetCommandLineW(), &Argc);
    if (!Argv || Argc != 2) return 2;
    HMODULE File = LoadLibraryExW(Argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!File) return 2;
    HRSRC Found = FindResourceA(File, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
    if (!Found) return 1;
    const DWORD Size = SizeofResource(File, Found);
    const void* Data = LockResource(LoadResource(File, Found));
    if (!Data) return 1;
    std::fwrite(Data, 1, Size, stdout);
    std::fflush(stdout);
    return 0;
}
