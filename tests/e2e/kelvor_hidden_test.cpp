// SPDX-License-Identifier: Zlib
// A window no one sees, on Wayland: on a workspace not shown (sway), in
// sway's scratchpad, minimised (KWin, GNOME Shell). The compositor sends a
// hidden surface no frame callbacks and may stop reading its buffers, yet
// the program must go on with its loop: a mouse line every frame, the
// compositor's close taken while hidden, Escape once it is shown again.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "desktop_desks.h"
#include "gnomeharness.h"
#include "kelvor_session.h"
#include "kwinharness.h"
#include "wlharness.h"

namespace fs = std::filesystem;

namespace {

const std::string Program = KELVOR_EXE;

// Frames counted while hidden: a loop held by each swap (a frame callback
// that never comes) writes a few at most.
const size_t HiddenFrames = 30;

long SwayId(TKelvorSession& S) {
    const std::vector<TWlWindow> Found = WlFindWindows(S.Wl, "kelvor");
    return Found.size() == 1 ? Found[0].Id : -1;
}
bool SwayOnWindow(TKelvorSession& S, const std::string& Command) {
    const long Id = SwayId(S);
    return Id >= 0 && WlCommand(S.Wl, "[con_id=" + std::to_string(Id) + "] " + Command);
}
// The one window there is, and sway does not show it.
bool SwayHidden(TKelvorSession& S) {
    const std::vector<TWlWindow> Found = WlFindWindows(S.Wl, "kelvor");
    return Found.size() == 1 && !Found[0].Visible;
}

std::string KWinOnWindow(const std::string& Body) {
    return "windows().forEach(function (c) {\n  if (c.caption != 'kelvor') return;\n  " + Body + "\n});";
}
bool KWinHidden(TKelvorSession& S) {
    std::vector<std::string> Out;
    return KWinScript(S.Desktop, KWinOnWindow("say(c.minimized ? 'minimized' : 'shown');"), Out) &&
           Out == std::vector<std::string>{"minimized"};
}

std::string GnomeWindows() {
    return "global.get_window_actors().map(a => a.meta_window).filter(w => w.get_title() == 'kelvor')";
}
// Minimised, and its actor gone from the stage once the animation of it has
// ended.
bool GnomeHidden(TKelvorSession& S) {
    std::string R;
    return GnomeEval(S.Desktop, GnomeWindows() + ".map(w => w.minimized && !w.get_compositor_private().visible).join()",
                     R) &&
           R == "\"true\"";
}

struct THiding {
    const char* Name;
    const TDesk* Desk;
    // Before the program starts, so that its window is never shown.
    bool (*Before)(TKelvorSession& S);
    bool (*Hide)(TKelvorSession& S);
    bool (*Hidden)(TKelvorSession& S);
    // Shows it again with the keyboard's focus; null: ended while hidden by
    // the compositor's close.
    bool (*Show)(TKelvorSession& S);
};

const THiding SwayWays[] = {
    {"NeverShown", &WaylandDesk,
     [](TKelvorSession& S) { return WlCommand(S.Wl, "assign [app_id=\"kelvor\"] workspace 2"); }, nullptr,
     SwayHidden, nullptr},
    {"OnAnotherWorkspace", &WaylandDesk, nullptr,
     [](TKelvorSession& S) { return SwayOnWindow(S, "move container to workspace 2"); }, SwayHidden,
     [](TKelvorSession& S) { return SwayOnWindow(S, "focus"); }},
    {"InTheScratchpad", &WaylandDesk, nullptr, [](TKelvorSession& S) { return SwayOnWindow(S, "move scratchpad"); },
     SwayHidden, nullptr},
};
const THiding KWinWays[] = {
    {"MinimizedThenClosed", &KWinDesk, nullptr,
     [](TKelvorSession& S) {
         std::vector<std::string> Out;
         return KWinScript(S.Desktop, KWinOnWindow("c.minimized = true;"), Out);
     },
     KWinHidden, nullptr},
    {"MinimizedThenShown", &KWinDesk, nullptr,
     [](TKelvorSession& S) {
         std::vector<std::string> Out;
         return KWinScript(S.Desktop, KWinOnWindow("c.minimized = true;"), Out);
     },
     KWinHidden,
     [](TKelvorSession& S) {
         std::vector<std::string> Out;
         return KWinScript(S.Desktop, KWinOnWindow(
                                     "c.minimized = false;\n  "
                                     "if ('activeWindow' in workspace) workspace.activeWindow = c; "
                                     "else workspace.activeClient = c;"), Out);
     }},
};
const THiding GnomeWays[] = {
    {"MinimizedThenClosed", &GnomeDesk, nullptr,
     [](TKelvorSession& S) {
         std::string R;
         return GnomeEval(S.Desktop, GnomeWindows() + ".map(w => w.minimize()).length", R) && R == "1";
     },
     GnomeHidden, nullptr},
    {"MinimizedThenShown", &GnomeDesk, nullptr,
     [](TKelvorSession& S) {
         std::string R;
         return GnomeEval(S.Desktop, GnomeWindows() + ".map(w => w.minimize()).length", R) && R == "1";
     },
     GnomeHidden,
     [](TKelvorSession& S) {
         std::string R;
         return GnomeEval(S.Desktop, GnomeWindows() + ".map(w => w.unminimize()).length", R) && R == "1" &&
                GnomeFocusWindow(S.Desktop, "kelvor");
     }},
};

// Cases by name in GoogleTest's messages.
void PrintTo(const THiding& H, std::ostream* Out) { *Out << H.Name; }

class HiddenWindow : public KelvorSessionTest, public ::testing::WithParamInterface<THiding> {
  protected:
    void SetUp() override {
        S.Desk = GetParam().Desk;
        ASSERT_TRUE(LoadArt(fs::path(Program).parent_path().string() + "/gfx/"));
        ASSERT_NO_FATAL_FAILURE(StartServer());
    }
};

TEST_P(HiddenWindow, GoesOnWithItsLoopAndEndsAsAsked) {
    if (IsSkipped()) return;
    const THiding& H = GetParam();
    if (H.Before) {
        ASSERT_TRUE(H.Before(S));
    }
    ASSERT_TRUE(StartIn(S, Child, {S.Desk->Place(S, Program)}));
    if (H.Hide) {
        ASSERT_TRUE(WaitForFrames(S, 3)) << Child.Err;
        ASSERT_TRUE(H.Hide(S));
    }
    ASSERT_TRUE(PumpUntil(Child, S.StartLimitMs, [&] { return Child.Exited || H.Hidden(S); }))
        << "the window was never hidden";
    ASSERT_FALSE(Child.Exited) << Child.Err;
    // From here on nothing of it is shown.
    ASSERT_TRUE(WaitFrames(S, HiddenFrames)) << "the loop stopped while hidden: " << LineCount(Child.Out)
                                             << " lines\n" << Child.Err;
    std::vector<TLine> Lines;
    EXPECT_TRUE(MouseLines(Child.Out, Lines)) << "a line of another form was written";
    EXPECT_TRUE(H.Hidden(S));
    if (!H.Show) {
        ASSERT_TRUE(S.Desk->Close(S));
        ASSERT_TRUE(WaitChild(Child, S.LimitMs)) << "still running after the close request while hidden";
        EXPECT_EQ(Child.ExitCode, 0);
    } else {
        ASSERT_TRUE(H.Show(S));
        ASSERT_TRUE(WaitForFrames(S, 3)) << Child.Err;
        EndWithEscape(S);
    }
    EXPECT_EQ(Child.Err, "");
}

std::string HidingName(const ::testing::TestParamInfo<THiding>& Info) { return Info.param.Name; }

INSTANTIATE_TEST_SUITE_P(Wayland, HiddenWindow, ::testing::ValuesIn(SwayWays), HidingName);
INSTANTIATE_TEST_SUITE_P(KWin, HiddenWindow, ::testing::ValuesIn(KWinWays), HidingName);
INSTANTIATE_TEST_SUITE_P(GNOME, HiddenWindow, ::testing::ValuesIn(GnomeWays), HidingName);

}  // namespace
