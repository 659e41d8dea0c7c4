// SPDX-License-Identifier: Zlib
// Bad images in the real program, one per run in a copy of kelvor with a
// gfx/ of its own: the program starts, reports what the loader's rules say
// (a file that cannot be opened, or a directory or pipe in its place, is
// "File not found", a file that ends too soon fails without a word, a 16-bit
// one loads without an image), draws white where the image failed, and runs
// on until Escape.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kelvor_run.h"
#include "sanitizer_env.h"
#include "scene.h"

namespace fs = std::filesystem;

namespace {

const char* const Images[] = {"player_body.tga", "player_head.tga", "ground.tga", "ground1.tga"};

std::vector<char> ReadAll(const fs::path& Path) {
    std::ifstream F(Path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(F)), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& Path, const std::vector<char>& Bytes) {
    std::ofstream F(Path, std::ios::binary | std::ios::trunc);
    F.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
}

std::vector<char> Header(int Width, int Height, int Depth) {
    std::vector<char> H(18, 0);
    H[2] = 2;
    H[12] = static_cast<char>(Width & 255);
    H[13] = static_cast<char>(Width >> 8);
    H[14] = static_cast<char>(Height & 255);
    H[15] = static_cast<char>(Height >> 8);
    H[16] = static_cast<char>(Depth);
    return H;
}

enum TReport { Silent, NotFound, Loaded16 };

struct TBadImage {
    const char* Name;
    const char* Slot;  // the image it stands in for
    TReport Report;
    bool Unreadable;  // a readable file the program's user may not open
    void (*Make)(const fs::path& File);
};

const TBadImage Cases[] = {
    {"Unreadable", "ground.tga", NotFound, true, [](const fs::path&) {}},
    {"DirectoryInItsPlace", "ground.tga", NotFound, false,
     [](const fs::path& F) {
         fs::remove(F);
         fs::create_directory(F);
     }},
    // Opening a pipe for reading would wait for a writer that never comes.
    {"PipeInItsPlace", "player_head.tga", NotFound, false,
     [](const fs::path& F) {
         fs::remove(F);
         ASSERT_EQ(mkfifo(F.c_str(), 0644), 0);
     }},
    {"TruncatedInThePixels", "ground.tga", Silent, false,
     [](const fs::path& F) {
         std::vector<char> B = ReadAll(F);
         B.resize(18 + (B.size() - 18) / 2);
         WriteAll(F, B);
     }},
    {"TruncatedInTheHeader", "player_head.tga", Silent, false,
     [](const fs::path& F) {
         std::vector<char> B = ReadAll(F);
         B.resize(10);
         WriteAll(F, B);
     }},
    {"HugeAnnouncedSize", "player_head.tga", Silent, false,
     [](const fs::path& F) {
         std::vector<char> B = Header(65535, 65535, 32);
         B.resize(B.size() + 4096, 'x');
         WriteAll(F, B);
     }},
    {"Depth16", "ground.tga", Loaded16, false,
     [](const fs::path& F) {
         std::vector<char> B = Header(16, 16, 16);
         B.resize(B.size() + 16 * 16 * 2, 0x55);
         WriteAll(F, B);
     }},
};

bool IsWhite(TRGB C) { return C.R == 255 && C.G == 255 && C.B == 255; }

// How a run as another user is had: setpriv to uid and gid 65534 when we
// are root (root opens any file), nothing otherwise.
std::vector<std::string> AsUnprivileged(const std::string& Exe) {
    if (geteuid() != 0) return {Exe};
    return {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", Exe};
}

class BadImage : public KelvorRun, public ::testing::WithParamInterface<TBadImage> {
  protected:
    std::vector<TReportsBack> Back;

    void TearDown() override {
        KillChild(Child);
        BringReportsBack(Back);
        KelvorRun::TearDown();
    }
};

TEST_P(BadImage, IsReportedByTheLoadersRulesDrawnWhiteAndTheProgramRunsOn) {
    const TBadImage& C = GetParam();
    const fs::path Dir = S.Temp = MakeTempDir("kelvor-bad-image-");
    const fs::path Gfx = Dir / "gfx";
    fs::create_directory(Gfx);
    const fs::path SourceGfx = fs::path(Program).parent_path() / "gfx";
    for (const char* Name : Images) fs::copy_file(SourceGfx / Name, Gfx / Name);
    fs::copy_file(Program, Dir / "kelvor");
    // Everyone may traverse and read, so a run as another user gets as far
    // as the one file it must not read.
    const fs::perms Open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(Dir, Open);
    fs::permissions(Gfx, Open);
    fs::permissions(Dir / "kelvor", Open);
    const fs::path Bad = Gfx / C.Slot;
    C.Make(Bad);

    std::vector<std::string> Argv = {(Dir / "kelvor").string()};
    std::vector<std::string> Env;
    if (C.Unreadable) {
        fs::permissions(Bad, fs::perms::none);
        Argv = AsUnprivileged(Argv[0]);
        // Proof that this user really cannot read it (and can run at all).
        std::string Probe;
        for (size_t I = 0; I + 1 < Argv.size(); ++I) Probe += Argv[I] + " ";
        const std::string CanDrop = Probe + "true 2>/dev/null";
        const std::string CanRun = Probe + "test -x '" + Argv.back() + "' 2>/dev/null";
        const std::string CanRead = Probe + "test -r '" + Bad.string() + "' 2>/dev/null";
        if (std::system(CanDrop.c_str()) != 0)
            GTEST_SKIP() << "running as root and cannot drop to uid 65534 with setpriv, so no file is unreadable";
        if (std::system(CanRun.c_str()) != 0)
            GTEST_SKIP() << "uid 65534 cannot reach " << Dir << ": the temporary directory (TMPDIR) is closed to it";
        if (std::system(CanRead.c_str()) == 0)
            GTEST_SKIP() << "the file stays readable for the unprivileged user: nothing to test";
        if (Argv.size() > 1) Env = SanitizersIn(Dir, Back);
    }

    ASSERT_NO_FATAL_FAILURE(StartServer());
    ASSERT_TRUE(StartChild(Child, Argv, Server.Name, Env));
    MovePointer(Server.Dpy, 630, 470);
    ASSERT_TRUE(WaitForFrames(S, 3)) << Child.Err;
    // The window has shown a frame of its own by now.
    ASSERT_TRUE(WaitFrames(S, 3));

    // Start-up lines: the good images as usual, the bad one as its case says.
    std::string Expected;
    for (const char* Name : Images) {
        const std::string Path = (Gfx / Name).string();
        if (Name != std::string(C.Slot))
            Expected += Path + (Name[0] == 'p' ? " 64 64 32\n" : " 128 128 24\n");
        else if (C.Report == NotFound)
            Expected += "File not found :" + Path + "\n";
        else if (C.Report == Loaded16)
            Expected += Path + " 16 16 16\n";
    }
    const size_t FirstLine = Child.Out.find("Mouse position");
    ASSERT_NE(FirstLine, std::string::npos);
    EXPECT_EQ(Child.Out.substr(0, FirstLine), Expected);

    // White where the image failed, the images that loaded as usual.
    const TPixels Screen = Screenshot(S);
    GenerateMap();  // the ground every run shows
    long Cell0 = 0, Cell0White = 0, Cell1 = 0, Cell1White = 0;
    for (int Y = 0; Y < 480; ++Y)
        for (int X = 0; X < 640; ++X) {
            if (X >= 296 && X < 344 && Y >= 216 && Y < 264) continue;  // the player
            const uint32_t Cell = Map[(Y + 64) / 128][(X + 64) / 128];
            const bool White = IsWhite(Screen.At(X, Y));
            (Cell == 0 ? Cell0 : Cell1) += 1;
            (Cell == 0 ? Cell0White : Cell1White) += White;
        }
    long HeadWhite = 0;
    for (int Y = 224; Y < 256; ++Y)
        for (int X = 304; X < 336; ++X) HeadWhite += IsWhite(Screen.At(X, Y));
    std::printf("%s: white pixels: %ld of %ld on ground.tga tiles, %ld of %ld on ground1.tga tiles, "
                "%ld of 1024 on the head\n",
                C.Name, Cell0White, Cell0, Cell1White, Cell1, HeadWhite);
    ASSERT_GT(Cell0, 0);
    ASSERT_GT(Cell1, 0);
    EXPECT_LT(Cell1White, Cell1 / 10);
    if (C.Slot == std::string("ground.tga")) {
        EXPECT_EQ(Cell0White, Cell0);
        EXPECT_LT(HeadWhite, 1024);
    } else {
        EXPECT_LT(Cell0White, Cell0 / 10);
        // The head is a white square over the body, unturned.
        EXPECT_EQ(HeadWhite, 1024);
    }

    // And it runs on.
    ASSERT_TRUE(WaitFrames(S, 5)) << Child.Err;
    ASSERT_TRUE(EscapeOverTheWindowEnds(S));
    EXPECT_EQ(Child.ExitCode, 0);
    EXPECT_EQ(Child.Err, "");
    TLineCheck Lines;
    EXPECT_TRUE(CheckMouseLines(Child.Out, Lines, true)) << Lines.Bad;
}

INSTANTIATE_TEST_SUITE_P(Kelvor, BadImage, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<TBadImage>& I) { return std::string(I.param.Name); });

}  // namespace
