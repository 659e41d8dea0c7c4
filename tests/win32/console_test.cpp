// SPDX-License-Identifier: Zlib
// The console's code page as InitProcess leaves it: under the UTF-8 code
// page that the program's manifest sets (this program is built once with
// it, once without), the console shows the program's bytes as UTF-8 while
// it runs and has its own page back when it ends; without it, as on older
// Windows, the console stays as it is. The console is shared with a child
// that runs InitProcess. CTest runs this on a pseudo-terminal, where Wine
// gives a program a console.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "backend.h"
#include "win32_platform.h"

using namespace kelvor_shell;

namespace {

// Started with KELVOR_CONSOLE_CHILD set: InitProcess, then an exit whose
// status is the page the console had then; the exit handlers run after.
// Set to "look", only the exit with the console's page: a process of its
// own reads the console afresh, whatever this one may remember of it.
const bool IsChild = [] {
    const char* Child = std::getenv("KELVOR_CONSOLE_CHILD");
    if (!Child) return false;
    if (std::strcmp(Child, "look") != 0) InitProcess();
    std::exit(static_cast<int>(GetConsoleOutputCP()));
}();

// Runs a copy of this program on the same console as a child that calls
// InitProcess (or, with Look, only reads the page); its exit status.
DWORD RunChild(bool Look = false) {
    SetEnvironmentVariableA("KELVOR_CONSOLE_CHILD", Look ? "look" : "1");
    STARTUPINFOA Startup = {};
    Startup.cb = sizeof Startup;
    PROCESS_INFORMATION Process = {};
    const std::string Program = ExecutablePath();
    std::string CommandLine = "\"" + Program + "\"";
    const BOOL Started =
        CreateProcessA(Program.c_str(), &CommandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &Process);
    SetEnvironmentVariableA("KELVOR_CONSOLE_CHILD", nullptr);
    if (!Started) return 0xFFFFFFFF;
    WaitForSingleObject(Process.hProcess, INFINITE);
    DWORD Code = 0xFFFFFFFF;
    GetExitCodeProcess(Process.hProcess, &Code);
    CloseHandle(Process.hProcess);
    CloseHandle(Process.hThread);
    return Code;
}

TEST(Console, ItsPageIsUTF8WhileTheProgramRunsUnderTheManifestsCodePage) {
#ifdef KELVOR_UTF8_CODE_PAGE
    ASSERT_EQ(GetACP(), static_cast<UINT>(CP_UTF8)) << "the manifest's code page";
    const UINT WhileRunning = CP_UTF8;
#else
    ASSERT_NE(GetACP(), static_cast<UINT>(CP_UTF8));
    const UINT WhileRunning = 437;
#endif
    ASSERT_NE(GetConsoleOutputCP(), 0u) << "no console: run on a terminal, as CTest does through script";
    const UINT Before = GetConsoleOutputCP();
    for (UINT Own : {437u, static_cast<UINT>(CP_UTF8)}) {
        ASSERT_TRUE(SetConsoleOutputCP(Own));
        EXPECT_EQ(RunChild(), Own == CP_UTF8 ? Own : WhileRunning) << "the console's own page " << Own;
        EXPECT_EQ(GetConsoleOutputCP(), Own) << "not given back";
        EXPECT_EQ(RunChild(true), Own) << "not given back, as a later program sees it";
    }
    SetConsoleOutputCP(Before);
}

}  // namespace
