// SPDX-License-Identifier: Zlib
// The development package as another program sees it: `cmake --install
// --component dev` into a scratch prefix gives the headers, the libraries
// and the package files and nothing else; every header compiles alone and
// reaches nothing but its siblings and the standard library; examples/spin,
// configured against the prefix out of tree, builds, shows its image, turns
// it and ends on Escape. Each build is a row: this one, and the Windows
// build under Wine when the configuration names it.

// GoogleTest before Xlib, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Textures.h"
#include "kelvor_session.h"
#include "xharness.h"

namespace fs = std::filesystem;

namespace {

const std::string SourceDir = KELVOR_SOURCE_DIR;
const std::string Cmake = CMAKE_COMMAND_PATH;
const std::string ExampleDir = SourceDir + "/examples/spin";
#ifdef WINE_RUN
const std::string WineRun = WINE_RUN;
#else
const std::string WineRun;
#endif
const std::vector<std::string> PublicHeaders = {"Textures.h", "l_math.h", "opengl15.h", "wnd_util.h"};

struct TBuild {
    std::string Name;
    std::string Dir;        // the build tree whose dev component is installed
    std::string Cxx;        // the C++ compiler of that build
    std::string Configure;  // further arguments for the example's configure
    std::string Flags;      // compile and link flags the libraries need
    std::string Exe;        // the example's program
    bool Wine;
};

void PrintTo(const TBuild& B, std::ostream* Out) { *Out << B.Name; }

std::string Quote(const std::string& S) { return "'" + S + "'"; }

// Runs a shell command; its exit status, with all it wrote in Log.
int Shell(const std::string& Command, std::string& Log) {
    Log.clear();
    std::FILE* P = popen((Command + " 2>&1").c_str(), "r");
    if (!P) return -1;
    char Buffer[4096];
    size_t N;
    while ((N = std::fread(Buffer, 1, sizeof Buffer, P)) > 0) Log.append(Buffer, N);
    const int Code = pclose(P);
    return WIFEXITED(Code) ? WEXITSTATUS(Code) : -1;
}

std::vector<std::string> FilesBelow(const fs::path& Root) {
    std::vector<std::string> Files;
    for (const auto& E : fs::recursive_directory_iterator(Root))
        if (!E.is_directory()) Files.push_back(fs::relative(E.path(), Root).generic_string());
    std::sort(Files.begin(), Files.end());
    return Files;
}

// The headers of the shell's back-end contract and its back ends: every
// header of the shell outside its include/.
std::vector<std::string> PrivateHeaders() {
    std::vector<std::string> Names;
    for (const auto& E : fs::recursive_directory_iterator(SourceDir + "/shell")) {
        const fs::path P = E.path();
        if (P.extension() == ".h" && P.parent_path().filename() != "include") Names.push_back(P.filename().string());
    }
    return Names;
}

// The headers a compile reached, from the dependency file it wrote: what
// follows the source file.
std::vector<std::string> Reached(const std::string& DepFile) {
    std::ifstream In(DepFile);
    std::stringstream All;
    All << In.rdbuf();
    std::string Text = std::regex_replace(All.str(), std::regex("\\\\\n"), " ");
    std::vector<std::string> Paths;
    std::istringstream Words(Text.substr(Text.find(':') + 1));
    for (std::string W; Words >> W;) Paths.push_back(fs::weakly_canonical(W).string());
    if (!Paths.empty()) Paths.erase(Paths.begin());
    return Paths;
}

// Scratch directories are named by the test's process: one whose process
// has gone (ended at a failed assertion, without TearDown) is removed by the
// next run.
std::string ScratchDir() {
    const std::string Prefix = "kelvor-package-";
    std::error_code Ignored;
    for (const auto& E : fs::directory_iterator(fs::temp_directory_path(), Ignored)) {
        const std::string Name = E.path().filename().string();
        if (Name.rfind(Prefix, 0) != 0) continue;
        const long Pid = std::atol(Name.c_str() + Prefix.size());
        if (Pid > 0 && kill(static_cast<pid_t>(Pid), 0) != 0 && errno == ESRCH) fs::remove_all(E.path(), Ignored);
    }
    return MakeTempDir(Prefix + std::to_string(getpid()) + "-");
}

class Package : public KelvorSessionTest, public ::testing::WithParamInterface<TBuild> {
  protected:
    fs::path Temp, Prefix;
    bool InWine = false;

