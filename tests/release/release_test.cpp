// The two downloadable archives as a user gets them: each is unpacked into
// an empty directory far from the build and run from there, the Linux one
// on a private Xvfb, the Windows one under Wine on another.
//
//   kelvor_release_test DIR [GoogleTest options]
//
// DIR holds kelvor-<version>-linux-x86_64.tar.gz and
// kelvor-<version>-windows-x86_64.zip, as scripts/release leaves them.

// GoogleTest before Xlib, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kelvor_session.h"
#include "leftovers.h"
#include "scene_pixels.h"
#include "xharness.h"

namespace fs = std::filesystem;

namespace {

fs::path ArchiveDir;
const std::string SourceDir = KELVOR_SOURCE_DIR;
// The images, in the order the program loads them, and what it says of each.
const struct {
    const char* Name;
    const char* Size;
} Images[] = {
    {"player_body.tga", "64 64 32"},
    {"player_head.tga", "64 64 32"},
    {"ground.tga", "128 128 24"},
    {"ground1.tga", "128 128 24"},
};

struct TArchive {
    std::string System, Suffix, Exe;
};
const TArchive LinuxArchive = {"linux-x86_64", ".tar.gz", "kelvor"};
const TArchive WindowsArchive = {"windows-x86_64", ".zip", "kelvor.exe"};

std::string FolderName(const TArchive& A) { return std::string("kelvor-") + KELVOR_VERSION + "-" + A.System; }

std::string ReadFile(const fs::path& Path) {
    std::ifstream In(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// Standard output of a shell command, and its exit status in Code.
std::string RunCommand(const std::string& Command, int& Code) {
    std::string Out;
    FILE* P = popen(Command.c_str(), "r");
    if (!P) {
        Code = -1;
        return Out;
    }
    char Buf[4096];
    for (size_t N; (N = fread(Buf, 1, sizeof Buf, P)) > 0;) Out.append(Buf, N);
    Code = pclose(P);
    return Out;
}

std::string Quoted(const fs::path& P) { return "'" + P.string() + "'"; }

// Unpacks A into the empty directory Into with the tools a user has (tar;
// for the zip any unzipper, here CMake's), giving Into/Folder; false, with
// a failure noted, when it cannot.
bool Unpack(const TArchive& A, const fs::path& Into, fs::path& Folder) {
    const fs::path Archive = ArchiveDir / (FolderName(A) + A.Suffix);
    if (!fs::is_regular_file(Archive)) {
        ADD_FAILURE() << Archive << " is missing: run scripts/release";
        return false;
    }
    fs::create_directories(Into);
    const std::string Command =
        A.Suffix == ".zip" ? "cd " + Quoted(Into) + " && " + Quoted(CMAKE_COMMAND_PATH) + " -E tar xf " + Quoted(Archive)
                           : "tar -xzf " + Quoted(Archive) + " -C " + Quoted(Into);
    const int Code = std::system(Command.c_str());
    EXPECT_EQ(Code, 0) << Command;
    Folder = Into / FolderName(A);
    return Code == 0;
}

// Everything under Dir, relative to it, directories ending in "/".
std::vector<std::string> Entries(const fs::path& Dir) {
    std::vector<std::string> All;
    for (const auto& E : fs::recursive_directory_iterator(Dir))
        All.push_back(fs::relative(E.path(), Dir).generic_string() + (E.is_directory() ? "/" : ""));
    std::sort(All.begin(), All.end());
    return All;
}

// The run fixtures compare the window with what the repository's own images
// predict, so wrong images in an archive show as a wrong picture.
void LoadSourceArt() { ASSERT_TRUE(LoadArt(SourceDir + "/gfx/")) << "cannot read " << SourceDir << "/gfx/"; }

class Archives : public ::testing::Test {
  protected:
    fs::path Temp;
    void SetUp() override { Temp = MakeTempDir("kelvor-release-"); }
    void TearDown() override { RemoveScratchDir(Temp.string()); }
};

TEST_F(Archives, EachIsOneFolderWithTheProgramItsImagesAndTheReadmeAndNoPathOfTheBuild) {
    for (const TArchive& A : {LinuxArchive, WindowsArchive}) {
        SCOPED_TRACE(FolderName(A) + A.Suffix);
        const fs::path Into = Temp / A.System;
        fs::path Folder;
        if (Unpack(A, Into, Folder)) {
            const std::string F = FolderName(A) + "/";
            std::vector<std::string> Expected = {F, F + "README.md", F + "gfx/", F + A.Exe};
            for (const auto& I : Images) Expected.push_back(F + "gfx/" + I.Name);
            std::sort(Expected.begin(), Expected.end());
            EXPECT_EQ(Entries(Into), Expected);

            EXPECT_TRUE(ReadFile(Folder / "README.md") == ReadFile(SourceDir + "/README.md")) << "README.md differs";
            for (const auto& I : Images)
                EXPECT_TRUE(ReadFile(Folder / "gfx" / I.Name) == ReadFile(SourceDir + "/gfx/" + I.Name))
                    << "gfx/" << I.Name << " differs";

            const std::string Program = ReadFile(Folder / A.Exe);
            EXPECT_GT(Program.size(), 10000u);
            EXPECT_NE(fs::status(Folder / A.Exe).permissions() & fs::perms::owner_exec, fs::perms::none);
            for (const std::string& Path : {SourceDir, fs::canonical(ArchiveDir).string()})
                EXPECT_EQ(Program.find(Path), std::string::npos) << A.Exe << " names " << Path;
        }
    }
}

TEST_F(Archives, TheLinuxProgramNeedsOnlyLibX11AndTheCAndCxxRuntimes) {
    fs::path Folder;
    ASSERT_TRUE(Unpack(LinuxArchive, Temp, Folder));
    const fs::path Program = Folder / "kelvor";
    int Code;
    const std::string Dynamic = RunCommand("readelf -d " + Quoted(Program), Code);
    ASSERT_EQ(Code, 0) << Dynamic;
    // libc6, libstdc++6 and libgcc-s1 are on every Debian; libx11-6 is
    // what the README asks for. GL and GLU are opened by name.
    const std::set<std::string> Allowed = {"libX11.so.6",   "libc.so.6",     "libm.so.6",
                                           "libstdc++.so.6", "libgcc_s.so.1", "libdl.so.2",
                                           "libpthread.so.0", "librt.so.1"};
    std::istringstream Lines(Dynamic);
    std::vector<std::string> Needed;
    for (std::string Line; std::getline(Lines, Line);) {
        const size_t Open = Line.find("Shared library: ["), Close = Line.rfind(']');
        if (Line.find("(NEEDED)") != std::string::npos && Open != std::string::npos && Close > Open)
            Needed.push_back(Line.substr(Open + 17, Close - Open - 17));
        // A search path would point into the build machine.
        EXPECT_EQ(Line.find("PATH)"), std::string::npos) << Line;
    }
    std::printf("NEEDED:");
    for (const std::string& N : Needed) std::printf(" %s", N.c_str());
    std::printf("\n");
    EXPECT_NE(std::find(Needed.begin(), Needed.end(), "libX11.so.6"), Needed.end());
    for (const std::string& N : Needed) EXPECT_TRUE(Allowed.count(N)) << "kelvor needs " << N;

    const std::string Ldd = RunCommand("ldd " + Quoted(Program) + " 2>&1", Code);
    EXPECT_EQ(Code, 0) << Ldd;
    EXPECT_EQ(Ldd.find("not found"), std::string::npos) << Ldd;
}

TEST_F(Archives, TheWindowsProgramNeedsNoMinGWRuntimeDLLs) {
    fs::path Folder;
    ASSERT_TRUE(Unpack(WindowsArchive, Temp, Folder));
    int Code;
    const std::string Out = RunCommand(Quoted(CMAKE_COMMAND_PATH) + " -DOBJDUMP=" + MINGW_OBJDUMP + " -DEXE=" +
                                           Quoted(Folder / "kelvor.exe") + " -P " + Quoted(CHECK_IMPORTS) + " 2>&1",
                                       Code);
    std::printf("%s", Out.c_str());
    EXPECT_EQ(Code, 0) << Out;
}

class LinuxRelease : public KelvorSessionTest {
  protected:
    fs::path Folder;
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LoadSourceArt());
        S.Temp = MakeTempDir("kelvor-release-");
        ASSERT_TRUE(Unpack(LinuxArchive, S.Temp, Folder));
        ASSERT_NO_FATAL_FAILURE(StartServer());
    }
};

TEST_F(LinuxRelease, UnpackedElsewhereItReadsItsOwnImagesAndDrawsTheGroundAndThePlayer) {
    // Started from its folder, as ./kelvor.
    ASSERT_TRUE(StartIn(S, Child, {(Folder / "kelvor").string()}, Folder.string()));
    MovePointer(Server.Dpy, 630, 470);
    ASSERT_TRUE(WaitForFrames(S, 3)) << Child.Err;

    std::string Lines;
    for (const auto& I : Images) Lines += Folder.string() + "/gfx/" + I.Name + " " + I.Size + "\n";
    EXPECT_EQ(Child.Out.compare(0, Lines.size(), Lines), 0) << Child.Out.substr(0, 400);

    const TPixels Screen = Screenshot(S);
    ExpectGroundAroundThePlayer(Screen);
    ExpectCentredPlayer(Screen);
    EndWithEscape(S);
    EXPECT_EQ(Child.Err, "");
}

// The library directory the dynamic linker takes Name from.
std::string LibraryDir(const char* Name) {
    void* Handle = dlopen(Name, RTLD_LAZY | RTLD_LOCAL);
    if (!Handle) return "";
    link_map* Map = nullptr;
    std::string Dir;
    if (dlinfo(Handle, RTLD_DI_LINKMAP, &Map) == 0 && Map && Map->l_name)
        Dir = fs::canonical(Map->l_name).parent_path().string();
    dlclose(Handle);
    return Dir;
}

// Runs the rest of the arguments in a mount namespace where the library
// directory $1 lacks $2 and its versions, as on a machine without that
// package; $3 is an empty directory to work in.
const char* const WithoutLibrary = R"(set -eu
Lib=$1 Name=$2 Work=$3
shift 3
mkdir "$Work/keep" "$Work/farm"
mount --bind "$Lib" "$Work/keep"
ln -s "$Work/keep"/* "$Work/farm/"
rm -f "$Work/farm/$Name" "$Work/farm/$Name".*
mount --bind "$Work/farm" "$Lib"
exec "$@")";

TEST_F(LinuxRelease, WithoutGLOrGLUOrADisplayItSaysWhatIsMissingInOneLineAndFails) {
    const std::string NoSuchFile = ": cannot open shared object file: No such file or directory\n";
    const struct {
        const char* Hidden;  // a library to take away, or none
        bool Display;
        std::string Line;
    } Cases[] = {
        {"libGL.so.1", true, "kelvor: cannot load the GL library libGL.so.1: libGL.so.1" + NoSuchFile},
        {"libGLU.so.1", true, "kelvor: cannot load the GLU library libGLU.so.1: libGLU.so.1" + NoSuchFile},
        {nullptr, false, "kelvor: no X display could be opened (DISPLAY is not set)\n"},
    };
    int Code;
    const std::string Probe = RunCommand("unshare -rm true 2>&1", Code);
    const bool Namespaces = Code == 0;
    if (!Namespaces)
        std::printf("no user and mount namespaces here (unshare -rm: %s): GL and GLU cannot be taken away\n",
                    Probe.c_str());

    const std::string Program = (Folder / "kelvor").string();
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Line);
        std::vector<std::string> Argv = {Program};
        if (C.Hidden) {
            if (!Namespaces) continue;
            const std::string Lib = LibraryDir(C.Hidden);
            ASSERT_FALSE(Lib.empty()) << C.Hidden << " is not installed here";
            const fs::path Work = fs::path(S.Temp) / (std::string("without-") + C.Hidden);
            fs::create_directory(Work);
            Argv = {"unshare", "-rm", "sh", "-c", WithoutLibrary, "without", Lib, C.Hidden, Work.string(), Program};
        }
        TChild Run;
        ASSERT_TRUE(StartChild(Run, Argv, C.Display ? Server.Name : "", {}, Folder.string()));
        ASSERT_TRUE(WaitChild(Run, 10000)) << "still running";
        EXPECT_EQ(Run.ExitCode, 1);
        EXPECT_EQ(Run.Err, C.Line);
        EXPECT_EQ(Run.Out, "");
    }
}

class WindowsRelease : public KelvorSessionTest {
  protected:
    fs::path Folder;
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LoadSourceArt());
        UseWineSession(S, WINE_RUN);
        S.Temp = MakeTempDir("kelvor-release-win-");
        ASSERT_TRUE(Unpack(WindowsArchive, S.Temp, Folder));
        ASSERT_NO_FATAL_FAILURE(StartServer());
    }
    void TearDown() override {
        EndWineSession(S);
        KelvorSessionTest::TearDown();
    }
};

TEST_F(WindowsRelease, UnpackedElsewhereItOpensItsWindowDrawsTheSceneAndEscapeEndsItWithStatusZero) {
    // Through the launcher that reads its exit code in Wine, when there is one.
    const std::string ExitCodeExe = EXIT_CODE_EXE;
    std::vector<std::string> Argv = {(Folder / "kelvor.exe").string()};
    if (!ExitCodeExe.empty() && fs::exists(ExitCodeExe)) Argv = WithExitCode(S, ExitCodeExe, S.Temp, Argv);
    ASSERT_TRUE(StartIn(S, Child, Argv, Folder.string()));
    ASSERT_TRUE(WaitForFrames(S, 3)) << Child.Err;

    ASSERT_NO_FATAL_FAILURE(ExpectOneWindowAtTheOrigin(S));

    const TPixels Screen = Screenshot(S);
    ExpectGroundAroundThePlayer(Screen);
    ExpectCentredPlayer(Screen);
    EndWithEscape(S);
    EXPECT_EQ(Child.Err, "");
    EXPECT_TRUE(ShownWindows(Server.Dpy, "kelvor").empty());
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR (the directory scripts/release wrote the two archives to)\n", argv[0]);
        return 2;
    }
    ArchiveDir = fs::absolute(argv[1]);
    return RUN_ALL_TESTS();
}
