// SPDX-License-Identifier: Zlib
// Frame rate, start-up time and instructions per frame of kelvor, each set
// against a bare loop on the same shell, on a private Xvfb.
//
//   frames_bench KELVOR BARE_LOOP [KELVOR_FRAMES]
//
// Frame rate: the two programs run in turn, interleaved over several rounds;
// in each run the lines ending in "\r" (one per frame) are counted between
// two instants taken after a warm-up, and the run is ended by holding
// Escape. Start-up: from just before the child is started to the arrival of
// the first such line on the pipe. Instructions: KELVOR_FRAMES under
// callgrind, with W and D held, for two frame counts; the difference of the
// instructions spent in the executable's own functions (callgrind_annotate
// sums them), divided by the difference of the counts. Keys go through XTest.
//
// Figures go to standard output; with KELVOR_BENCH_OUT set they are also
// appended to that file as `name value` lines. Logs and profiles go to
// KELVOR_BENCH_WORK (default: a new directory in /tmp).
#include "xharness.h"

#include <X11/keysym.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

int StartupRounds = 21;
int FrameRounds = 5;
double WarmSeconds = 1.0;
double MeasureSeconds = 3.0;
int CountN1 = 200;
int CountN2 = 400;

TXServer Server;
std::string WorkDir;

// A program under measurement and when its output came. Its standard error
// is kept in ErrFile once it has ended, for a look afterwards.
struct TRun {
    TChild Child;
    int64_t Started = 0;     // microseconds; just before StartChild, which makes two pipes before it forks
    int64_t FirstLine = -1;  // arrival of the first "\r"
    int64_t FirstText = -1;  // arrival of the first "\n" (kelvor's image lines)
    int64_t LastText = -1;   // and of the last before the first "\r"
    long Lines = 0;          // "\r" seen so far
    size_t Scanned = 0;      // how much of Child.Out has been counted
    std::string ErrFile;
};

TRun* Running = nullptr;  // the one that runs, if any

void SaveErr(const TRun& R) { std::ofstream(R.ErrFile) << R.Child.Err; }

void Cleanup() {
    if (Running) {
        KillChild(Running->Child);
        SaveErr(*Running);
        Running = nullptr;
    }
    StopXServer(Server);
}

// Neither Xlib nor allocation in a signal handler: the connection closes
// with the process, and the child's output is not kept.
void OnSignal(int) {
    if (Running && Running->Child.Pid > 0 && !Running->Child.Exited) {
        kill(-Running->Child.Pid, SIGKILL);
        kill(Running->Child.Pid, SIGKILL);
        waitpid(Running->Child.Pid, nullptr, 0);
    }
    Server.Dpy = nullptr;
    StopXServer(Server);
    _exit(130);
}

[[noreturn]] void Fail(const std::string& Why) {
    std::fprintf(stderr, "frames_bench: %s\n", Why.c_str());
    Cleanup();
    std::exit(1);
}

void Start(TRun& R, const std::vector<std::string>& Argv, const std::string& ErrFile) {
    R.ErrFile = ErrFile;
    R.Started = NowUs();
    if (!StartChild(R.Child, Argv, Server.Name)) Fail("cannot start " + Argv[0]);
    Running = &R;
}

// Waits at most WaitMs for output, reads what has come and counts it.
void Take(TRun& R, int WaitMs) {
    WaitForOutput(R.Child, WaitMs);
    Pump(R.Child);
    const int64_t T = NowUs();
    const std::string& Out = R.Child.Out;
    for (; R.Scanned < Out.size(); ++R.Scanned)
        if (Out[R.Scanned] == '\r') {
            if (R.Lines == 0) R.FirstLine = T;
            ++R.Lines;
        } else if (Out[R.Scanned] == '\n' && R.Lines == 0) {
            if (R.FirstText < 0) R.FirstText = T;
            R.LastText = T;
        }
}

bool Ended(const TRun& R) { return R.Child.OutFd < 0; }

bool TakeUntilFirstLine(TRun& R, int Seconds) {
    const int64_t End = NowMs() + Seconds * 1000;
    while (R.Lines == 0 && !Ended(R) && NowMs() < End) Take(R, 50);
    return R.Lines > 0;
}

void TakeFor(TRun& R, double Seconds) {
    const int64_t End = NowUs() + static_cast<int64_t>(Seconds * 1e6);
    for (int64_t T = NowUs(); T < End; T = NowUs()) Take(R, static_cast<int>(std::min<int64_t>(50000, End - T) / 1000));
    Take(R, 0);  // everything written by now
}

// After a run, which may still be going: killed, its log kept, and a pause
// so that the server takes the old window down before the next one comes.
void Done(TRun& R) {
    KillChild(R.Child);
    for (int* Fd : {&R.Child.OutFd, &R.Child.ErrFd})
        if (*Fd >= 0) {
            close(*Fd);
            *Fd = -1;
        }
    SaveErr(R);
    Running = nullptr;
    SleepMs(200);
}

