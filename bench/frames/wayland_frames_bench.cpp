// SPDX-License-Identifier: Zlib
// What a kelvor frame costs a Wayland compositor and kelvor itself, each
// against a peer drawing the same scene: on a private headless sway
// (pixman, as the tests run it), CPU time per frame of sway and of the
// program, from /proc (utime + stime, all threads), over the frames the
// program wrote between two instants taken after a warm-up.
//
//   wayland_frames_bench KELVOR PEER [PEER_NAME]
//
// PEER is glfw_scene (the scene on GLFW's Wayland build) or, where that
// cannot be built, bare_loop. The two run in turn, interleaved over several
// rounds; each figure is the median of its rounds. One frame is one line
// ending in "\r" on the program's standard output. Then the same on a
// headless weston (pixman, as the tests start it), its figures named
// weston_*, skipped with the reason where weston or its harness is missing.
// Figures go to standard output; with KELVOR_BENCH_OUT set they are also
// appended to that file as `name value` lines (a ratio with its bound).
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "wlharness.h"
#ifndef KELVOR_WESTON_MISSING
#include "westonharness.h"
#endif

namespace fs = std::filesystem;

namespace {

int Rounds = 5;
double WarmSeconds = 1.0;
double MeasureSeconds = 3.0;

TWlServer Server;
#ifndef KELVOR_WESTON_MISSING
TDesktop Weston;
#endif
TChild* Running = nullptr;

void OnSignal(int) {
    if (Running && Running->Pid > 0) kill(Running->Pid, SIGKILL);
    if (Server.Pid > 0) kill(Server.Pid, SIGKILL);
#ifndef KELVOR_WESTON_MISSING
    // weston leads a process group of its own.
    if (Weston.Pid > 0) kill(-Weston.Pid, SIGKILL);
#endif
    _exit(130);
}

[[noreturn]] void Fail(const std::string& Why) {
    std::fprintf(stderr, "wayland_frames_bench: %s\n", Why.c_str());
    if (Running) KillChild(*Running);
    StopWayland(Server);
#ifndef KELVOR_WESTON_MISSING
    StopDesktop(Weston);
#endif
    std::exit(1);
}

// utime + stime of a process, in seconds.
double CpuSeconds(pid_t Pid) {
    std::ifstream F("/proc/" + std::to_string(Pid) + "/stat");
    std::string Stat((std::istreambuf_iterator<char>(F)), std::istreambuf_iterator<char>());
    // Fields after the command's closing parenthesis: state is field 3, so
    // utime (14) and stime (15) are the 12th and 13th after it.
    const size_t Close = Stat.rfind(')');
    if (Close == std::string::npos) Fail("cannot read /proc/" + std::to_string(Pid) + "/stat");
    std::istringstream In(Stat.substr(Close + 2));
    std::string Field;
    unsigned long long UTime = 0, STime = 0;
    for (int I = 3; I <= 15 && In >> Field; ++I) {
        if (I == 14) UTime = std::stoull(Field);
        if (I == 15) STime = std::stoull(Field);
    }
    return static_cast<double>(UTime + STime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long FramesIn(const std::string& Out) { return static_cast<long>(std::count(Out.begin(), Out.end(), '\r')); }

void PumpFor(TChild& C, double Seconds) {
    const int64_t End = NowMs() + static_cast<int64_t>(Seconds * 1000);
    for (int64_t T = NowMs(); T < End && C.OutFd >= 0; T = NowMs()) {
        WaitForOutput(C, static_cast<int>(std::min<int64_t>(50, End - T)));
        Pump(C);
    }
    Pump(C);
}

// A copy that the compositor's user can read, with the images beside it.
// Desk is sway's TWlServer or another desktop's TDesktop: both harnesses
// name their user's helpers alike.
template <class TDesk>
std::string Place(const TDesk& Desk, const std::string& Path, const std::string& As) {
    const fs::path From(Path), Dir = fs::path(Desk.Dir) / As;
    std::error_code Ec;
    fs::create_directories(Dir, Ec);
    fs::copy_file(From, Dir / From.filename(), Ec);
    if (!Ec && fs::exists(From.parent_path() / "gfx"))
        fs::copy(From.parent_path() / "gfx", Dir / "gfx", fs::copy_options::recursive, Ec);
    if (Ec) Fail("cannot copy " + Path + ": " + Ec.message());
    GiveToDesktopUser(Desk, Dir.string());
    return (Dir / From.filename()).string();
}

struct TFigures {
    std::vector<double> CompositorMs, OwnMs, Fps;
};

template <class TDesk>
void MeasureOnce(const TDesk& Desk, const std::string& Program, TFigures& F) {
    std::vector<std::string> Argv = AsDesktopUser(Desk);
    Argv.push_back(Program);
    std::vector<std::string> Env = DesktopEnv(Desk);
    // A shader cache of its own: Mesa's default is the passwd home.
    Env.push_back("XDG_CACHE_HOME=" + Desk.Dir + "/cache");
    TChild C;
    if (!StartChild(C, Argv, "", Env)) Fail("cannot start " + Program);
    Running = &C;
    const int64_t Deadline = NowMs() + 30000;
    while (FramesIn(C.Out) == 0 && C.OutFd >= 0 && NowMs() < Deadline) PumpFor(C, 0.05);
    if (FramesIn(C.Out) == 0) Fail(Program + " drew no frame: " + C.Err);
    PumpFor(C, WarmSeconds);
    const long Frames0 = FramesIn(C.Out);
    const double Desk0 = CpuSeconds(Desk.Pid), Own0 = CpuSeconds(C.Pid);
    const int64_t T0 = NowUs();
    PumpFor(C, MeasureSeconds);
    const long Frames1 = FramesIn(C.Out);
    const double Desk1 = CpuSeconds(Desk.Pid), Own1 = CpuSeconds(C.Pid);
    const int64_t T1 = NowUs();
    KillChild(C);
    Running = nullptr;
    const double Frames = static_cast<double>(Frames1 - Frames0);
    if (Frames <= 0) Fail(Program + " stopped drawing: " + C.Err);
    F.CompositorMs.push_back(1000.0 * (Desk1 - Desk0) / Frames);
    F.OwnMs.push_back(1000.0 * (Own1 - Own0) / Frames);
    F.Fps.push_back(Frames * 1e6 / static_cast<double>(T1 - T0));
}

double Median(std::vector<double> V) {
    std::sort(V.begin(), V.end());
    return V.empty() ? 0 : V[V.size() / 2];
}

void Figure(std::FILE* Out, const std::string& Name, double Value, const char* Bound = nullptr) {
    char Line[160];
    std::snprintf(Line, sizeof Line, "%s %.4f%s%s\n", Name.c_str(), Value, Bound ? " " : "", Bound ? Bound : "");
    std::fputs(Line, stdout);
    if (Out) std::fputs(Line, Out);
}

// One desktop's figures, each name starting with Desk.
void PrintFigures(std::FILE* Out, const std::string& Desk, const TFigures& K, const TFigures& P,
                  const std::string& PeerName) {
    const double KDesk = Median(K.CompositorMs), PDesk = Median(P.CompositorMs);
    const double KOwn = Median(K.OwnMs), POwn = Median(P.OwnMs);
    Figure(Out, Desk + "fps_kelvor", Median(K.Fps));
    Figure(Out, Desk + "fps_" + PeerName, Median(P.Fps));
    Figure(Out, Desk + "compositor_ms_per_frame_kelvor", KDesk);
    Figure(Out, Desk + "compositor_ms_per_frame_" + PeerName, PDesk);
    Figure(Out, Desk + "own_ms_per_frame_kelvor", KOwn);
    Figure(Out, Desk + "own_ms_per_frame_" + PeerName, POwn);
    Figure(Out, Desk + "compositor_ratio_kelvor_over_" + PeerName, PDesk > 0 ? KDesk / PDesk : 0, "<= 1.5");
    Figure(Out, Desk + "own_ratio_kelvor_over_" + PeerName, POwn > 0 ? KOwn / POwn : 0, "<= 1.05");
}

// Both programs on a headless weston, their figures named weston_*; false
// when it could not run, with the reason printed.
bool MeasureOnWeston(std::FILE* Out, const char* KelvorPath, const char* PeerPath, const std::string& PeerName) {
#ifdef KELVOR_WESTON_MISSING
    (void)Out, (void)KelvorPath, (void)PeerPath, (void)PeerName;
    std::printf("weston: skipped, the benchmark is built without %s\n", KELVOR_WESTON_MISSING);
    return false;
#else
    std::string Missing;
    if (DesktopToolsMissing({"weston"}, Missing)) {
        std::printf("weston: skipped, %s is not installed (scripts/deps.sh test installs it)\n", Missing.c_str());
        return false;
    }
    std::string Error;
    if (!StartWeston(Weston, false, Error)) Fail("weston did not start: " + Error);
    const std::string Kelvor = Place(Weston, KelvorPath, "kelvor"), Peer = Place(Weston, PeerPath, "peer");
    TFigures K, P;
    for (int R = 0; R < Rounds; ++R) {
        MeasureOnce(Weston, Kelvor, K);
        MeasureOnce(Weston, Peer, P);
    }
    StopDesktop(Weston);
    std::printf("weston 10 (pixman, headless), %d rounds of %.1f s; peer: %s\n", Rounds, MeasureSeconds,
                PeerName.c_str());
    PrintFigures(Out, "weston_", K, P, PeerName);
    return true;
#endif
}

}  // namespace

int main(int Argc, char** Argv) {
    if (Argc < 3) {
        std::fprintf(stderr, "usage: wayland_frames_bench KELVOR PEER [PEER_NAME]\n");
        return 2;
    }
    const std::string PeerName = Argc > 3 ? Argv[3] : fs::path(Argv[2]).filename().string();
    if (const char* R = std::getenv("KELVOR_BENCH_ROUNDS")) Rounds = std::max(1, std::atoi(R));
    std::string Missing;
    if (WaylandToolsMissing(Missing)) {
        std::fprintf(stderr, "wayland_frames_bench: %s is not installed (scripts/deps.sh test installs it)\n",
                     Missing.c_str());
        return 1;
    }
    signal(SIGINT, OnSignal);
    signal(SIGTERM, OnSignal);
    std::string Error;
    if (!StartWayland(Server, Error, true)) Fail("sway did not start: " + Error);
    const std::string Kelvor = Place(Server, Argv[1], "kelvor"), Peer = Place(Server, Argv[2], "peer");
    TFigures K, P;
    for (int R = 0; R < Rounds; ++R) {
        MeasureOnce(Server, Kelvor, K);
        MeasureOnce(Server, Peer, P);
    }
    StopWayland(Server);

    const char* OutName = std::getenv("KELVOR_BENCH_OUT");
    std::FILE* Out = OutName ? std::fopen(OutName, "a") : nullptr;
    std::printf("sway (pixman, headless), %d rounds of %.1f s; peer: %s\n", Rounds, MeasureSeconds,
                PeerName.c_str());
    PrintFigures(Out, "wl_", K, P, PeerName);
    // Figures so far are kept whatever weston does.
    if (Out) std::fflush(Out);
    MeasureOnWeston(Out, Argv[1], Argv[2], PeerName);
    if (Out) std::fclose(Out);
    return 0;
}
