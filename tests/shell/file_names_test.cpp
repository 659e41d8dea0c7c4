// SPDX-License-Identifier: Zlib
// FileExists of the real back end in folders whose names are more than
// plain ASCII: the answer must come from the very bytes the program's file
// opens use (the ANSI code page on Windows, the bytes as they are on Linux),
// not from a conversion of them into another encoding. And the program's
// own path (AppDir's source) from a deep folder and, on Linux, through
// symbolic links, and images and their folder reached through links.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "backend.h"
#include "leftovers.h"
#include "wnd_util.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace kelvor_shell;

namespace {

// Where the trees go: a scratch directory that is removed even when a
// failed assertion ends the program before a tree's destructor runs.
const std::string& Scratch() {
    static const std::string Dir = MakeScratchDir("kelvor-names-") + PathSeparator;
    return Dir;
}

struct TFolder {
    const char* What;
    std::string Name;
};

#if defined(_WIN32) && defined(KELVOR_UTF8_CODE_PAGE)
// Built with the program's manifest, whose code page is UTF-8: Cyrillic,
// Greek with the euro sign, Chinese.
const UINT CodePage = CP_UTF8;
const TFolder Folders[] = {
    {"Cyrillic", "\u0417\u0430\u0433\u0440\u0443\u0437\u043A\u0438"},
    {"Greek and the euro sign", "\u039B\u03AE\u03C8\u03B5\u03B9\u03C2 \u20AC"},
    {"Chinese", "\u4E0B\u8F7D"},
};
const std::wstring WideFirstName = L"\u0417\u0430\u0433\u0440\u0443\u0437\u043A\u0438";
#elif defined(_WIN32)
// "€uro – Téléchargé" in code page 1252; the euro sign and the dash lie in
// 0x80-0x9F, where 1252 and Latin-1 part.
const UINT CodePage = 1252;
const TFolder Folders[] = {
    {"letters of the ANSI code page above 0x7F", "\x80uro \x96 T\xe9l\xe9" "charg\xe9"},
    {"spaces", "kelvor folder with spaces"},
};
const std::wstring WideFirstName = L"\u20ACuro \u2013 T\u00E9l\u00E9charg\u00E9";
#endif

#ifdef _WIN32

const std::string ProgramName = ExtractName(ExecutablePath());

// Past MAX_PATH a folder is made only by the wide calls, under its
// long-path name.
std::wstring Long(const std::string& Path) {
    wchar_t Wide[2048];
    const int N = MultiByteToWideChar(CP_ACP, 0, Path.c_str(), -1, Wide, 2048);
    return std::wstring(L"\\\\?\\") + (N > 0 ? Wide : L"");
}
bool MakeDir(const std::string& Path) { return CreateDirectoryW(Long(Path).c_str(), nullptr) != 0; }
bool CopyProgram(const std::string& To) {
    return CopyFileW(Long(ExecutablePath()).c_str(), Long(To).c_str(), TRUE) != 0;
}
// Runs Program with KELVOR_EXE_PATH_INTO set to Into; its exit status.
int RunReporting(const std::string& Program, const std::string& Into) {
    SetEnvironmentVariableA("KELVOR_EXE_PATH_INTO", Into.c_str());
    // Wide: the ANSI call takes no path past MAX_PATH.
    STARTUPINFOW Startup = {};
    Startup.cb = sizeof Startup;
    PROCESS_INFORMATION Process = {};
    const std::wstring Wide = Long(Program).substr(4);
    std::wstring CommandLine = L"\"" + Wide + L"\"";
    const BOOL Started =
        CreateProcessW(Wide.c_str(), &CommandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &Process);
    SetEnvironmentVariableA("KELVOR_EXE_PATH_INTO", nullptr);
    if (!Started) return -1;
    WaitForSingleObject(Process.hProcess, INFINITE);
    DWORD Code = 1;
    GetExitCodeProcess(Process.hProcess, &Code);
    CloseHandle(Process.hProcess);
    CloseHandle(Process.hThread);
    return static_cast<int>(Code);
}
void RemoveDir(const std::string& Path) { RemoveDirectoryA(Path.c_str()); }
std::string Unique() { return std::to_string(GetCurrentProcessId()); }
#else
const TFolder Folders[] = {
    {"bytes that are not UTF-8", "kelvor \xFF\xFE not \xC3 UTF-8"},
    {"spaces", "kelvor folder with spaces"},
};

bool MakeDir(const std::string& Path) { return mkdir(Path.c_str(), 0700) == 0; }
void RemoveDir(const std::string& Path) { rmdir(Path.c_str()); }
std::string Unique() { return std::to_string(getpid()); }

int RunReporting(const std::string& Program, const std::string& Into) {
    const pid_t Child = fork();
    if (Child < 0) return -1;
    if (Child == 0) {
        setenv("KELVOR_EXE_PATH_INTO", Into.c_str(), 1);
        execl(Program.c_str(), Program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int Status = 0;
    if (waitpid(Child, &Status, 0) != Child) return -1;
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}
bool CopyProgram(const std::string& To) {
    std::ifstream In(ExecutablePath(), std::ios::binary);
    std::ofstream Out(To, std::ios::binary);
    Out << In.rdbuf();
    Out.close();
    return In && Out && chmod(To.c_str(), 0700) == 0;
}
const std::string ProgramName = ExtractName(ExecutablePath());
#endif

// Path with every link on the way resolved, as the system names the file
// (the scratch folder itself may lie behind one).
std::string Resolved(const std::string& Path) {
#ifdef _WIN32
    return Path;
#else
    char* R = realpath(Path.c_str(), nullptr);
    const std::string Result = R ? R : "";
    std::free(R);
    return Result;
#endif
}

// The path a program at Program (or reached by it) says it has; "?" when
// it could not tell.
std::string ReportedPath(const std::string& Program) {
    const std::string Into = Scratch() + "reported-" + Unique();
    const int Status = RunReporting(Program, Into);
    std::ifstream In(Into, std::ios::binary);
    std::stringstream Text;
    Text << In.rdbuf();
    In.close();
    std::remove(Into.c_str());
    return Status == 0 ? Text.str() : "? (status " + std::to_string(Status) + ")";
}

// Started with KELVOR_EXE_PATH_INTO naming a file, this program writes its
// ExecutablePath there and ends before any test runs: the tests below start
// copies of it from the places they look at.
const bool ReportsItsPath = [] {
    const char* Into = std::getenv("KELVOR_EXE_PATH_INTO");
    if (!Into) return false;
    std::FILE* F = std::fopen(Into, "wb");
    if (!F) std::_Exit(2);
    const std::string Path = ExecutablePath();
    std::fwrite(Path.data(), 1, Path.size(), F);
    std::_Exit(std::fclose(F) == 0 ? 0 : 2);
}();

bool WriteFile(const std::string& Path) {
    std::FILE* F = std::fopen(Path.c_str(), "wb");
    if (!F) return false;
    std::fputs("abc", F);
    return std::fclose(F) == 0;
}

// A folder of the given name in the scratch directory, with a file and a
// folder in it; all of it goes again whatever the test does.
struct TTree {
    std::string Dir, File, Sub, Fifo;
    explicit TTree(const std::string& Name) {
        Dir = Scratch() + Name + " " + Unique() + PathSeparator;
        File = Dir + "player_body.tga";
        Sub = Dir + "ground.tga";
        Fifo = Dir + "ground1.tga";
    }
    ~TTree() {
        std::remove(File.c_str());
        std::remove(Fifo.c_str());
        RemoveDir(Sub);
        RemoveDir(Dir);
    }
};

TEST(FileNames, FileExistsFindsTheFilesOfFoldersNamedBeyondASCII) {
#ifdef _WIN32
    // The names above are in this code page: the manifest's, or else the
    // one the test's Wine is told by its locale (tests/shell/CMakeLists.txt).
    ASSERT_EQ(GetACP(), CodePage) << "the ANSI code page of this run";
#endif
    for (const TFolder& F : Folders) {
        SCOPED_TRACE(F.What);
        TTree T(F.Name);
        ASSERT_TRUE(MakeDir(T.Dir)) << T.Dir;
        ASSERT_TRUE(WriteFile(T.File)) << T.File;
        ASSERT_TRUE(MakeDir(T.Sub)) << T.Sub;
#ifdef _WIN32
        // The bytes name the folder the user sees: the system, asked in
        // UTF-16, finds it under its real letters.
        if (&F == &Folders[0]) {
            wchar_t Temp[MAX_PATH];
            const std::string TempDir = Scratch();
            const int N = MultiByteToWideChar(CP_ACP, 0, TempDir.c_str(), -1, Temp, MAX_PATH);
            ASSERT_GT(N, 0);
            const std::wstring Wide = std::wstring(Temp) + WideFirstName + L" " + std::to_wstring(GetCurrentProcessId());
            const DWORD Attributes = GetFileAttributesW(Wide.c_str());
            ASSERT_NE(Attributes, INVALID_FILE_ATTRIBUTES);
            EXPECT_TRUE(Attributes & FILE_ATTRIBUTE_DIRECTORY);
        }
#endif
        EXPECT_TRUE(FileExists(T.File)) << T.File;
        EXPECT_FALSE(FileExists(T.Dir + "missing.tga"));
        ASSERT_FALSE(FileExists(T.Sub)) << "a folder";
        ASSERT_FALSE(FileExists(T.Dir)) << "a folder";
#ifndef _WIN32
        // Opening a pipe for reading would wait for a writer: not an image.
        ASSERT_EQ(mkfifo(T.Fifo.c_str(), 0600), 0) << T.Fifo;
        EXPECT_FALSE(FileExists(T.Fifo)) << "a pipe";
#endif
        EXPECT_EQ(FileMode, fmOpenRead | fmShareDenyNone);
        // The loader's open of the same path reads the file.
        std::FILE* Opened = OpenPlainFile(T.File);
        ASSERT_NE(Opened, nullptr);
        EXPECT_EQ(std::fgetc(Opened), 'a');
        std::fclose(Opened);
    }
}

#ifdef _WIN32
TEST(FileNames, ANamedPipeIsNoFile) {
    const std::string Name = "\\\\.\\pipe\\kelvor-file-names-" + Unique();
    HANDLE Pipe = CreateNamedPipeA(Name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
    ASSERT_NE(Pipe, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(FileExists(Name));
    CloseHandle(Pipe);
}
#endif

// A path of 256 bytes and more, which a buffer of 256 would cut short and
// give another folder as AppDir, and no images: 300 on Linux; on Windows
// 259, the longest from which the system starts a program.
TEST(ExecutablePath, AProgramInADeepFolderGetsItsWholePath) {
#ifdef _WIN32
    const size_t Length = MAX_PATH - 1;
#else
    const size_t Length = 300;
#endif
    const size_t Name = ProgramName.size();
    std::string Dir = Scratch();
    ASSERT_LT(Dir.size() + Name + 2, Length) << Dir;
    while (Dir.size() + Name < Length) {
        const size_t Left = Length - Dir.size() - Name - 1;
        Dir += std::string(Left < 45 ? Left : 40, 'd') + PathSeparator;
        ASSERT_TRUE(MakeDir(Dir)) << Dir;
    }
    const std::string Program = Dir + ProgramName;
    ASSERT_EQ(Program.size(), Length);
    ASSERT_TRUE(CopyProgram(Program)) << Program;
    EXPECT_EQ(ReportedPath(Program), Resolved(Program));
    EXPECT_EQ(ExtractDir(ReportedPath(Program)), ExtractDir(Resolved(Program)));
}

#ifndef _WIN32
// Linked files and folders are followed as the user meant them.
TEST(Links, ImagesAndTheirFolderReachedThroughLinksAreFound) {
    const std::string Real = Scratch() + "real-gfx-" + Unique() + "/";
    const std::string Linked = Scratch() + "linked-gfx-" + Unique() + "/";
    ASSERT_TRUE(MakeDir(Real));
    ASSERT_TRUE(WriteFile(Real + "ground.tga"));
    ASSERT_TRUE(MakeDir(Real + "folder"));
    ASSERT_TRUE(MakeDir(Linked));
    const struct {
        const char* What;
        std::string Link, Target;  // a relative target is the link's folder's
        const char* Inside;        // what is asked for in the link
        bool Found;
    } Cases[] = {
        {"an image linked by its full path", Linked + "player_body.tga", Real + "ground.tga", "", true},
        {"an image linked relatively", Linked + "player_head.tga", "../real-gfx-" + Unique() + "/ground.tga", "", true},
        {"a link to a link to an image", Linked + "ground1.tga", Linked + "player_body.tga", "", true},
        {"the gfx folder itself a link", Linked + "gfx", Real, "/ground.tga", true},
        {"a link to a folder", Linked + "folder.tga", Real + "folder", "", false},
        {"a link to nothing", Linked + "gone.tga", Real + "gone.tga", "", false},
    };
    for (const auto& C : Cases) ASSERT_EQ(symlink(C.Target.c_str(), C.Link.c_str()), 0) << C.Link;
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        const std::string Path = C.Link + C.Inside;
        EXPECT_EQ(FileExists(Path), C.Found) << Path;
        if (!C.Found) continue;
        std::FILE* Opened = OpenPlainFile(Path);
        ASSERT_NE(Opened, nullptr) << Path;
        EXPECT_EQ(std::fgetc(Opened), 'a');
        std::fclose(Opened);
    }
}

// A program started through links (as the system layout's
// <prefix>/games/kelvor -> ../lib/kelvor/kelvor) has the path of the file
// itself, so AppDir is the folder that holds it and its gfx, not the link's.
TEST(Links, AProgramStartedThroughALinkHasThePathOfTheFileItself) {
    const std::string Lib = Scratch() + "lib-" + Unique() + "/";
    const std::string Games = Scratch() + "games-" + Unique() + "/";
    ASSERT_TRUE(MakeDir(Lib));
    ASSERT_TRUE(MakeDir(Games));
    const std::string Program = Lib + ProgramName;
    ASSERT_TRUE(CopyProgram(Program));
    const struct {
        const char* What;
        std::string Link, Target;
    } Cases[] = {
        {"a relative link", Games + "kelvor", "../lib-" + Unique() + "/" + ProgramName},
        {"a link by the full path", Games + "kelvor-full", Program},
        {"a link to that link", Games + "kelvor-again", Games + "kelvor"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        ASSERT_EQ(symlink(C.Target.c_str(), C.Link.c_str()), 0) << C.Link;
        EXPECT_EQ(ReportedPath(C.Link), Resolved(Program));
    }
    // A folder on the way that is a link is resolved too.
    const std::string LinkedLib = Scratch() + "linked-lib-" + Unique();
    ASSERT_EQ(symlink(Lib.c_str(), LinkedLib.c_str()), 0);
    EXPECT_EQ(ReportedPath(LinkedLib + "/" + ProgramName), Resolved(Program));
}
#endif

}  // namespace
