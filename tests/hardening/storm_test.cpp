// SPDX-License-Identifier: Zlib
// An input storm: a minute of random key, button, wheel and pointer events
// through XTest, keys without a code among them. The program must keep
// drawing (new mouse lines keep coming), write nothing but well-formed
// lines, and still end on Escape with status 0.
// GoogleTest before Xlib, whose None and Bool macros would break it.
#include <gtest/gtest.h>

#include <X11/XF86keysym.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "kelvor_run.h"

namespace {

const int StormSeconds = 60;
// A frame takes milliseconds; this long without one is a stall.
const int StallMs = 15000;
// No more events than this since the program's last frame: a compositor
// drops a client whose unread events fill its socket, which no hand could
// make happen, but a storm over a program that a loaded machine keeps from
// running for a few seconds does.
const long AheadOfTheProgram = 200;

struct TStormKey {
    KeySym Sym;
    const char* Name;
    KeyCode Code = 0;
    bool Down = false;
};

// Keys that have a code in the program's table, and keys that have none.
// Escape is left out (it ends the program), and so is BackSpace, which
// with Control and Alt may be bound to ending the server.
std::vector<TStormKey> CodedKeys() {
    return {{XK_w, "w"},         {XK_a, "a"},           {XK_s, "s"},         {XK_d, "d"},
            {XK_q, "q"},         {XK_1, "1"},           {XK_space, "space"}, {XK_Return, "Return"},
            {XK_Tab, "Tab"},     {XK_Left, "Left"},     {XK_Up, "Up"},       {XK_Right, "Right"},
            {XK_Down, "Down"},   {XK_F1, "F1"},         {XK_F12, "F12"},     {XK_KP_Add, "KP_Add"},
            {XK_Shift_L, "Shift_L"}, {XK_Shift_R, "Shift_R"}, {XK_Control_L, "Control_L"},
            {XK_Alt_L, "Alt_L"}, {XK_Delete, "Delete"}, {XK_Home, "Home"},   {XK_Pause, "Pause"}};
}

std::vector<TStormKey> UncodedKeys() {
    return {{XK_comma, "comma"},
            {XK_period, "period"},
            {XK_slash, "slash"},
            {XK_semicolon, "semicolon"},
            {XK_minus, "minus"},
            {XK_bracketleft, "bracketleft"},
            {XK_grave, "grave"},
            {XK_backslash, "backslash"},
            {XK_less, "less"},
            {XK_Caps_Lock, "Caps_Lock"},
            {XK_Num_Lock, "Num_Lock"},
            {XK_Scroll_Lock, "Scroll_Lock"},
            {XK_Print, "Print"},
            {XK_Menu, "Menu"},
            {XK_Super_L, "Super_L"},
            {XK_KP_Enter, "KP_Enter"},
            {XK_KP_Home, "KP_Home"},
            {XK_ISO_Level3_Shift, "ISO_Level3_Shift"},
            {XF86XK_AudioRaiseVolume, "XF86AudioRaiseVolume"},
            {XF86XK_AudioMute, "XF86AudioMute"},
            {XF86XK_Mail, "XF86Mail"},
            {XF86XK_Launch1, "XF86Launch1"},
            // Not in the server's stock keymap; given free keycodes below.
            {XK_F13, "F13"},
            {XK_F24, "F24"},
            {0x100263A, "U+263A"}};
}

// Gives every keysym the keymap lacks a keycode of its own that nothing
// uses. Done before the program starts, so it reads the changed map.
void MapMissingKeys(Display* Dpy, std::vector<TStormKey>& Keys, std::string& Remapped) {
    int Min, Max, PerCode;
    XDisplayKeycodes(Dpy, &Min, &Max);
    KeySym* Map = XGetKeyboardMapping(Dpy, static_cast<KeyCode>(Min), Max - Min + 1, &PerCode);
    std::vector<int> Free;
    for (int Code = Max; Code > Min; --Code) {
        bool Used = false;
        for (int J = 0; J < PerCode; ++J) Used = Used || Map[(Code - Min) * PerCode + J] != NoSymbol;
        if (!Used) Free.push_back(Code);
    }
    std::vector<bool> Missing(Keys.size());
    for (size_t I = 0; I < Keys.size(); ++I) {
        bool Found = false;
        for (int Code = Min; Code <= Max && !Found; ++Code)
            for (int J = 0; J < PerCode && !Found; ++J) Found = Map[(Code - Min) * PerCode + J] == Keys[I].Sym;
        Missing[I] = !Found;
    }
    XFree(Map);
    for (size_t I = 0; I < Keys.size(); ++I) {
        if (!Missing[I] || Free.empty()) continue;
        KeySym Sym = Keys[I].Sym;
        XChangeKeyboardMapping(Dpy, Free.back(), 1, &Sym, 1);
        Remapped += std::string(" ") + Keys[I].Name + "->" + std::to_string(Free.back());
        Free.pop_back();
    }
    XSync(Dpy, False);
}

std::mt19937 SeededRng() {
    unsigned Seed = 20240611;
    if (const char* S = std::getenv("KELVOR_STORM_SEED")) Seed = static_cast<unsigned>(std::strtoul(S, nullptr, 10));
    std::printf("storm seed %u (set KELVOR_STORM_SEED to replay another)\n", Seed);
    return std::mt19937(Seed);
}

enum TKind { KeyEvent, ButtonEvent, WheelEvent, MotionEvent, Nothing };

// The storm over a running program: bursts of SendOne's events, each burst
// made to reach the server by Flush; then LetGo releases whatever is still
// held. The program must keep drawing, write only well-formed lines, and
// end on Escape with status 0.
void RunStorm(TKelvorSession& S, std::mt19937& Rng, const std::function<TKind(std::mt19937&)>& SendOne,
              const std::function<void()>& Flush, const std::function<void()>& LetGo) {
    TChild& Child = S.Child;
    long Sent[4] = {};  // keys, buttons, wheel, motion
    TLineCheck Lines;
    bool WellFormed = true;
    const int64_t Start = NowMs();
    int64_t LastFrame = Start, LongestGap = 0;
    long SinceFrame = 0, HeldBack = 0;
    size_t Scanned = Child.Out.size();
    while (NowMs() - Start < StormSeconds * 1000 && !Child.Exited && NowMs() - LastFrame < StallMs) {
        if (SinceFrame < AheadOfTheProgram) {
            const int Burst = 1 + static_cast<int>(Rng() % 16);
            for (int I = 0; I < Burst; ++I) {
                const TKind Kind = SendOne(Rng);
                if (Kind != Nothing) ++Sent[Kind], ++SinceFrame;
            }
            Flush();
        } else {
            ++HeldBack;
        }
        Pump(Child);
        // Progress: a new frame's line since the last look; the program
        // has read what came before it.
        if (Child.Out.find('\r', Scanned) != std::string::npos) {
            const int64_t Now = NowMs();
            LongestGap = std::max(LongestGap, Now - LastFrame);
            LastFrame = Now;
            SinceFrame = 0;
        }
        Scanned = Child.Out.size();
        if (WellFormed && !CheckMouseLines(Child.Out, Lines)) WellFormed = false;
        SleepMs(1);
    }
    const int64_t Stormed = NowMs() - Start;
    const bool Stalled = NowMs() - LastFrame >= StallMs;

    // Everything let go again before the end.
    LetGo();

    const size_t Frames = LineCount(Child.Out);
    std::printf("storm of %lld ms: %ld key, %ld button, %ld wheel, %ld motion events; %zu frames, "
                "longest wait for a new frame %lld ms; held back %ld times for a frame\n",
                static_cast<long long>(Stormed), Sent[0], Sent[1], Sent[2], Sent[3], Frames,
                static_cast<long long>(LongestGap), HeldBack);
    ASSERT_FALSE(Child.Exited) << "ended during the storm with status " << Child.ExitCode << ": " << Child.Err;
    ASSERT_FALSE(Stalled) << "no new frame for " << StallMs << " ms";
    // The storm may leave a backlog of events to work through.
    S.LimitMs = 20000;
    EXPECT_TRUE(WaitFrames(S, 5)) << "no frames after the storm";
    EXPECT_TRUE(WellFormed && CheckMouseLines(Child.Out, Lines)) << "bad line: " << Lines.Bad;

    ASSERT_TRUE(EscapeOverTheWindowEnds(S)) << "Escape did not end it";
    EXPECT_EQ(Child.ExitCode, 0);
    EXPECT_EQ(Child.Err, "");
    EXPECT_TRUE(CheckMouseLines(Child.Out, Lines, true)) << "bad line: " << Lines.Bad;
}

TEST_F(KelvorRun, AMinuteOfRandomInputNeitherCrashesNorStallsIt) {
    std::mt19937 Rng = SeededRng();
    ASSERT_NO_FATAL_FAILURE(StartServer());
    Display* Dpy = Server.Dpy;
    std::vector<TStormKey> Keys = CodedKeys();
    std::vector<TStormKey> Uncoded = UncodedKeys();
    std::string Remapped;
    MapMissingKeys(Dpy, Uncoded, Remapped);
    std::printf("keycodes given to keysyms the keymap lacked:%s\n", Remapped.c_str());
    Keys.insert(Keys.end(), Uncoded.begin(), Uncoded.end());
    std::string Unmapped;
    for (TStormKey& K : Keys) {
        K.Code = XKeysymToKeycode(Dpy, K.Sym);
        if (!K.Code) Unmapped += std::string(" ") + K.Name;
    }
    EXPECT_EQ(Unmapped, "") << "keys the server cannot send";

    ASSERT_TRUE(StartChild(Child, {Program}, Server.Name));
    MovePointer(Dpy, 320, 240);
    ASSERT_TRUE(WaitForFrames(S, 3)) << Child.Err;

    bool Buttons[8] = {};
    auto SendOne = [&](std::mt19937& R) {
        const unsigned Kind = R() % 100;
        if (Kind < 50) {
            TStormKey& K = Keys[R() % Keys.size()];
            if (!K.Code) return Nothing;
            K.Down = !K.Down;
            XTestFakeKeyEvent(Dpy, K.Code, K.Down, CurrentTime);
            return KeyEvent;
        }
        if (Kind < 62) {
            const unsigned B = 1 + R() % 3;
            Buttons[B] = !Buttons[B];
            XTestFakeButtonEvent(Dpy, B, Buttons[B], CurrentTime);
            return ButtonEvent;
        }
        if (Kind < 70) {
            const unsigned B = 4 + R() % 4;  // wheel steps, both axes
            XTestFakeButtonEvent(Dpy, B, True, CurrentTime);
            XTestFakeButtonEvent(Dpy, B, False, CurrentTime);
            return WheelEvent;
        }
        // Kept over the window: key events go to the window under the
        // pointer.
        XTestFakeMotionEvent(Dpy, DefaultScreen(Dpy), static_cast<int>(R() % 640), static_cast<int>(R() % 480),
                             CurrentTime);
        return MotionEvent;
    };
    auto LetGo = [&] {
        for (TStormKey& K : Keys)
            if (K.Down) XTestFakeKeyEvent(Dpy, K.Code, False, CurrentTime);
        for (unsigned B = 1; B <= 3; ++B)
            if (Buttons[B]) XTestFakeButtonEvent(Dpy, B, False, CurrentTime);
        XSync(Dpy, False);
    };
    RunStorm(S, Rng, SendOne, [&] { XSync(Dpy, False); }, LetGo);
}

class WaylandRun : public KelvorSessionTest {
  protected:
    void SetUp() override { S.Desk = &WaylandDesk; }
};

// The same on a compositor, with every key code of the keyboard but
// Escape's, whatever the keymap gives it, and wheel steps on both axes.
TEST_F(WaylandRun, AMinuteOfRandomInputNeitherCrashesNorStallsIt) {
    std::mt19937 Rng = SeededRng();
    ASSERT_NO_FATAL_FAILURE(StartServer());
    if (IsSkipped()) return;
    ASSERT_TRUE(StartIn(S, Child, {S.Desk->Place(S, Program)}));
    ASSERT_TRUE(WaitForFrames(S, 3)) << Child.Err;
    TWlServer& Wl = S.Wl;
    Wl.Batch = true;

    const uint32_t Escape = 1, Codes = 248;
    bool Down[Codes + 1] = {}, Buttons[4] = {};
    auto SendOne = [&](std::mt19937& R) {
        const unsigned Kind = R() % 100;
        if (Kind < 50) {
            const uint32_t Code = 1 + R() % Codes;
            if (Code == Escape) return Nothing;
            Down[Code] = !Down[Code];
            WlPressKeyCode(Wl, Code, Down[Code]);
            return KeyEvent;
        }
        if (Kind < 62) {
            const unsigned B = 1 + R() % 3;
            Buttons[B] = !Buttons[B];
            WlPressButton(Wl, B, Buttons[B]);
            return ButtonEvent;
        }
        if (Kind < 70) {
            WlWheel(Wl, R() % 2, R() % 2 ? 1 : -1);
            return WheelEvent;
        }
        // Kept over the window, as on X.
        MoveTo(S, static_cast<int>(R() % 640), static_cast<int>(R() % 480));
        return MotionEvent;
    };
    auto LetGo = [&] {
        for (uint32_t Code = 1; Code <= Codes; ++Code)
            if (Down[Code]) WlPressKeyCode(Wl, Code, false);
        for (unsigned B = 1; B <= 3; ++B)
            if (Buttons[B]) WlPressButton(Wl, B, false);
        WlSync(Wl);
        Wl.Batch = false;
    };
    RunStorm(S, Rng, SendOne, [&] { WlSync(Wl); }, LetGo);
}

}  // namespace
