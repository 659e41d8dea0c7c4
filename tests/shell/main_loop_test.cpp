// SPDX-License-Identifier: Zlib
// RunApp's start-up, loop and frame bookkeeping, driven by a scripted clock
// through the fake back end.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "backend.h"
#include "fake_backend.h"
#include "gl_recorder.h"
#include "wnd_util.h"

using namespace kelvor_shell;

namespace {

struct TFrameSeen {
    int32_t FrameTime, LastTime, FPS, FrameCount;
};
std::vector<TFrameSeen> Seen;
size_t QuitAfter = 0;

void RecordFrame() {
    Seen.push_back({FrameTime, LastTime, FPS, FrameCount});
    if (Seen.size() >= QuitAfter) Quit = true;
}

// A clock that advances Step ms per reading, from Start, wrapping mod 2^32.
std::vector<int32_t> SteadyClock(int32_t Start, int32_t Step, int Readings) {
    std::vector<int32_t> Stamps;
    uint32_t T = static_cast<uint32_t>(Start);
    for (int I = 0; I < Readings; ++I, T += static_cast<uint32_t>(Step)) Stamps.push_back(static_cast<int32_t>(T));
    return Stamps;
}

class MainLoop : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetFake();
        InstallGLRecorder();
        Seen.clear();
        QuitAfter = 1;
    }
};

TEST_F(MainLoop, FirstFrameSeesSixteenAndLaterFramesTheMeasuredPass) {
    Fake.Stamps = {1000, 1005, 1007, 1007, 1009};
    OnFrame = RecordFrame;
    QuitAfter = 3;
    RunApp();
    ASSERT_EQ(Seen.size(), 3u);
    EXPECT_EQ(Seen[0].FrameTime, 16);
    EXPECT_EQ(Seen[0].LastTime, 1000);
    // After the first drawn pass: refreshed to 0, then counted once.
    EXPECT_EQ(Seen[1].FPS, 0);
    EXPECT_EQ(Seen[1].FrameCount, 1);
    // Pass 1 ended with readings 1005 (duration) and 1007 (the new stamp).
    EXPECT_EQ(Seen[1].FrameTime, 5);
    EXPECT_EQ(Seen[1].LastTime, 1007);
    // A pass shorter than a millisecond measures 0.
    EXPECT_EQ(Seen[2].FrameTime, 0);
    EXPECT_EQ(Seen[2].LastTime, 1009);
    EXPECT_EQ(Fake.TimeReads, 1 + 2 * 3);
}

// Refresh passes keep their rhythm wherever the clock starts, across both
// the signed (2^31) and the unsigned (2^32) wrap of the stamps.
class RefreshRhythm : public MainLoop, public ::testing::WithParamInterface<int32_t> {};

TEST_P(RefreshRhythm, EveryTwentyOnePassesAtFiftyMsEach) {
    // 25 ms per reading, two readings per pass: LastTime moves 50 ms a
    // pass, so a refresh is due on the 21st pass after the previous one.
    Fake.Stamps = SteadyClock(GetParam(), 25, 1 + 2 * 120);
    OnFrame = RecordFrame;
    QuitAfter = 100;
    RunApp();
    ASSERT_EQ(Seen.size(), 100u);
    std::vector<size_t> RefreshPasses;
    for (size_t I = 1; I < Seen.size(); ++I)
        if (Seen[I].FrameCount == 1) RefreshPasses.push_back(I - 1);
    EXPECT_EQ(RefreshPasses, (std::vector<size_t>{0, 21, 42, 63, 84}));
    EXPECT_EQ(Seen[22].FPS, 21);
    EXPECT_EQ(Seen[85].FPS, 21);
}

INSTANTIATE_TEST_SUITE_P(ClockStarts, RefreshRhythm,
                         ::testing::Values(0, -2500, INT32_MAX - 2500, INT32_MIN + 300, -1));