// Ends a run: Escape held until the program quits, SIGTERM when it does not.
// Its exit status, or -1 when it had to be stopped.
int Finish(TRun& R, bool ByEscape) {
    TChild& C = R.Child;
    if (ByEscape) {
        PressKey(Server.Dpy, XK_Escape, true);
        PumpUntil(C, 5000, [&] { return C.Exited; });
        PressKey(Server.Dpy, XK_Escape, false);
    }
    int Code = C.Exited ? C.ExitCode : -1;
    if (!C.Exited) {
        kill(C.Pid, SIGTERM);
        // SIGKILL after that.
        if (WaitChild(C, 5000)) Code = C.ExitCode;
        if (ByEscape) Code = -1;
    }
    Done(R);
    return Code;
}

double Median(std::vector<double> V) {
    if (V.empty()) return 0;
    std::sort(V.begin(), V.end());
    const size_t H = V.size() / 2;
    return V.size() % 2 ? V[H] : (V[H - 1] + V[H]) / 2;
}

std::string List(const std::vector<double>& V, const char* Format) {
    std::string S;
    char Buf[64];
    for (double X : V) {
        std::snprintf(Buf, sizeof Buf, Format, X);
        if (!S.empty()) S += " ";
        S += Buf;
    }
    return S;
}

struct TProgram {
    const char* Name;
    std::string Path;
};

// Where kelvor's start-up goes: to its first image line (the shell's
// start-up and the first image), to its last, and to the first frame line.
std::vector<double> ToFirstText, ToLastText;

double StartupMs(const TProgram& P, int Index) {
    TRun R;
    Start(R, {P.Path}, WorkDir + "/" + P.Name + ".startup" + std::to_string(Index) + ".err");
    if (!TakeUntilFirstLine(R, 30)) Fail(std::string(P.Name) + " wrote no frame line within 30 s");
    const double Ms = static_cast<double>(R.FirstLine - R.Started) / 1000;
    if (Index > 0 && R.FirstText >= 0) {
        ToFirstText.push_back(static_cast<double>(R.FirstText - R.Started) / 1000);
        ToLastText.push_back(static_cast<double>(R.LastText - R.Started) / 1000);
    }
    Finish(R, false);
    return Ms;
}

double FramesPerSecond(const TProgram& P, int Index) {
    TRun R;
    Start(R, {P.Path}, WorkDir + "/" + P.Name + ".fps" + std::to_string(Index) + ".err");
    if (!TakeUntilFirstLine(R, 30)) Fail(std::string(P.Name) + " wrote no frame line within 30 s");
    TakeFor(R, WarmSeconds);
    const int64_t T0 = NowUs();
    const long L0 = R.Lines;
    TakeFor(R, MeasureSeconds);
    const int64_t T1 = NowUs();
    const long L1 = R.Lines;
    if (Ended(R)) Fail(std::string(P.Name) + " ended while it was measured");
    const int Code = Finish(R, true);
    if (Code != 0)
        std::fprintf(stderr, "frames_bench: %s did not quit with status 0 on Escape (%d)\n", P.Name, Code);
    return static_cast<double>(L1 - L0) / (static_cast<double>(T1 - T0) * 1e-6);
}

struct TCount {
    long long OwnIr = 0;
    long long AllIr = 0;
    std::map<std::string, long long> ByFunction;
};

// Self instructions by function in a callgrind profile, from
// callgrind_annotate's lines "1,234  file:function [object]": all of them,
// and those of Object by function. Not its "PROGRAM TOTALS" for all: that
// is the profile's summary line, which is larger than the functions' sum.
TCount Annotate(const std::string& Profile, const std::string& Object) {
    const std::string Err = Profile + ".annotate.err";
    TRun R;
    Start(R, {"callgrind_annotate", "--threshold=100", "--auto=no", "--show-percs=no", "--inclusive=no", Profile}, Err);
    PumpUntil(R.Child, 600 * 1000, [&] { return R.Child.Exited && R.Child.OutFd < 0; });
    const int Code = R.Child.Exited ? R.Child.ExitCode : -1;
    Done(R);
    if (Code != 0) Fail("callgrind_annotate " + Profile + " ended with status " + std::to_string(Code) + "; see " + Err);
    TCount C;
    const std::string Suffix = " [" + Object + "]";
    std::istringstream Lines(R.Child.Out);
    std::string Line;
    while (std::getline(Lines, Line)) {
        std::istringstream S(Line);
        std::string Count, Name;
        if (!(S >> Count) || Count.find_first_not_of("0123456789,") != std::string::npos) continue;
        std::getline(S >> std::ws, Name);
        if (Name == "PROGRAM TOTALS") continue;
        Count.erase(std::remove(Count.begin(), Count.end(), ','), Count.end());
        const long long Ir = std::atoll(Count.c_str());
        C.AllIr += Ir;
        if (Name.size() <= Suffix.size() || Name.compare(Name.size() - Suffix.size(), Suffix.size(), Suffix) != 0)
            continue;
        Name.erase(Name.size() - Suffix.size());
        // "file:function", and no file name here has a colon.
        Name.erase(0, Name.find(':') + 1);
        C.ByFunction[Name] += Ir;
        C.OwnIr += Ir;
    }
    // A figure of 0 would meet any target.
    if (C.OwnIr == 0) Fail("callgrind_annotate found no function of " + Object + " in " + Profile);
    return C;
}

