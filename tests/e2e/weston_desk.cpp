// SPDX-License-Identifier: Zlib
#include "weston_desk.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "leftovers.h"

namespace fs = std::filesystem;

namespace {

// Only root can give files away; for any other user W's ids are already the caller's own. lchown
// changes a symbolic link itself, not its target. The first failure ends the walk without a
// report.
void GiveTo(const TWeston& W, const std::string& Path) {
    if (geteuid() != 0) return;
    if (lchown(Path.c_str(), W.Uid, W.Gid) != 0) return;
    std::error_code Ec;
    if (fs::is_directory(Path, Ec))
        for (const auto& E : fs::recursive_directory_iterator(Path, Ec))
            if (lchown(E.path().c_str(), W.Uid, W.Gid) != 0) return;
}

// A file that cannot be opened reads as an empty string, so StartWeston can poll the log before
// weston has created it.
std::string ReadAll(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    std::stringstream S;
    S << In.rdbuf();
    return S.str();
}

}  // namespace

bool WestonMissing(std::string& Missing) {
    for (const char* Tool : {"weston", "weston-screenshooter", "convert", "setpriv"}) {
        // setpriv is needed only to step down from root; AsWestonUser adds no prefix for other
        // users.
        if (std::string(Tool) == "setpriv" && geteuid() != 0) continue;
        if (!OnPath(Tool)) {
            Missing = Tool;
            return true;
        }
    }
    return false;
}

// Starts a headless weston, or one nested in the compositor whose socket Parent names, and waits
// until a screenshot succeeds. On failure Error is set and everything made so far is removed.
bool StartWeston(TWeston& W, std::string& Error, int Width, int Height, int Scale, const std::string& Renderer,
                 const std::string& Parent) {
    // Forgets any earlier server and directory, so W must have been stopped before it is started
    // again.
    W = TWeston();
    W.Scale = Scale;
    W.Uid = geteuid() == 0 ? 65534 : getuid();
    W.Gid = geteuid() == 0 ? 65534 : getgid();
    W.Dir = MakeSocketDir("kelvor-weston-", 48);
    W.Runtime = W.Dir + "/runtime";
    fs::create_directories(W.Runtime);
    fs::create_directories(W.Dir + "/shots");
    // XDG_RUNTIME_DIR has to be private to its user, while the directory above it stays open for
    // others to pass through.
    chmod(W.Runtime.c_str(), 0700);
    chmod(W.Dir.c_str(), 0755);
    // Comes after the subdirectories are made, so that the recursive change of owner reaches them:
    // weston puts its socket in one, and the screenshooter its pictures in the other.
    GiveTo(W, W.Dir);
    std::vector<std::string> Argv = AsWestonUser(W);
    for (const std::string& A :
         {std::string("weston"), std::string(Parent.empty() ? "--backend=headless-backend.so" : "--backend=wayland-backend.so"),
          "--socket=" + W.Socket,
          "--width=" + std::to_string(Width), "--height=" + std::to_string(Height),
          "--scale=" + std::to_string(Scale), "--use-" + Renderer, std::string("--debug"),
          std::string("--idle-time=0"), std::string("--no-config"), "--log=" + W.Dir + "/weston.log"})
        Argv.push_back(A);
    std::vector<std::string> Env = {"XDG_RUNTIME_DIR=" + W.Runtime, "HOME=" + W.Dir, "LIBGL_ALWAYS_SOFTWARE=1"};
    if (!Parent.empty()) Env.push_back("WAYLAND_DISPLAY=" + Parent);
    if (!StartChild(W.Server, Argv, "", Env)) {
        Error = "weston could not be started";
        StopWeston(W);
        return false;
    }
    // Ready once its shell has drawn the panel: a screenshot shows it.
    const int64_t End = NowMs() + 30000;
    // The checks run from cheapest to dearest, and the screenshot, which starts two processes, is
    // tried only once the socket and the log line are there. The deadline is tested between rounds
    // only, so a round begun just before 30 s can add two waits of up to 20 s each.
    while (NowMs() < End) {
        Pump(W.Server);
        if (W.Server.Exited) break;
        if (access((W.Runtime + "/" + W.Socket).c_str(), F_OK) == 0 &&
            ReadAll(W.Dir + "/weston.log").find("launching '") != std::string::npos &&
            WestonScreenshot(W).Width > 0)
            return true;
        SleepMs(50);
    }
    // The log is read before StopWeston deletes the directory that holds it.
    Error = "weston did not start: " + ReadAll(W.Dir + "/weston.log") + W.Server.Err;
    StopWeston(W);
    return false;
}