    void SetUp() override {
        S.Temp = ScratchDir();
        Temp = S.Temp;
        Prefix = Temp / "prefix";
    }
    void TearDown() override {
        if (InWine) EndWineSession(S);
        KelvorSessionTest::TearDown();
    }

    // Under the umask 077: a directory that follows the installer's umask
    // instead of the install rules shows in its mode.
    void Install() {
        std::string Log;
        ASSERT_EQ(Shell("umask 077 && " + Quote(Cmake) + " --install " + Quote(GetParam().Dir) + " --component dev --prefix " +
                          Quote(Prefix.string()),
                      Log),
                  0)
            << Log;
    }

    // Compiles a file that holds only Text, with nothing but the prefix's
    // include directory; the headers it reached.
    std::vector<std::string> CompileAlone(const std::string& Name, const std::string& Text) {
        const fs::path Source = Temp / (Name + ".cpp"), Deps = Temp / (Name + ".d");
        std::ofstream(Source) << Text;
        std::string Log;
        EXPECT_EQ(Shell(Quote(GetParam().Cxx) + " -std=c++17 -Wall -Wextra -Werror -I " +
                          Quote((Prefix / "include").string()) + " -c -o /dev/null -MD -MF " + Quote(Deps.string()) +
                          " " + Quote(Source.string()),
                      Log),
                  0)
            << Text << Log;
        return Reached(Deps.string());
    }

