// SPDX-License-Identifier: Zlib
#include "westonharness.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

// Runs weston as a test's display and reads back what it shows. StartWeston makes the scratch
// directory and writes weston.ini into it before launching weston, which is told to read that
// file. WestonReadScreen then runs the screenshooter against the same TDesktop and cuts the wanted
// rectangle out of its PNG. D carries the directory, the socket name and the size from one call to
// the next.
bool WestonToolsMissing(std::string& Missing) {
    return DesktopToolsMissing({"weston", "weston-screenshooter", "convert"}, Missing);
}

bool StartWeston(TDesktop& D, bool Gl, std::string& Error) {
    if (!MakeDesktopDir(D, Gl ? "weston (GL)" : "weston (pixman)", Error)) return false;
    {
        // No panel: the work area is the whole output. No input method: it
        // would be a client of its own.
        std::ofstream Ini(D.Dir + "/weston.ini");
        // The stream closes with its block, so the settings are in the file before weston starts.
        Ini << "[core]\nidle-time=0\n[shell]\npanel-position=none\nbackground-color=0xff002244\n"
            << "animation=none\nstartup-animation=none\nfocus-animation=none\n"
            << "[input-method]\npath=/bin/true\n";
    }
    GiveToDesktopUser(D, D.Dir);
    return StartCompositor(D,
                           {"weston", "--backend=headless-backend.so", "--socket=" + D.Socket,
                            "--width=" + std::to_string(D.Width), "--height=" + std::to_string(D.Height),
                            Gl ? "--use-gl" : "--use-pixman", "--config=" + D.Dir + "/weston.ini", "--debug",
                            "--idle-time=0"},
                           {}, Error);
}

TPixels WestonReadScreen(const TDesktop& D, int X, int Y, int Width, int Height) {
    // It writes into its working directory, under a name of its own.
    const std::string Shots = D.Dir + "/shots";
    std::error_code Ec;
    // Emptied before each shot: the first .png found is taken, and an older one would pass for the
    // new.
    fs::remove_all(Shots, Ec);
    fs::create_directories(Shots, Ec);
    GiveToDesktopUser(D, Shots);
    std::string Out;
    if (!RunDesktopTool(D, {"weston-screenshooter"}, Out, Shots)) return TPixels();
    for (const auto& E : fs::directory_iterator(Shots, Ec))
        if (E.path().extension() == ".png") return ReadImageFile(E.path().string(), X, Y, Width, Height);
    return TPixels();
}
