// SPDX-License-Identifier: Zlib
// Runs a program with this one's standard handles, waits for it and writes
// its exit code to a file, then ends with that code:
//
//   exit_code FILE PROGRAM [ARGS...]
//
// Under Wine on a loaded machine a program that has ended is now and then
// killed before its Unix process is gone, and the status its parent sees is
// that of SIGKILL; the code the program ended with is read here instead.
// Exit status 2 on bad arguments, 3 when the program cannot be started.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

// Wide throughout: the program's path may hold letters that the helper's
// own ANSI code page has not.
int main() {
    int Argc = 0;
    wchar_t** Argv = CommandLineToArgvW(GetCommandLineW(), &Argc);
    if (!Argv || Argc < 3) return 2;
    std::wstring Command;
    for (int I = 2; I < Argc; ++I) {
        if (I > 2) Command += L' ';
        Command += L'"' + std::wstring(Argv[I]) + L'"';
    }
    STARTUPINFOW Startup = {};
    Startup.cb = sizeof Startup;
    Startup.dwFlags = STARTF_USESTDHANDLES;
    Startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    Startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    Startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION Process = {};
    if (!CreateProcessW(nullptr, &Command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &Startup, &Process))
        return 3;
    WaitForSingleObject(Process.hProcess, INFINITE);
    DWORD Code = 1;
    GetExitCodeProcess(Process.hProcess, &Code);
    if (std::FILE* F = _wfopen(Argv[1], L"w")) {
        std::fprintf(F, "%lu\n", static_cast<unsigned long>(Code));
        std::fclose(F);
    }
    return static_cast<int>(Code);
}
