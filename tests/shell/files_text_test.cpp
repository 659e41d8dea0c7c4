// SPDX-License-Identifier: Zlib
// Path, file and text helpers. Paths are written with "/" and turned into
// the build's own separator, so the same table checks both builds.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "backend.h"
#include "fake_backend.h"
#include "wnd_util.h"

using namespace kelvor_shell;

namespace {

// Works on its own copy, so the table's text stays as written; where the separator is "/" already,
// nothing changes.
std::string Sep(std::string Path) {
    for (char& C : Path)
        if (C == '/') C = PathSeparator;
    return Path;
}

// Routine picks the helper by name. B is the second argument of JoinPath and ChangeExt, and is
// left empty for the other two.
struct TPathCase {
    const char* Routine;
    const char* A;
    const char* B;
    const char* Expected;
};

// The less obvious rules pinned here: ExtractDir passes over one trailing separator before it
// cuts, so "/usr/bin/" gives "/usr/"; JoinPath puts a separator after the second part but none
// between the two; ChangeExt cuts at the first dot of the whole path, so "a.b.c" becomes "a.x" and
// "./gfx/a.tga" just ".raw".
const TPathCase PathCases[] = {
    {"ExtractDir", "/opt/demo/bin/kelvor", "", "/opt/demo/bin/"},
    {"ExtractDir", "", "", ""},
    {"ExtractDir", "kelvor", "", ""},
    {"ExtractDir", "a/b/c", "", "a/b/"},
    {"ExtractDir", "/usr/bin/", "", "/usr/"},
    {"ExtractDir", "bin/", "", ""},
    {"ExtractDir", "/a", "", "/"},
    {"ExtractName", "/usr/games/demo", "", "demo"},
    {"ExtractName", "a/b/", "", "b/"},
    {"ExtractName", "demo", "", "demo"},
    {"ExtractName", "/", "", "/"},
    {"ExtractName", "", "", ""},
    {"JoinPath", "/usr/games/", "gfx", "/usr/games/gfx/"},
    {"JoinPath", "/usr/games", "gfx", "/usr/gamesgfx/"},
    {"JoinPath", "", "", "/"},
    {"ChangeExt", "tile.tga", ".raw", "tile.raw"},
    {"ChangeExt", "a.b.c", ".x", "a.x"},
    {"ChangeExt", "readme", ".txt", ".txt"},
    {"ChangeExt", "./gfx/a.tga", ".raw", ".raw"},
};

TEST(PathHelpers, TableOfCases) {
    for (const TPathCase& C : PathCases) {
        // B goes in unconverted, so a row whose B held a "/" would not follow the build's
        // separator as A and Expected do.
        std::string A = Sep(C.A), B = C.B, Got;
        std::string Routine = C.Routine;
        if (Routine == "ExtractDir") Got = ExtractDir(A);
        if (Routine == "ExtractName") Got = ExtractName(A);
        if (Routine == "JoinPath") Got = JoinPath(A, B);
        if (Routine == "ChangeExt") Got = ChangeExt(A, B);
        EXPECT_EQ(Got, Sep(C.Expected)) << Routine << "(" << C.A << ", " << C.B << ")";
    }
}

TEST(PathHelpers, TheOtherBuildsSeparatorIsAnOrdinaryCharacter) {
    const std::string Other = PathSeparator == '/' ? "a\\b\\c" : "a/b/c";
    EXPECT_EQ(ExtractDir(Other), "");
    EXPECT_EQ(ExtractName(Other), Other);
}

TEST(TextHelpers, IntToText) {
    // INT32_MIN is the edge case: its magnitude does not fit in int32_t, so a conversion that
    // negates first would overflow.
    const struct {
        int32_t Value;
        const char* Text;
    } Cases[] = {{0, "0"}, {-5, "-5"}, {7, "7"}, {2147483647, "2147483647"}, {INT32_MIN, "-2147483648"}};
    for (const auto& C : Cases) EXPECT_EQ(IntToText(C.Value), C.Text);
}

TEST(TextHelpers, BoolToTextGivesTheWindows1251Bytes) {
    EXPECT_EQ(BoolToText(true), std::string("\xC2\xEA\xEB"));
    EXPECT_EQ(BoolToText(false), std::string("\xC2\xFB\xEA\xEB"));
    // Windows-1251 takes one byte a letter; the same four letters in UTF-8 would take eight.
    EXPECT_EQ(BoolToText(false).size(), 4u);
}

// FileMode is global and outlives a test, so each test starts from a reset fake and a fresh file
// holding "abc".
class FileHelpers : public ::testing::Test {
  protected:
    std::string Path;
    void SetUp() override {
        ResetFake();
        Path = ::testing::TempDir() + "kelvor_file_exists.bin";
        std::FILE* F = std::fopen(Path.c_str(), "wb");
        ASSERT_NE(F, nullptr);
        std::fputs("abc", F);
        std::fclose(F);
    }
    void TearDown() override { std::remove(Path.c_str()); }
};

TEST_F(FileHelpers, FileExistsAnswersAndLeavesTheModeReadOnly) {
    EXPECT_EQ(FileMode, fmOpenReadWrite);
    EXPECT_FALSE(FileExists(Path + ".missing"));
    EXPECT_EQ(FileMode, fmOpenRead | fmShareDenyNone);
    // Put back by hand, so that the check below sees the mode set by this call and not left over
    // from the one before.
    FileMode = fmOpenReadWrite;
    EXPECT_TRUE(FileExists(Path));
    EXPECT_EQ(FileMode, fmOpenRead | fmShareDenyNone);
}

TEST_F(FileHelpers, PlainOpensFollowTheMode) {
    // Before FileExists a plain open may write; afterwards it reads only.
    std::FILE* F = OpenPlainFile(Path);
    ASSERT_NE(F, nullptr);
    EXPECT_NE(std::fputc('x', F), EOF);
    std::fclose(F);
    // Called for its side effect: it switches FileMode to read-only for the next open.
    ASSERT_TRUE(FileExists(Path));
    F = OpenPlainFile(Path);
    ASSERT_NE(F, nullptr);
    EXPECT_EQ(std::fgetc(F), 'x');
    // Runtimes differ in whether the write itself reports failure; what
    // counts is that the file is left as it was.
    std::fputc('y', F);
    std::fflush(F);
    std::fclose(F);
    F = std::fopen(Path.c_str(), "rb");
    ASSERT_NE(F, nullptr);
    // One byte more than is read, so the zero left at the end terminates the text for
    // EXPECT_STREQ.
    char Content[4] = {};
    EXPECT_EQ(std::fread(Content, 1, 3, F), 3u);
    std::fclose(F);
    EXPECT_STREQ(Content, "xbc");
}

TEST(ConsoleOutput, AWriteTakenInPartsIsCompletedInOrder) {
    ResetFake();
    // At most 4 bytes are taken a call, so 22 bytes need five full writes and one of 2: six in
    // all.
    Fake.WriteChunk = 4;
    WriteStdout("Mouse position X:   5\r", 22);
    EXPECT_EQ(Fake.Stdout, "Mouse position X:   5\r");
    EXPECT_EQ(Fake.WriteCount, 6);
}

TEST(ConsoleOutput, AFailedWriteStopsTheProgramWithAnIOError) {
    // This style runs the test program afresh for the child, which repeats the set-up below before
    // it exits.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ResetFake();
    Fake.ExePath = "kelvor";
    Fake.FailWrites = true;
    EXPECT_FALSE(TryWriteStdout("x", 1));
    EXPECT_EXIT(WriteStdout("x", 1), ::testing::ExitedWithCode(1), "kelvor: cannot write to standard output");
}

}  // namespace