TCount CountFrames(const std::string& Exe, int N) {
    char* Real = realpath(Exe.c_str(), nullptr);
    if (!Real) Fail("no " + Exe);
    const std::string Object = Real;
    std::free(Real);
    const std::string Out = WorkDir + "/callgrind." + std::to_string(N);
    const std::string Err = WorkDir + "/callgrind." + std::to_string(N) + ".err";
    TRun R;
    Start(R,
          {"valgrind", "--tool=callgrind", "--instr-atstart=no", "--callgrind-out-file=" + Out, Exe,
           std::to_string(N)},
          Err);
    if (!TakeUntilFirstLine(R, 300)) Fail("kelvor_frames under callgrind wrote no frame line within 300 s");
    PressKey(Server.Dpy, XK_w, true);
    PressKey(Server.Dpy, XK_d, true);
    PumpUntil(R.Child, 1800 * 1000, [&] { return R.Child.Exited; });
    PressKey(Server.Dpy, XK_w, false);
    PressKey(Server.Dpy, XK_d, false);
    const int Code = R.Child.Exited ? R.Child.ExitCode : -1;
    Done(R);
    if (Code != 0) Fail("kelvor_frames under callgrind ended with status " + std::to_string(Code) + "; see " + Err);
    const std::string& Log = R.Child.Err;
    const std::string Want = std::to_string(N) + " frames counted, W and D held in " + std::to_string(N);
    if (Log.find(Want) == std::string::npos) Fail("W and D were not held in every counted frame; see " + Err);
    // The first dump, from the request after the counted frames.
    return Annotate(Out + ".1", Object);
}

FILE* FiguresFile = nullptr;

void Figure(const char* Name, double Value, const char* Format) {
    if (!FiguresFile) return;
    std::fprintf(FiguresFile, "%s ", Name);
    std::fprintf(FiguresFile, Format, Value);
    std::fprintf(FiguresFile, "\n");
}

int EnvInt(const char* Name, int Default) {
    const char* V = std::getenv(Name);
    return V && *V ? std::atoi(V) : Default;
}

}  // namespace

// Measures kelvor and the bare loop once per round, alternating who goes
// first, so neither always follows the other.
void Interleave(int Rounds, double (*Measure)(const TProgram&, int), const TProgram& Kelvor, const TProgram& Bare,
                std::vector<double>& K, std::vector<double>& B) {
    for (int I = 1; I <= Rounds; ++I) {
        if (I % 2) {
            K.push_back(Measure(Kelvor, I));
            B.push_back(Measure(Bare, I));
        } else {
            B.push_back(Measure(Bare, I));
            K.push_back(Measure(Kelvor, I));
        }
    }
}

