// SPDX-License-Identifier: Zlib
// What only a Wayland desktop asks of the program: a native client of the
// compositor, at its own size where the compositor would tile it, and one
// line and a failure status where no display of either kind can be had.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <sstream>
#include <filesystem>
#include <string>
#include <vector>

#include "kelvor_session.h"
#include "wlharness.h"

namespace fs = std::filesystem;

namespace {

const std::string Program = KELVOR_EXE;

class OnWayland : public KelvorSessionTest {
  protected:
    void SetUp() override { S.Desk = &WaylandDesk; }
};

// sway tiles every window to its output unless told otherwise: the fixed
// size is what makes it float this one at 640 x 480.
TEST_F(OnWayland, ATilingCompositorFloatsItAtItsOwnSizeAsANativeClient) {
    ASSERT_TRUE(LoadArt(fs::path(Program).parent_path().string() + "/gfx/"));
    S.Floating = false;
    ASSERT_NO_FATAL_FAILURE(StartServer());
    if (IsSkipped()) return;
    ASSERT_TRUE(StartIn(S, Child, {S.Desk->Place(S, Program)}));
    ASSERT_TRUE(WaitForFrames(S, 3)) << Child.Err;
    const std::vector<TWlWindow> Found = WlFindWindows(S.Wl, "kelvor");
    ASSERT_EQ(Found.size(), 1u);
    // Not through X: xdg-shell, with DISPLAY unset and Xwayland off.
    EXPECT_EQ(Found[0].Shell, "xdg_shell");
    EXPECT_EQ(Found[0].Type, "floating_con");
    EXPECT_EQ(Found[0].Width, 640);
    EXPECT_EQ(Found[0].Height, 480);
    // The whole window is the scene, not a corner of a larger one.
    ExpectGroundAroundThePlayer(Screenshot(S));
    EndWithEscape(S);
}

// Without WAYLAND_DISPLAY a client looks for the default socket,
// "wayland-0" in XDG_RUNTIME_DIR, as libwayland does.
TEST_F(OnWayland, WithoutWaylandDisplayItFindsTheDefaultSocket) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    if (IsSkipped()) return;
    const std::string Default = S.Wl.Runtime + "/wayland-0";
    ASSERT_NE(S.Wl.Socket, "wayland-0") << "sway took the default name itself: nothing to look for";
    ASSERT_EQ(symlink(S.Wl.Socket.c_str(), Default.c_str()), 0);
    GiveToDesktopUser(S.Wl, Default);
    // The desk's environment less WAYLAND_DISPLAY (a later entry wins).
    S.Env.push_back("XDG_RUNTIME_DIR=" + S.Wl.Runtime);
    S.Env.push_back("WAYLAND_DISPLAY");
    ASSERT_TRUE(StartIn(S, Child, {S.Desk->Place(S, Program)}));
    ASSERT_TRUE(WaitForFrames(S, 3)) << Child.Err;
    EndWithEscape(S);
}

// What the program asks of the compositor and how it answers it, read from
// libwayland's own trace of the connection (requests "->", events without):
// the window's title and app_id (WindowCaption), its fixed size, the
// server-side frame; a ping answered with its own serial, each configure
// acknowledged with its own; and buffers of 8 bits a channel, no alpha
// (a 10-bit config's XRGB2101010 buffers sway's and weston's pixman
// renderers must convert every frame, and weston shows empty).
TEST_F(OnWayland, WhatItAsksOfTheCompositorAndHowItAnswersShowInTheTrace) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    if (IsSkipped()) return;
    S.Env.push_back("WAYLAND_DEBUG=client");
    ASSERT_TRUE(StartIn(S, Child, {S.Desk->Place(S, Program)}));
    ASSERT_TRUE(WaitForFrames(S, 3)) << Child.Err.substr(0, 4000);
    EndWithEscape(S);
    std::vector<std::string> Trace;
    std::istringstream Lines(Child.Err);
    for (std::string L; std::getline(Lines, L);) Trace.push_back(L);
    auto Has = [&](const std::string& Pattern) {
        const std::regex R(Pattern);
        return std::any_of(Trace.begin(), Trace.end(), [&](const std::string& L) { return std::regex_search(L, R); });
    };
    for (const char* Request : {R"(-> xdg_toplevel[@#]\d+\.set_title\("kelvor"\)$)",
                                R"(-> xdg_toplevel[@#]\d+\.set_app_id\("kelvor"\)$)",
                                R"(-> xdg_toplevel[@#]\d+\.set_min_size\(640, 480\)$)",
                                R"(-> xdg_toplevel[@#]\d+\.set_max_size\(640, 480\)$)",
                                R"(-> zxdg_toplevel_decoration_v1[@#]\d+\.set_mode\(2\)$)"})
        EXPECT_TRUE(Has(Request)) << "no request " << Request;

    // Each ping and configure, and the answer that follows it.
    // libwayland 1.22 and later write "name#id" and the queue's name before
    // it; older ones "name@id".
    const std::regex Event(R"(\] (?:\{[^}]*\} )?(xdg_wm_base|xdg_surface)([@#])(\d+)\.(ping|configure)\((\d+)\)$)");
    int Answered = 0;
    for (size_t I = 0; I < Trace.size(); ++I) {
        std::smatch M;
        if (!std::regex_search(Trace[I], M, Event)) continue;
        const std::string Answer = "-> " + M[1].str() + M[2].str() + M[3].str() + "." +
                                   (M[4] == "ping" ? "pong(" : "ack_configure(") + M[5].str() + ")";
        bool Found = false;
        for (size_t J = I + 1; J < Trace.size() && !Found; ++J) Found = Trace[J].find(Answer) != std::string::npos;
        EXPECT_TRUE(Found) << Trace[I] << " never answered with " << Answer;
        ++Answered;
    }
    EXPECT_GE(Answered, 1) << "no ping or configure in the trace";

    // wl_shm_pool.create_buffer(new id, offset, width, height, stride, format)
    // with wl_shm's format numbers; a dma-buf's params carry the DRM fourcc.
    const unsigned long ShmXrgb8888 = 1, DrmXrgb8888 = 0x34325258;
    std::vector<unsigned long> Formats;
    const std::regex Shm(R"(-> wl_shm_pool[@#]\d+\.create_buffer\(.*, (\d+)\)$)"),
        DmaBuf(R"(-> zwp_linux_buffer_params_v1[@#]\d+\.create(?:_immed)?\(.*?(\d+), \d+\)$)");
    for (const std::string& L : Trace) {
        std::smatch M;
        if (std::regex_search(L, M, Shm) || std::regex_search(L, M, DmaBuf)) Formats.push_back(std::stoul(M[1]));
    }
    ASSERT_FALSE(Formats.empty()) << "no buffer seen in the trace";
    for (unsigned long F : Formats)
        EXPECT_TRUE(F == ShmXrgb8888 || F == DrmXrgb8888)
            << "a buffer of format " << F << " (0x" << std::hex << F << ")";
}