    // The example configured against the prefix and built, out of tree.
    fs::path BuildExample() {
        const TBuild& B = GetParam();
        const fs::path Dir = Temp / "spin";
        std::string Log;
        const std::string Configure = Quote(Cmake) + " -S " + Quote(ExampleDir) + " -B " + Quote(Dir.string()) +
                                      " -DCMAKE_PREFIX_PATH=" + Quote(Prefix.string()) + " " + B.Configure +
                                      " -DCMAKE_CXX_FLAGS=" + Quote(B.Flags) +
                                      " -DCMAKE_EXE_LINKER_FLAGS=" + Quote(B.Flags);
        EXPECT_EQ(Shell(Configure, Log), 0) << Configure << "\n" << Log;
        EXPECT_EQ(Shell(Quote(Cmake) + " --build " + Quote(Dir.string()), Log), 0) << Log;
        return Dir;
    }
};

TEST_P(Package, TheDevComponentInstallsTheHeadersTheLibrariesAndThePackageFilesAndNothingElse) {
    ASSERT_NO_FATAL_FAILURE(Install());
    std::vector<std::string> Files = FilesBelow(Prefix);
    // The exported targets' file for the tree's one configuration.
    const std::regex PerConfig("lib/cmake/kelvor/kelvorTargets-[a-z]+\\.cmake");
    for (std::string& F : Files)
        if (std::regex_match(F, PerConfig)) F = "lib/cmake/kelvor/kelvorTargets-CONFIG.cmake";
    std::sort(Files.begin(), Files.end());
    EXPECT_EQ(Files, (std::vector<std::string>{
                         "include/kelvor/Textures.h", "include/kelvor/l_math.h", "include/kelvor/opengl15.h",
                         "include/kelvor/wnd_util.h", "lib/cmake/kelvor/kelvorConfig.cmake",
                         "lib/cmake/kelvor/kelvorConfigVersion.cmake", "lib/cmake/kelvor/kelvorTargets-CONFIG.cmake",
                         "lib/cmake/kelvor/kelvorTargets.cmake", "lib/libkelvor_l_math.a", "lib/libkelvor_textures.a",
                         "lib/libkelvor_wnd_util.a", "lib/pkgconfig/kelvor.pc"}));

    // Directories 0755, every file (headers, archives, CMake files) 0644.
    auto ModeOf = [](const fs::path& P) {
        char Octal[8];
        std::snprintf(Octal, sizeof Octal, "%04o", static_cast<unsigned>(fs::symlink_status(P).permissions()));
        return std::string(Octal);
    };
    EXPECT_EQ(ModeOf(Prefix), "0755") << Prefix;
    for (const auto& E : fs::recursive_directory_iterator(Prefix))
        EXPECT_EQ(ModeOf(E.path()), E.is_directory() ? "0755" : "0644") << E.path();
}

TEST_P(Package, EachHeaderCompilesAloneAndReachesOnlyItsSiblingsAndTheStandardLibrary) {
    ASSERT_NO_FATAL_FAILURE(Install());
    // What the standard library itself reaches with this compiler.
    const std::vector<std::string> Std = CompileAlone(
        "standard",
        "#include <algorithm>\n#include <array>\n#include <cmath>\n#include <cstddef>\n#include <cstdint>\n"
        "#include <cstdio>\n#include <cstdlib>\n#include <cstring>\n#include <functional>\n#include <iterator>\n"
        "#include <limits>\n#include <map>\n#include <memory>\n#include <string>\n#include <type_traits>\n"
        "#include <utility>\n#include <vector>\n");
    const std::set<std::string> Allowed(Std.begin(), Std.end());
    const std::string Own = fs::weakly_canonical(Prefix / "include" / "kelvor").string() + "/";
    for (const std::string& H : PublicHeaders) {
        SCOPED_TRACE(H);
        for (const std::string& P : CompileAlone(H, "#include <kelvor/" + H + ">\n")) {
            if (P.rfind(Own, 0) == 0) continue;
            EXPECT_TRUE(Allowed.count(P)) << "reached " << P;
        }
    }
}

TEST_P(Package, KelvorPcLinksTheExampleStatically) {
    ASSERT_NO_FATAL_FAILURE(Install());
    const TBuild& B = GetParam();
    std::string Flags, Log;
    ASSERT_EQ(Shell("PKG_CONFIG_PATH=" + Quote((Prefix / "lib" / "pkgconfig").string()) +
                      " pkg-config --cflags --libs --static kelvor",
                  Flags),
              0)
        << Flags;
    Flags.erase(Flags.find_last_not_of(" \n") + 1);
    const std::string Link = Quote(B.Cxx) + " -std=c++17 " + B.Flags + " " + Quote(ExampleDir + "/spin.cpp") +
                             " -o " + Quote((Temp / B.Exe).string()) + " " + Flags + (B.Wine ? " -static" : "");
    EXPECT_EQ(Shell(Link, Log), 0) << Link << "\n" << Log;
    EXPECT_TRUE(fs::exists(Temp / B.Exe));
}

bool Near(TRGB A, TRGB B) {
    // A 16-bit framebuffer keeps 5 or 6 bits of each channel.
    return std::abs(A.R - B.R) <= 8 && std::abs(A.G - B.G) <= 8 && std::abs(A.B - B.B) <= 8;
}

std::string Text(TRGB C) {
    return "(" + std::to_string(C.R) + ", " + std::to_string(C.G) + ", " + std::to_string(C.B) + ")";
}

// Runs the example built in Dir on the session's desk: it shows its image,
// D turns it clockwise, A back, and Escape ends it. The server is started
// here, after the session's runner has been chosen.
void CheckSpin(TKelvorSession& S, const fs::path& Dir, const std::string& Exe, bool Wine) {
    TChild& Child = S.Child;
    // The image's quarters as they should be seen: a TGA file's first row
    // is its bottom one.
    std::FILE* F = std::fopen((ExampleDir + "/spin.tga").c_str(), "rb");
    ASSERT_TRUE(F);
    TTgaImage Image;
    const bool Read = ReadTga(F, Image);
    std::fclose(F);
    ASSERT_TRUE(Read);
    auto Seen = [&](int X, int Y) {
        const uint8_t* P = Image.Data + ((Image.Height - 1 - Y) * Image.Width + X) * 3;
        return TRGB{P[0], P[1], P[2]};
    };
    const int W = Image.Width, H = Image.Height;
    const TRGB TopLeft = Seen(W / 4, H / 4), TopRight = Seen(3 * W / 4, H / 4), BottomRight = Seen(3 * W / 4, 3 * H / 4),
               BottomLeft = Seen(W / 4, 3 * H / 4);
    FreeTga(Image);

    ASSERT_NO_FATAL_FAILURE(StartDesk(S));
    // Where the desk's user can run it, with its image beside it.
    const std::string Program = S.Desk->Place(S, (Dir / Exe).string());
    const fs::path Placed = fs::path(Program).parent_path();
    if (Placed != Dir) {
        fs::copy_file(Dir / "spin.tga", Placed / "spin.tga", fs::copy_options::overwrite_existing);
        S.Desk->Prepare(S, Placed.string());
    }
    ASSERT_TRUE(StartIn(S, Child, {Program}));

    // The image is drawn 256 pixels wide in the window's middle, unturned.
    struct TProbe {
        int X, Y;
        TRGB Want;
    };
    const TProbe Quarters[] = {
        {256, 176, TopLeft}, {384, 176, TopRight}, {384, 304, BottomRight}, {256, 304, BottomLeft}};
    auto Shown = [&] {
        const TPixels Now = Screenshot(S);
        if (Now.Data.empty()) return false;
        for (const TProbe& P : Quarters)
            if (!Near(Now.At(P.X, P.Y), P.Want)) return false;
        return true;
    };
    ASSERT_TRUE(
        PumpUntil(Child, S.StartLimitMs, [&] { return Child.Exited || (S.Desk->Find(S, S.Win) && Shown()); }) &&
        !Child.Exited)
        << Child.Out << Child.Err;
    const TPixels First = Screenshot(S);
    for (const TProbe& P : Quarters) EXPECT_PRED2(Near, First.At(P.X, P.Y), P.Want) << Text(P.Want);
    if (S.Desk == &XDesk) {
        ASSERT_NO_FATAL_FAILURE(ExpectOneWindowAtTheOrigin(S));
    } else {
        EXPECT_EQ(S.Win.Width, 640);
        EXPECT_EQ(S.Win.Height, 480);
    }

    // Up and right of the middle lies the top-right quarter. Turned clockwise
    // past 45 degrees, the top-left one is there, and the bottom-right one
    // would be first the other way round; turned back past -45 degrees, the
    // bottom-right one, before the bottom-left.
    const int X = 365, Y = 195;
    auto Probe = [&] { return Screenshot(S).At(X, Y); };
    auto TurnUntil = [&](unsigned long Key, TRGB Want, TRGB Wrong) {
        SendKey(S, Key, true);
        PumpUntil(Child, S.LimitMs, [&] {
            const TRGB Now = Probe();
            return Child.Exited || Near(Now, Want) || Near(Now, Wrong);
        });
        SendKey(S, Key, false);
        return !Child.Exited && Near(Probe(), Want);
    };
    EXPECT_TRUE(TurnUntil(XK_d, TopLeft, BottomRight)) << "D: " << Text(Probe());
    EXPECT_TRUE(TurnUntil(XK_a, BottomRight, BottomLeft)) << "A: " << Text(Probe());

    EndWithEscape(S);
    EXPECT_EQ(Child.Err, "");
    // The Linux build names each texture it loads; the Windows one is silent.
    EXPECT_EQ(Child.Out, Wine ? "" : (Placed / "spin.tga").string() + " 64 64 24\n");
}

TEST_P(Package, TheExampleBuiltAgainstTheInstalledPackageShowsItsImageTurnsItWithAAndDAndEndsOnEscape) {
    const TBuild& B = GetParam();
    ASSERT_NO_FATAL_FAILURE(Install());
    const fs::path Dir = BuildExample();
    ASSERT_TRUE(fs::exists(Dir / B.Exe));
    if (B.Wine) UseWineSession(S, WineRun), InWine = true;
    CheckSpin(S, Dir, B.Exe, B.Wine);
}

// The Linux build's example again, as a native Wayland client of headless
// sway; skipped where sway or the Wayland half is missing.
class PackageOnWayland : public Package {};

TEST_P(PackageOnWayland, TheExampleShowsItsImageTurnsItWithAAndDAndEndsOnEscape) {
    S.Desk = &WaylandDesk;
    ASSERT_NO_FATAL_FAILURE(Install());
    const fs::path Dir = BuildExample();
    ASSERT_TRUE(fs::exists(Dir / GetParam().Exe));
    CheckSpin(S, Dir, GetParam().Exe, false);
}

std::string NameOf(const ::testing::TestParamInfo<TBuild>& I) { return I.param.Name; }

std::vector<TBuild> Builds() {
    std::vector<TBuild> All = {{"Linux", KELVOR_BUILD_DIR, KELVOR_CXX, "-DCMAKE_CXX_COMPILER=" + Quote(KELVOR_CXX),
                                KELVOR_EXAMPLE_FLAGS, "spin", false}};
#ifdef KELVOR_WINDOWS_DIR
    All.push_back({"Windows", KELVOR_WINDOWS_DIR, KELVOR_MINGW_CXX,
                   "-DCMAKE_TOOLCHAIN_FILE=" + Quote(SourceDir + "/cmake/toolchain-mingw64.cmake"), "", "spin.exe",
                   true});
#endif
    return All;
}

INSTANTIATE_TEST_SUITE_P(Build, Package, ::testing::ValuesIn(Builds()), NameOf);
INSTANTIATE_TEST_SUITE_P(Build, PackageOnWayland, ::testing::Values(Builds().front()), NameOf);

// A program of its own on the installed package that speaks Wayland itself
// (tests/package/own_wayland.cpp) and names globals as the back ends once
// named theirs: it links, and its own libwayland calls work before and
// after RunApp, which runs on the desk of the parameter: none of the
// archive's names or stand-ins for libwayland's functions is in its way.
class ProgramOfItsOwn : public KelvorDeskTest {
  protected:
    fs::path Temp;
    void SetUp() override {
        S.Temp = ScratchDir();
        Temp = S.Temp;
    }
};

TEST_P(ProgramOfItsOwn, ThatSpeaksWaylandItselfWithGlobalsNamedAsTheBackEndsLinksAndRunsBeforeAndAfterRunApp) {
    std::string Log;
    if (Shell("pkg-config --exists wayland-client wayland-server", Log) != 0)
        GTEST_SKIP() << "no wayland-client and wayland-server for pkg-config here (libwayland-dev)";
    const fs::path Prefix = Temp / "prefix";
    ASSERT_EQ(Shell(Quote(Cmake) + " --install " + Quote(KELVOR_BUILD_DIR) + " --component dev --prefix " +
                        Quote(Prefix.string()),
                    Log),
              0)
        << Log;
    std::string Flags;
    ASSERT_EQ(Shell("PKG_CONFIG_PATH=" + Quote((Prefix / "lib" / "pkgconfig").string()) +
                        " pkg-config --cflags --libs --static kelvor wayland-client wayland-server",
                    Flags),
              0)
        << Flags;
    Flags.erase(Flags.find_last_not_of(" \n") + 1);
    const fs::path Exe = Temp / "own_wayland";
    const std::string Link = Quote(KELVOR_CXX) + " -std=c++17 -Wall -Wextra " + KELVOR_EXAMPLE_FLAGS + " " +
                             Quote(SourceDir + "/tests/package/own_wayland.cpp") + " -o " + Quote(Exe.string()) + " " +
                             Flags;
    ASSERT_EQ(Shell(Link, Log), 0) << Link << "\n" << Log;

    ASSERT_NO_FATAL_FAILURE(StartDesk(S));
    ASSERT_TRUE(StartIn(S, Child, {S.Desk->Place(S, Exe.string())}));
    ASSERT_TRUE(WaitChild(Child, S.StartLimitMs)) << "still running: " << Child.Out << Child.Err;
    EXPECT_EQ(Child.ExitCode, 0) << Child.Err;
    EXPECT_EQ(Child.Out,
              "before RunApp: the own server's wl_shm\n"
              "after RunApp: the own server's wl_shm\n"
              "globals kept after 3 frames\n")
        << Child.Err;
}

INSTANTIATE_TEST_SUITE_P(Desk, ProgramOfItsOwn, ::testing::Values(&XDesk, &WaylandDesk), DeskName);

// Here in the build tree too, the program is compiled like any other user
// of the libraries: no directory it or they offer holds a private header.
TEST(PackageEdges, NoIncludeDirectoryOfTheProgramOrTheLibrariesHoldsAPrivateHeader) {
    const std::vector<std::string> Private = PrivateHeaders();
    ASSERT_TRUE(std::find(Private.begin(), Private.end(), "backend.h") != Private.end());
    std::ifstream In(PROGRAM_INCLUDE_DIRS);
    size_t Dirs = 0;
    for (std::string Dir; std::getline(In, Dir);) {
        if (Dir.empty()) continue;
        ++Dirs;
        for (const std::string& H : Private) EXPECT_FALSE(fs::exists(fs::path(Dir) / H)) << Dir << " holds " << H;
    }
    EXPECT_GT(Dirs, 0u);
}

}  // namespace