int main(int Argc, char** Argv) {
    if (Argc < 3) {
        std::fprintf(stderr, "usage: frames_bench KELVOR BARE_LOOP [KELVOR_FRAMES]\n");
        return 2;
    }
    StartupRounds = std::max(5, EnvInt("KELVOR_BENCH_STARTUP_ROUNDS", StartupRounds));
    FrameRounds = std::max(5, EnvInt("KELVOR_BENCH_FRAME_ROUNDS", FrameRounds));
    const TProgram Kelvor = {"kelvor", Argv[1]};
    const TProgram Bare = {"bare_loop", Argv[2]};
    const std::string Counted = Argc > 3 ? Argv[3] : "";

    // Logs and callgrind profiles stay there for a look afterwards.
    if (const char* Work = std::getenv("KELVOR_BENCH_WORK")) WorkDir = Work;
    if (WorkDir.empty()) {
        char Template[] = "/tmp/kelvor-frames-XXXXXX";
        if (!mkdtemp(Template)) Fail("no temporary directory");
        WorkDir = Template;
    } else if (mkdir(WorkDir.c_str(), 0755) != 0 && errno != EEXIST) {
        Fail("cannot make " + WorkDir);
    }
    signal(SIGINT, OnSignal);
    signal(SIGTERM, OnSignal);
    if (const char* Out = std::getenv("KELVOR_BENCH_OUT"))
        if (*Out && !(FiguresFile = std::fopen(Out, "a"))) Fail(std::string("cannot write ") + Out);

    // No desktop atoms: kelvor finds the server as it would with nothing else on it.
    std::string Error;
    if (!StartXServer(Server, Error, false)) Fail(Error);
    std::printf("frames_bench on DISPLAY %s, work files in %s\n", Server.Name.c_str(), WorkDir.c_str());

    // Caches (files, the GL driver's) are warm for every measured run.
    StartupMs(Kelvor, 0);
    StartupMs(Bare, 0);

    std::vector<double> StartK, StartB;
    Interleave(StartupRounds, StartupMs, Kelvor, Bare, StartK, StartB);
    const double SK = Median(StartK), SB = Median(StartB);
    std::printf("start-up to the first frame line, ms (%d runs each, interleaved)\n", StartupRounds);
    std::printf("  kelvor    median %7.1f   runs: %s\n", SK, List(StartK, "%.1f").c_str());
    std::printf("  bare_loop median %7.1f   runs: %s\n", SB, List(StartB, "%.1f").c_str());
    std::vector<double> Paired;
    for (size_t I = 0; I < StartK.size(); ++I) Paired.push_back(StartK[I] - StartB[I]);
    std::printf("  difference       %7.1f   (target: at most 20); median of the rounds' own differences %.1f\n",
                SK - SB, Median(Paired));
    if (!ToFirstText.empty())
        std::printf("  kelvor medians: first image line %.1f, last image line %.1f, first frame line %.1f\n",
                    Median(ToFirstText), Median(ToLastText), SK);
    std::fflush(stdout);

    std::vector<double> FpsK, FpsB;
    Interleave(FrameRounds, FramesPerSecond, Kelvor, Bare, FpsK, FpsB);
    const double FK = Median(FpsK), FB = Median(FpsB);
    std::printf("frames per second (%d rounds of %.0f s after %.0f s of warm-up, interleaved)\n", FrameRounds,
                MeasureSeconds, WarmSeconds);
    std::printf("  kelvor    median %7.1f   rounds: %s\n", FK, List(FpsK, "%.1f").c_str());
    std::printf("  bare_loop median %7.1f   rounds: %s\n", FB, List(FpsB, "%.1f").c_str());
    std::printf("  ratio kelvor / bare_loop %.3f\n", FB > 0 ? FK / FB : 0);
    std::fflush(stdout);

    Figure("startup_kelvor_ms", SK, "%.1f");
    Figure("startup_bare_ms", SB, "%.1f");
    Figure("startup_difference_ms", SK - SB, "%.1f");
    Figure("fps_kelvor", FK, "%.1f");
    Figure("fps_bare", FB, "%.1f");
    Figure("fps_ratio", FB > 0 ? FK / FB : 0, "%.3f");

    if (!Counted.empty()) {
        CountN1 = EnvInt("KELVOR_BENCH_N1", CountN1);
        CountN2 = EnvInt("KELVOR_BENCH_N2", CountN2);
        if (CountN2 <= CountN1) Fail("KELVOR_BENCH_N2 must exceed KELVOR_BENCH_N1");
        std::printf("instructions under callgrind, W and D held: %d and %d frames (takes a few minutes)\n",
                    CountN1, CountN2);
        std::fflush(stdout);
        const TCount C1 = CountFrames(Counted, CountN1);
        const TCount C2 = CountFrames(Counted, CountN2);
        const double PerFrame = static_cast<double>(C2.OwnIr - C1.OwnIr) / (CountN2 - CountN1);
        const double AllPerFrame = static_cast<double>(C2.AllIr - C1.AllIr) / (CountN2 - CountN1);
        std::printf("  in the executable's own functions: %lld and %lld Ir\n", C1.OwnIr, C2.OwnIr);
        std::printf("  per frame, ours:  %9.0f Ir   (target: at most 10000)\n", PerFrame);
        std::printf("  per frame, all:   %9.0f Ir   (libc, libGL, the driver, libX11 included)\n", AllPerFrame);
        std::vector<std::pair<long long, std::string>> Top;
        for (const auto& F : C2.ByFunction) {
            auto It = C1.ByFunction.find(F.first);
            Top.push_back({F.second - (It == C1.ByFunction.end() ? 0 : It->second), F.first});
        }
        std::sort(Top.rbegin(), Top.rend());
        std::printf("  ours per frame by function:\n");
        for (size_t I = 0; I < Top.size() && I < 12; ++I)
            std::printf("    %8.0f  %s\n", static_cast<double>(Top[I].first) / (CountN2 - CountN1),
                        Top[I].second.c_str());
        Figure("ir_per_frame_ours", PerFrame, "%.0f");
    }

    if (FiguresFile) std::fclose(FiguresFile);
    Cleanup();
    return 0;
}
