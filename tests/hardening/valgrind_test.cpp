// SPDX-License-Identifier: Zlib
// memcheck over a short run of the real program with input: W and D held,
// pointer motion, Left Shift, A and S, then Escape. No invalid read or
// write, no use of uninitialised memory and no definite leak may be
// reported outside what valgrind.supp names (only system libraries). One
// ground image is 5 pixels wide, so its rows are not a multiple of 4 bytes:
// GL must be told they are tightly packed, or it reads past the pixels.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kelvor_run.h"

namespace fs = std::filesystem;

namespace {

// A copy of the program in Dir with its images, ground1.tga replaced by a
// 24-bit 5 x 1000 one; the copy's path.
std::string CopyWithOddWidthGround(const fs::path& Dir) {
    const fs::path Source = fs::path(Program).parent_path() / "gfx";
    fs::create_directory(Dir / "gfx");
    for (const char* Name : {"player_body.tga", "player_head.tga", "ground.tga"})
        fs::copy_file(Source / Name, Dir / "gfx" / Name);
    std::vector<char> Image(18 + 5 * 1000 * 3);
    Image[2] = 2;
    Image[12] = 5;
    Image[14] = static_cast<char>(1000 & 255);
    Image[15] = static_cast<char>(1000 >> 8);
    Image[16] = 24;
    for (size_t I = 18; I < Image.size(); ++I) Image[I] = static_cast<char>(I * 7);
    std::ofstream(Dir / "gfx" / "ground1.tga", std::ios::binary)
        .write(Image.data(), static_cast<std::streamsize>(Image.size()));
    fs::copy_file(Program, Dir / "kelvor");
    return (Dir / "kelvor").string();
}

// memcheck on software GL draws a few frames a second: bounds against a
// hang only.
const int PhaseMs = 600000;

std::string ReadText(const std::string& Path) {
    std::ifstream F(Path);
    std::stringstream S;
    S << F.rdbuf();
    return S.str();
}

class MemcheckOn : public KelvorDeskTest {};

TEST_P(MemcheckOn, MemcheckFindsNothingInAShortRunWithInput) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    if (IsSkipped()) return;
    S.Temp = MakeTempDir("kelvor-memcheck-");
    const std::string Log = S.Temp + "/memcheck.log";
    const std::string Copy = CopyWithOddWidthGround(S.Temp);
    // The program may run as a user who cannot reach the tree.
    const std::string Suppressions = S.Temp + "/valgrind.supp";
    std::filesystem::copy_file(VALGRIND_SUPPRESSIONS, Suppressions);
    S.Desk->Prepare(S, S.Temp);
    S.StartLimitMs = S.LimitMs = PhaseMs;
    // LP_NUM_THREADS=0: the driver rasterises on the program's own thread,
    // several times faster under valgrind than with its worker threads.
    S.Env.push_back("LP_NUM_THREADS=0");
    ASSERT_TRUE(StartIn(S, Child,
                        {VALGRIND_COMMAND, "--tool=memcheck", "--error-exitcode=99", "--leak-check=full",
                         "--errors-for-leak-kinds=definite", "--show-leak-kinds=definite",
                         "--suppressions=" + Suppressions, "--num-callers=40", "--log-file=" + Log, Copy}));
    const int64_t Start = NowMs();
    MoveTo(S, 500, 400);
    ASSERT_TRUE(WaitForFrames(S, 5)) << Child.Err << ReadText(Log);
    const int64_t FirstFrames = NowMs() - Start;
    EXPECT_NE(Child.Out.find("/gfx/ground1.tga 5 1000 24\n"), std::string::npos) << Child.Out.substr(0, 400);

    // Each path once or a few times over, as memcheck needs: how they move
    // the scene the plain runs check. Pointer motion alone.
    for (int I = 0; I < 8; ++I) {
        MoveTo(S, 40 + I * 73, 30 + (I * 97) % 440);
        ASSERT_TRUE(WaitFrames(S, 1));
    }
    // Walking and turning.
    SendKey(S, XK_w, true);
    SendKey(S, XK_d, true);
    ASSERT_TRUE(WaitFrames(S, 15));
    SendKey(S, XK_d, false);
    SendKey(S, XK_w, false);
    // The pointer kept at (100, 100) while it is moved away.
    SendKey(S, XK_Shift_L, true);
    for (int I = 0; I < 4; ++I) {
        MoveTo(S, 300 + I * 50, 200 + I * 25);
        ASSERT_TRUE(WaitFrames(S, 2));
    }
    SendKey(S, XK_Shift_L, false);
    // The other keys, and the body catching up with the head.
    SendKey(S, XK_a, true);
    SendKey(S, XK_s, true);
    ASSERT_TRUE(WaitFrames(S, 12));
    SendKey(S, XK_s, false);
    SendKey(S, XK_a, false);
    ASSERT_TRUE(WaitFrames(S, 10));

    ASSERT_TRUE(EscapeOverTheWindowEnds(S));
    const std::string Report = ReadText(Log);
    const size_t Summary = Report.rfind("ERROR SUMMARY:");
    const std::string SummaryLine =
        Summary == std::string::npos ? "(none)" : Report.substr(Summary, Report.find('\n', Summary) - Summary);
    std::printf("memcheck over %zu frames in %lld ms (first frames after %lld ms): %s\n", LineCount(Child.Out),
                static_cast<long long>(NowMs() - Start), static_cast<long long>(FirstFrames),
                SummaryLine.c_str());
    EXPECT_EQ(Child.ExitCode, 0);
    EXPECT_EQ(SummaryLine.compare(0, 26, "ERROR SUMMARY: 0 errors fr"), 0);
    EXPECT_EQ(Report.find("definitely lost in loss record"), std::string::npos);
    if (HasFailure()) std::printf("%s", Report.c_str());
    EXPECT_GE(LineCount(Child.Out), 50u);
    TLineCheck Lines;
    EXPECT_TRUE(CheckMouseLines(Child.Out, Lines, true)) << Lines.Bad;
}

INSTANTIATE_TEST_SUITE_P(X11, MemcheckOn, ::testing::Values(&XDesk), DeskName);
INSTANTIATE_TEST_SUITE_P(Wayland, MemcheckOn, ::testing::Values(&WaylandDesk), DeskName);

}  // namespace