TEST_F(MainLoop, QuitInsideOnFrameStillSwapsOnceAndEndsWithOneDestroy) {
    Fake.Stamps = {500, 510, 512};
    OnFrame = RecordFrame;
    static int Closes;
    Closes = 0;
    OnClose = [] { ++Closes; };
    RunApp();
    EXPECT_EQ(Seen.size(), 1u);
    EXPECT_EQ(Fake.SwapCount, 1);
    EXPECT_EQ(FrameTime, 10);
    EXPECT_EQ(LastTime, 512);
    EXPECT_EQ(Fake.CreateCount, 1);
    EXPECT_EQ(Fake.DestroyCount, 1);
    EXPECT_EQ(Closes, 1);
    // The loop's only exit is the test at the top of a pass.
    EXPECT_EQ(Fake.ProcessCount, 1);
}

TEST_F(MainLoop, WithoutOnFrameItStillHandlesEventsSwapsAndKeepsTheClock) {
    Fake.Stamps = SteadyClock(0, 3, 20);
    Fake.OnSwap = [] {
        if (Fake.SwapCount == 4) Quit = true;
    };
    RunApp();
    EXPECT_EQ(Fake.SwapCount, 4);
    EXPECT_EQ(Fake.ProcessCount, 4);
    EXPECT_EQ(FrameCount, 4);
    EXPECT_EQ(FrameTime, 3);
    EXPECT_EQ(LastTime, 24);
}

TEST_F(MainLoop, APassWhoseEventsAllowNoFrameChangesNothing) {
    static const bool Allow[] = {false, true, false, false, true, false};
    Fake.OnProcessEvents = [] { return Allow[(Fake.ProcessCount - 1) % 6]; };
    Fake.Stamps = SteadyClock(100, 7, 20);
    OnFrame = RecordFrame;
    QuitAfter = 2;
    RunApp();
    ASSERT_EQ(Seen.size(), 2u);
    EXPECT_EQ(Fake.ProcessCount, 5);
    EXPECT_EQ(Fake.SwapCount, 2);
    // Only drawn passes read the clock, so the idle passes' time goes into
    // the next drawn pass.
    EXPECT_EQ(Fake.TimeReads, 1 + 2 * 2);
    EXPECT_EQ(Seen[1].FrameCount, 1);
    EXPECT_EQ(Seen[1].FrameTime, 7);
}

TEST_F(MainLoop, AppDirIsTheExecutablesDirectoryWithItsSeparator) {
    const std::string S(1, PathSeparator);
    Fake.ExePath = S + "opt" + S + "demo" + S + "bin" + S + "kelvor";
    Quit = true;
    RunApp();
    EXPECT_EQ(AppDir, S + "opt" + S + "demo" + S + "bin" + S);
}

const std::vector<std::string> DefaultState = {"glEnable(GL_DEPTH_TEST)", "glDepthFunc(GL_LESS)",
                                               "glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST)",
                                               "glEnable(GL_TEXTURE_2D)", "glDisable(GL_CULL_FACE)",
                                               "glViewport(0, 0, 640, 480)"};

TEST_F(MainLoop, InitGLSetsTheDefaultStateBeforeOnInitAndLoadsNoMatrix) {
    static std::vector<std::string> CallsBeforeInit;
    CallsBeforeInit.clear();
    OnInit = [] { CallsBeforeInit = GLRec.Calls; };
    Quit = true;
    RunApp();
    EXPECT_EQ(CallsBeforeInit, DefaultState);
}

TEST_F(MainLoop, InitGLWithoutOnInitJustSetsTheState) {
    // InitGL resolves the core entry points from a loaded library, which
    // RunApp would have loaded first.
    ASSERT_TRUE(LoadOpenGL15(GLLibraryName, GLULibraryName)) << OpenGL15Error();
    InitGL();
    EXPECT_EQ(GLRec.Calls, DefaultState);
}

