// SPDX-License-Identifier: Zlib
// The window system against a compositor of our own (fake_compositor.h),
// for what sway never sends: a second keymap, which replaces the first; a
// decoration configure of client-side mode, which the window takes
// undecorated and acknowledges like any configure; a ping, answered with
// its serial. And what the window asks for, read back as the compositor got
// it: title and app_id (WindowCaption), its fixed size, a server-side frame.
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fake_compositor.h"
#include "wayland_platform.h"

using namespace kelvor_shell;

namespace {

std::string KeymapText(const char* Layout) {
    xkb_context* C = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_rule_names Names = {"evdev", "pc105", Layout, "", ""};
    xkb_keymap* K = xkb_keymap_new_from_names(C, &Names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    std::string Text;
    if (K) {
        char* T = xkb_keymap_get_as_string(K, XKB_KEYMAP_FORMAT_TEXT_V1);
        Text = T;
        free(T);
        xkb_keymap_unref(K);
    }
    xkb_context_unref(C);
    return Text;
}

bool Has(const std::vector<std::string>& Got, const std::string& Line) {
    return std::find(Got.begin(), Got.end(), Line) != Got.end();
}

TEST(FakeCompositor, TheWindowTakesWhatSwayNeverSendsAndAsksForWhatItShould) {
    // The key left of U: Y on a US keyboard, Z on a German one.
    const uint32_t EvY = 21;
    TFakeScript Script;
    Script.Keymaps = {KeymapText("us"), KeymapText("de")};
    ASSERT_FALSE(Script.Keymaps[0].empty() || Script.Keymaps[1].empty()) << "xkbcommon has no us or de layout";
    Script.KeyCode = EvY;
    Script.DecorationMode = ZXDG_TOPLEVEL_DECORATION_V1_MODE_CLIENT_SIDE;
    Script.PingSerial = 77;
    Script.ConfigureSerial = 55;
    int Fd = -1;
    std::string Error;
    ASSERT_TRUE(StartFakeCompositor(Script, Fd, Error)) << Error;
    const TWayland Saved = Wayland;
    std::memset(Keys, 0, sizeof Keys);
    setenv("WAYLAND_SOCKET", std::to_string(Fd).c_str(), 1);
    const bool Started = WaylandWindowSystem.CreateAppWindowSteps();
    unsetenv("WAYLAND_SOCKET");
    if (Started) {
        // What came while EGL started.
        Wayland.Lib.wl_display_roundtrip(Wayland.WaylandDisplay);
        Wayland.Lib.wl_display_roundtrip(Wayland.WaylandDisplay);
    }
    const bool ZDown = Keys[KeyZ], YDown = Keys[KeyY];
    if (Started) {
        WaylandWindowSystem.DestroyAppWindow();
        Wayland.Lib.eglTerminate(Wayland.EglDisplay);
        Wayland.Lib.wl_display_disconnect(Wayland.WaylandDisplay);
    }
    Wayland = Saved;
    const std::vector<std::string> Got = StopFakeCompositor();
    std::string All;
    for (const std::string& L : Got) All += "  " + L + "\n";
    ASSERT_TRUE(Started) << AppWindowFailure() << "\n" << All;

    EXPECT_TRUE(ZDown && !YDown) << "the key was read with the first keymap, not the second";
    for (const char* Line :
         {"xdg_wm_base.pong(77)", "xdg_surface.ack_configure(55)", "xdg_toplevel.set_title(\"kelvor\")",
          "xdg_toplevel.set_app_id(\"kelvor\")", "xdg_toplevel.set_min_size(640, 480)",
          "xdg_toplevel.set_max_size(640, 480)", "zxdg_toplevel_decoration_v1.set_mode(2)"})
        EXPECT_TRUE(Has(Got, Line)) << "no " << Line << " in\n" << All;
    // Taken as it is: the window asks nothing else of its frame.
    EXPECT_EQ(std::count_if(Got.begin(), Got.end(),
                            [](const std::string& L) {
                                return L.rfind("zxdg_toplevel_decoration_v1.set_mode", 0) == 0 ||
                                       L.rfind("zxdg_toplevel_decoration_v1.unset_mode", 0) == 0;
                            }),
              1)
        << All;
}

}  // namespace