// weston gets 5 s to end on SIGTERM before it is killed, and its directory goes only afterwards.
// Clearing W.Dir makes a second call leave the directory alone.
void StopWeston(TWeston& W) {
    if (W.Server.Pid > 0 && !W.Server.Exited) {
        kill(W.Server.Pid, SIGTERM);
        if (!WaitChild(W.Server, 5000)) KillChild(W.Server);
    }
    if (!W.Dir.empty()) RemoveScratchDir(W.Dir);
    W.Dir.clear();
}

std::string PlaceForWeston(const TWeston& W, const std::string& Path) {
    const fs::path From(Path), Dir = fs::path(W.Dir) / "program";
    std::error_code Ec;
    fs::create_directories(Dir, Ec);
    fs::copy_file(From, Dir / From.filename(), fs::copy_options::overwrite_existing, Ec);
    // The images are copied only if the program was, since a later success would reset Ec and hide
    // the first error. Images already there are kept, whereas the program is replaced each time.
    if (!Ec && fs::exists(From.parent_path() / "gfx"))
        fs::copy(From.parent_path() / "gfx", Dir / "gfx", fs::copy_options::recursive | fs::copy_options::skip_existing,
                 Ec);
    if (Ec) return "";
    GiveTo(W, Dir.string());
    return (Dir / From.filename()).string();
}

std::vector<std::string> AsWestonUser(const TWeston& W) {
    // An empty prefix leaves the command to run as the current user.
    if (geteuid() != 0) return {};
    return {"setpriv", "--reuid=" + std::to_string(W.Uid), "--regid=" + std::to_string(W.Gid), "--clear-groups"};
}

std::vector<std::string> WestonEnv(const TWeston& W) {
    // The socket is a bare name, which clients look up in XDG_RUNTIME_DIR, so the two must be
    // passed together.
    return {"XDG_RUNTIME_DIR=" + W.Runtime, "WAYLAND_DISPLAY=" + W.Socket, "LIBGL_ALWAYS_SOFTWARE=1"};
}

// weston-screenshooter writes wayland-screenshot-*.png into its working
// directory; weston's alpha is left out, as the output shows none.
TPixels WestonScreenshot(const TWeston& W) {
    const std::string Shots = W.Dir + "/shots";
    std::error_code Ec;
    // Emptied first, so that a picture found afterwards can only come from this run.
    for (const auto& E : fs::directory_iterator(Shots, Ec)) fs::remove(E.path(), Ec);
    std::vector<std::string> Argv = AsWestonUser(W);
    Argv.push_back("weston-screenshooter");
    TChild Shot;
    if (!StartChild(Shot, Argv, "", WestonEnv(W), Shots) || !WaitChild(Shot, 20000) || Shot.ExitCode != 0) return {};
    std::string Png;
    for (const auto& E : fs::directory_iterator(Shots, Ec)) Png = E.path().string();
    if (Png.empty()) return {};
    TChild Convert;
    // Runs without the user prefix and writes the PPM to its standard output, which is parsed
    // below.
    if (!StartChild(Convert, {"convert", Png, "-alpha", "off", "ppm:-"}, "") || !WaitChild(Convert, 20000) ||
        Convert.ExitCode != 0)
        return {};
    fs::remove(Png, Ec);
    return PixelsFromPpm(Convert.Out);
}