TEST_F(OnWayland, WithNoDisplayToConnectToItWritesOneLineNamingWhatWasTriedAndEndsWithStatusOne) {
    // A program without its Wayland half names only X.
    const std::string Unavailable = KELVOR_WAYLAND_SKIP;
    if (!Unavailable.empty()) GTEST_SKIP() << Unavailable;
    const std::string Runtime = S.Temp = MakeTempDir("kelvor-nodisplay-");
    const std::string Default = Runtime + "/wayland-0";
    // A name alone, without "=", takes the variable out of the environment.
    const struct {
        const char* What;
        bool DefaultSocket;  // a wayland-0 there that no compositor listens on
        std::vector<std::string> Env;
        std::vector<std::string> Named;   // in the line
        std::vector<std::string> Absent;  // not in it
    } Cases[] = {
        {"neither WAYLAND_DISPLAY nor DISPLAY", false, {"WAYLAND_DISPLAY"}, {"X display", "DISPLAY is not set"},
         {"Wayland"}},
        {"neither, with the default socket", true, {"WAYLAND_DISPLAY"},
         {"Wayland display", "WAYLAND_DISPLAY is not set", "X display", "DISPLAY is not set"}, {}},
        {"DISPLAY alone, with the default socket", true, {"WAYLAND_DISPLAY", "DISPLAY=:1023"},
         {"X display", ":1023"}, {"Wayland"}},
        {"WAYLAND_DISPLAY naming no socket",
         false,
         {"WAYLAND_DISPLAY=wayland-none"},
         {"Wayland display", "wayland-none", "X display", "DISPLAY is not set"},
         {}},
        {"WAYLAND_DISPLAY and DISPLAY naming no server",
         true,
         {"WAYLAND_DISPLAY=wayland-none", "DISPLAY=:1023"},
         {"Wayland display", "wayland-none", "X display", ":1023"},
         {}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        fs::remove(Default);
        if (C.DefaultSocket) {
            FILE* F = std::fopen(Default.c_str(), "w");
            ASSERT_NE(F, nullptr);
            std::fclose(F);
        }
        std::vector<std::string> Env = {"XDG_RUNTIME_DIR=" + Runtime};
        Env.insert(Env.end(), C.Env.begin(), C.Env.end());
        TChild Run;
        ASSERT_TRUE(StartChild(Run, {Program}, "", Env));
        ASSERT_TRUE(WaitChild(Run, 20000)) << "still running";
        EXPECT_EQ(Run.ExitCode, 1);
        EXPECT_EQ(Run.Out, "");
        EXPECT_EQ(std::count(Run.Err.begin(), Run.Err.end(), '\n'), 1) << Run.Err;
        EXPECT_EQ(Run.Err.rfind("kelvor: ", 0), 0u) << Run.Err;
        EXPECT_EQ(Run.Err.back(), '\n');
        for (const std::string& N : C.Named) EXPECT_NE(Run.Err.find(N), std::string::npos) << N << " in " << Run.Err;
        for (const std::string& N : C.Absent) EXPECT_EQ(Run.Err.find(N), std::string::npos) << N << " in " << Run.Err;
    }
}

}  // namespace
