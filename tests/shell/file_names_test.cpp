// SPDX-License-Identifier: Zlib
// FileExists of the real back end in folders whose names are more than
// plain ASCII: the answer must come from the very bytes the program's file
// opens use (the ANSI code page on Windows, the bytes as they are on Linux),
// not from a conversion of them into another encoding.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "backend.h"
#include "leftovers.h"
#include "wnd_util.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace kelvor_shell;

namespace {

struct TFolder {
    const char* What;
    std::string Name;
};

#ifdef _WIN32
// "€uro – Téléchargé" in code page 1252; the euro sign and the dash lie in
// 0x80-0x9F, where 1252 and Latin-1 part.
const TFolder Folders[] = {
    {"letters of the ANSI code page above 0x7F", "\x80uro \x96 T\xe9l\xe9" "charg\xe9"},
    {"spaces", "kelvor folder with spaces"},
};
const std::wstring WideFirstName = L"\u20ACuro \u2013 T\u00E9l\u00E9charg\u00E9";

bool MakeDir(const std::string& Path) { return CreateDirectoryA(Path.c_str(), nullptr) != 0; }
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
#endif

bool WriteFile(const std::string& Path) {
    std::FILE* F = std::fopen(Path.c_str(), "wb");
    if (!F) return false;
    std::fputs("abc", F);
    return std::fclose(F) == 0;
}

// Where the trees go: a scratch directory that is removed even when a
// failed assertion ends the program before a tree's destructor runs.
const std::string& Scratch() {
    static const std::string Dir = MakeScratchDir("kelvor-names-") + PathSeparator;
    return Dir;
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
    // The names above are code page 1252; the test's Wine is told so by
    // its locale (tests/shell/CMakeLists.txt).
    ASSERT_EQ(GetACP(), 1252u) << "the ANSI code page of this run";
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

}  // namespace