TEST_F(MainLoop, TheBindingResolvesEveryEntryPointByName) {
    TOpenGL15 Empty = {};
    GL = Empty;
    Quit = true;
    RunApp();
    EXPECT_EQ(reinterpret_cast<void*>(GL.glBegin), RecorderEntry("glBegin"));
    EXPECT_EQ(reinterpret_cast<void*>(GL.gluBuild2DMipmaps), RecorderEntry("gluBuild2DMipmaps"));
    EXPECT_EQ(reinterpret_cast<void*>(GL.glActiveTextureARB), RecorderEntry("glActiveTextureARB"));
}

TEST_F(MainLoop, MultitextureComesByTheARBNameThenTheCoreNameElseAsHarmlessStandIns) {
    const struct {
        std::vector<std::string> Missing;
        std::vector<std::string> Calls;
    } Cases[] = {
        {{"glActiveTextureARB"},
         {"glActiveTextureARB(GL_TEXTURE0_ARB + 1)", "glBindTexture(GL_TEXTURE_2D, 0)", "glDisable(GL_TEXTURE_2D)"}},
        {{"glActiveTextureARB", "glActiveTexture"}, {"glBindTexture(GL_TEXTURE_2D, 0)", "glDisable(GL_TEXTURE_2D)"}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Missing.size());
        ResetFake();
        InstallGLRecorder();
        Fake.MissingEntries = C.Missing;
        Quit = true;
        RunApp();
        ASSERT_NE(GL.glActiveTextureARB, nullptr);
        GLRec.Calls.clear();
        UnbindTextureUnit(1);
        EXPECT_EQ(GLRec.Calls, C.Calls);
    }
}

using MainLoopDeathTest = MainLoop;

TEST_F(MainLoopDeathTest, StartUpFailuresStopWithOneLineAndStatusOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Fake.ExePath = "kelvor";
    Fake.BindOk = false;
    EXPECT_EXIT(RunApp(), ::testing::ExitedWithCode(1), "kelvor: fake-gl has no entry point fakeWindowSystemEntry");
    Fake.BindOk = true;
    Fake.WindowFailure = "no X display could be opened (DISPLAY=\":99\")";
    OnInit = [] { std::abort(); };
    EXPECT_EXIT(RunApp(), ::testing::ExitedWithCode(1), "kelvor: no X display could be opened");
    Fake.WindowFailure.clear();
    Fake.MissingEntries = {"glBegin"};
    EXPECT_EXIT(RunApp(), ::testing::ExitedWithCode(1), "kelvor: the GL library has no entry point glBegin");
}

}  // namespace

namespace {

// The viewports set so far, in order.
std::vector<std::string> Viewports() {
    std::vector<std::string> V;
    for (const std::string& C : GLRec.Calls)
        if (C.rfind("glViewport", 0) == 0) V.push_back(C);
    return V;
}
std::vector<std::vector<std::string>> ViewportsAtFrames;

// A window moved to a monitor of scale 2 in pass 3 and back in pass 5: the
// viewport covers the new buffer from the frame drawn after the change on,
// set once per change, not once per frame.
TEST_F(MainLoop, TheViewportFollowsTheDrawingSizeFromTheNextFrameOnceEachChange) {
    ViewportsAtFrames.clear();
    Fake.OnProcessEvents = [] {
        const bool Doubled = Fake.ProcessCount >= 3 && Fake.ProcessCount < 5;
        Fake.DrawWidth = Doubled ? 1280 : 0;
        Fake.DrawHeight = Doubled ? 960 : 0;
        return true;
    };
    OnFrame = [] {
        ViewportsAtFrames.push_back(Viewports());
        if (ViewportsAtFrames.size() == 6) Quit = true;
    };
    RunApp();
    const std::string Logical = "glViewport(0, 0, 640, 480)", Doubled = "glViewport(0, 0, 1280, 960)";
    const std::vector<std::vector<std::string>> Expected = {
        {Logical}, {Logical}, {Logical, Doubled}, {Logical, Doubled}, {Logical, Doubled, Logical},
        {Logical, Doubled, Logical}};
    EXPECT_EQ(ViewportsAtFrames, Expected);
}

}  // namespace
