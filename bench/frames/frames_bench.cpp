// Frame rate, start-up time and instructions per frame of kelvor, each set
// against a bare loop on the same shell, on a private Xvfb.
//
//   frames_bench KELVOR BARE_LOOP [KELVOR_FRAMES]
//
// Frame rate: the two programs run in turn, interleaved over several rounds;
// in each run the lines ending in "\r" (one per frame) are counted between
// two instants taken after a warm-up, and the run is ended by holding
// Escape. Start-up: from just before fork to the arrival of the first such
// line on the pipe. Instructions: KELVOR_FRAMES under callgrind, with W and
// D held, for two frame counts; the difference of the instructions spent in
// the executable's own functions, divided by the difference of the counts.
//
// Figures go to standard output; with KELVOR_BENCH_OUT set they are also
// appended to that file as `name value` lines. Logs and profiles go to
// KELVOR_BENCH_WORK (default: a new directory in /tmp).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

pid_t XvfbPid = -1;
pid_t ChildPid = -1;  // the program under measurement, when one runs
std::string WorkDir;

double Now() {
    timespec T;
    clock_gettime(CLOCK_MONOTONIC, &T);
    return static_cast<double>(T.tv_sec) + static_cast<double>(T.tv_nsec) * 1e-9;
}

void Sleep(double Seconds) {
    timespec T;
    T.tv_sec = static_cast<time_t>(Seconds);
    T.tv_nsec = static_cast<long>((Seconds - static_cast<double>(T.tv_sec)) * 1e9);
    while (nanosleep(&T, &T) != 0 && errno == EINTR) {
    }
}

void Cleanup() {
    if (ChildPid > 0) {
        kill(ChildPid, SIGKILL);
        waitpid(ChildPid, nullptr, 0);
        ChildPid = -1;
    }
    if (XvfbPid > 0) {
        kill(XvfbPid, SIGTERM);
        waitpid(XvfbPid, nullptr, 0);
        XvfbPid = -1;
    }
}

void OnSignal(int) {
    Cleanup();
    _exit(130);
}

[[noreturn]] void Fail(const std::string& Why) {
    std::fprintf(stderr, "frames_bench: %s\n", Why.c_str());
    Cleanup();
    std::exit(1);
}

// Waits for Pid, at most Seconds; its exit status, 128 + signal, or -1 when
// it is still running.
int WaitExit(pid_t Pid, double Seconds) {
    const double End = Now() + Seconds;
    for (;;) {
        int Status = 0;
        pid_t R = waitpid(Pid, &Status, WNOHANG);
        if (R == Pid) {
            if (WIFEXITED(Status)) return WEXITSTATUS(Status);
            if (WIFSIGNALED(Status)) return 128 + WTERMSIG(Status);
            return -1;
        }
        if (R < 0 && errno != EINTR) return -1;
        if (Now() >= End) return -1;
        Sleep(0.005);
    }
}

// Runs a command to its end with standard output and error discarded.
int RunQuiet(const std::vector<std::string>& Argv) {
    pid_t Pid = fork();
    if (Pid < 0) Fail("fork failed");
    if (Pid == 0) {
        int Null = open("/dev/null", O_RDWR);
        dup2(Null, STDOUT_FILENO);
        dup2(Null, STDERR_FILENO);
        std::vector<char*> A;
        for (const std::string& S : Argv) A.push_back(const_cast<char*>(S.c_str()));
        A.push_back(nullptr);
        execvp(A[0], A.data());
        _exit(127);
    }
    int Status = 0;
    while (waitpid(Pid, &Status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128;
}

void Keys(const char* Action, const std::vector<std::string>& Names) {
    std::vector<std::string> Argv = {"xdotool", Action};
    Argv.insert(Argv.end(), Names.begin(), Names.end());
    if (RunQuiet(Argv) != 0) Fail(std::string("xdotool ") + Action + " failed");
}

void StartXvfb() {
    int P[2];
    if (pipe(P) != 0) Fail("pipe failed");
    XvfbPid = fork();
    if (XvfbPid < 0) Fail("fork failed");
    if (XvfbPid == 0) {
        close(P[0]);
        int Null = open("/dev/null", O_RDWR);
        dup2(Null, STDOUT_FILENO);
        dup2(Null, STDERR_FILENO);
        const std::string Fd = std::to_string(P[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", Fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(P[1]);
    std::string Number;
    char C;
    while (read(P[0], &C, 1) == 1 && C != '\n') Number += C;
    close(P[0]);
    if (Number.empty()) Fail("Xvfb did not start (is it installed?)");
    setenv("DISPLAY", (":" + Number).c_str(), 1);
}

// A program under measurement with its standard output on a pipe; standard
// error goes to a file, which valgrind fills.
struct TRun {
    pid_t Pid = -1;
    int Fd = -1;
    double Started = 0;     // just before fork
    double FirstLine = -1;  // arrival of the first "\r"
    double FirstText = -1;  // arrival of the first "\n" (kelvor's image lines)
    double LastText = -1;   // and of the last before the first "\r"
    long Lines = 0;         // "\r" seen so far
    bool Eof = false;
    std::string ErrFile;
};

TRun Start(const std::vector<std::string>& Argv, const std::string& ErrFile) {
    TRun R;
    R.ErrFile = ErrFile;
    int P[2];
    if (pipe(P) != 0) Fail("pipe failed");
    R.Started = Now();
    R.Pid = fork();
    if (R.Pid < 0) Fail("fork failed");
    if (R.Pid == 0) {
        close(P[0]);
        dup2(P[1], STDOUT_FILENO);
        close(P[1]);
        int Err = open(ErrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (Err >= 0) dup2(Err, STDERR_FILENO);
        std::vector<char*> A;
        for (const std::string& S : Argv) A.push_back(const_cast<char*>(S.c_str()));
        A.push_back(nullptr);
        execvp(A[0], A.data());
        _exit(127);
    }
    close(P[1]);
    fcntl(P[0], F_SETFL, fcntl(P[0], F_GETFL) | O_NONBLOCK);
    R.Fd = P[0];
    ChildPid = R.Pid;
    return R;
}

// Reads what has arrived, waiting at most Seconds for the first bytes.
void Pump(TRun& R, double Seconds) {
    if (R.Eof) {
        if (Seconds > 0) Sleep(Seconds);
        return;
    }
    pollfd P = {R.Fd, POLLIN, 0};
    int Ms = static_cast<int>(Seconds * 1000);
    if (poll(&P, 1, Ms) <= 0) return;
    char Buf[65536];
    for (;;) {
        ssize_t N = read(R.Fd, Buf, sizeof Buf);
        if (N > 0) {
            const double T = Now();
            for (ssize_t I = 0; I < N; ++I)
                if (Buf[I] == '\r') {
                    if (R.Lines == 0) R.FirstLine = T;
                    ++R.Lines;
                } else if (Buf[I] == '\n' && R.Lines == 0) {
                    if (R.FirstText < 0) R.FirstText = T;
                    R.LastText = T;
                }
            continue;
        }
        if (N == 0) R.Eof = true;
        break;
    }
}

bool PumpUntilFirstLine(TRun& R, double Seconds) {
    const double End = Now() + Seconds;
    while (R.Lines == 0 && !R.Eof && Now() < End) Pump(R, 0.05);
    return R.Lines > 0;
}

void PumpFor(TRun& R, double Seconds) {
    const double End = Now() + Seconds;
    for (double T = Now(); T < End; T = Now()) Pump(R, std::min(0.05, End - T));
    Pump(R, 0);  // everything written by now
}

std::string ReadFile(const std::string& Path) {
    std::ifstream F(Path);
    std::stringstream S;
    S << F.rdbuf();
    return S.str();
}

// Ends a run: Escape held until the program quits, SIGTERM when it does not.
// Its exit status, or -1 when it had to be stopped.
int Finish(TRun& R, bool ByEscape) {
    int Code = -1;
    if (ByEscape) {
        Keys("keydown", {"Escape"});
        const double End = Now() + 5;
        while (Code < 0 && Now() < End) {
            Pump(R, 0.02);
            Code = WaitExit(R.Pid, 0);
        }
        Keys("keyup", {"Escape"});
    }
    if (Code < 0) {
        kill(R.Pid, SIGTERM);
        Code = WaitExit(R.Pid, 5);
        if (Code < 0) {
            kill(R.Pid, SIGKILL);
            WaitExit(R.Pid, 5);
        }
        if (ByEscape) Code = -1;
    }
    ChildPid = -1;
    close(R.Fd);
    // Let the server take the old window down before the next one comes.
    Sleep(0.2);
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
    TRun R = Start({P.Path}, WorkDir + "/" + P.Name + ".startup" + std::to_string(Index) + ".err");
    if (!PumpUntilFirstLine(R, 30)) Fail(std::string(P.Name) + " wrote no frame line within 30 s");
    const double Ms = (R.FirstLine - R.Started) * 1000;
    if (Index > 0 && R.FirstText >= 0) {
        ToFirstText.push_back((R.FirstText - R.Started) * 1000);
        ToLastText.push_back((R.LastText - R.Started) * 1000);
    }
    Finish(R, false);
    return Ms;
}

double FramesPerSecond(const TProgram& P, int Index) {
    TRun R = Start({P.Path}, WorkDir + "/" + P.Name + ".fps" + std::to_string(Index) + ".err");
    if (!PumpUntilFirstLine(R, 30)) Fail(std::string(P.Name) + " wrote no frame line within 30 s");
    PumpFor(R, WarmSeconds);
    const double T0 = Now();
    const long L0 = R.Lines;
    PumpFor(R, MeasureSeconds);
    const double T1 = Now();
    const long L1 = R.Lines;
    if (R.Eof) Fail(std::string(P.Name) + " ended while it was measured");
    const int Code = Finish(R, true);
    if (Code != 0)
        std::fprintf(stderr, "frames_bench: %s did not quit with status 0 on Escape (%d)\n", P.Name, Code);
    return static_cast<double>(L1 - L0) / (T1 - T0);
}

// Self instructions per object file in a callgrind profile: cost lines
// count for the current object, except the one after a "calls=" line, which
// is the inclusive cost of that call.
std::map<std::string, long long> SelfIrByObject(const std::string& Path, std::map<std::string, long long>& ByFunction,
                                                const std::string& Object) {
    std::ifstream F(Path);
    if (!F) Fail("no callgrind profile " + Path);
    std::map<std::string, std::string> ObNames, FnNames;  // "(id)" to name
    std::map<std::string, long long> Totals;
    std::string Ob, Fn, Line;
    bool AfterCalls = false;
    // "(id) name" defines id; "(id)" refers to it; no parenthesis: a name.
    auto Name = [](std::map<std::string, std::string>& Table, const std::string& V) {
        if (V.empty() || V[0] != '(') return V;
        const size_t Close = V.find(')');
        const std::string Id = V.substr(0, Close + 1);
        if (Close + 1 < V.size()) Table[Id] = V.substr(Close + 2);
        return Table[Id];
    };
    while (std::getline(F, Line)) {
        if (Line.empty()) continue;
        const char C = Line[0];
        if ((C >= '0' && C <= '9') || C == '+' || C == '-' || C == '*') {
            if (AfterCalls) {
                AfterCalls = false;
                continue;
            }
            std::istringstream S(Line);
            std::string Pos;
            long long Ir = 0;
            S >> Pos >> Ir;
            Totals[Ob] += Ir;
            if (Ob == Object) ByFunction[Fn] += Ir;
            continue;
        }
        const size_t Eq = Line.find('=');
        if (Eq == std::string::npos) continue;
        const std::string Key = Line.substr(0, Eq), Value = Line.substr(Eq + 1);
        if (Key == "ob")
            Ob = Name(ObNames, Value);
        else if (Key == "cob")
            Name(ObNames, Value);
        else if (Key == "fn")
            Fn = Name(FnNames, Value);
        else if (Key == "cfn")
            Name(FnNames, Value);
        else if (Key == "calls")
            AfterCalls = true;
    }
    return Totals;
}

struct TCount {
    long long OwnIr = 0;
    long long AllIr = 0;
    std::map<std::string, long long> ByFunction;
};

TCount CountFrames(const std::string& Exe, int N) {
    char* Real = realpath(Exe.c_str(), nullptr);
    if (!Real) Fail("no " + Exe);
    const std::string Object = Real;
    std::free(Real);
    const std::string Out = WorkDir + "/callgrind." + std::to_string(N);
    const std::string Err = WorkDir + "/callgrind." + std::to_string(N) + ".err";
    TRun R = Start({"valgrind", "--tool=callgrind", "--instr-atstart=no", "--callgrind-out-file=" + Out, Exe,
                    std::to_string(N)},
                   Err);
    if (!PumpUntilFirstLine(R, 300)) Fail("kelvor_frames under callgrind wrote no frame line within 300 s");
    Keys("keydown", {"w", "d"});
    int Code = -1;
    const double End = Now() + 1800;
    while (Code < 0 && Now() < End) {
        Pump(R, 0.1);
        Code = WaitExit(R.Pid, 0);
    }
    Keys("keyup", {"w", "d"});
    if (Code < 0) {
        kill(R.Pid, SIGKILL);
        WaitExit(R.Pid, 5);
    }
    ChildPid = -1;
    close(R.Fd);
    Sleep(0.2);
    if (Code != 0) Fail("kelvor_frames under callgrind ended with status " + std::to_string(Code) + "; see " + Err);
    const std::string Log = ReadFile(Err);
    const std::string Want = std::to_string(N) + " frames counted, W and D held in " + std::to_string(N);
    if (Log.find(Want) == std::string::npos) Fail("W and D were not held in every counted frame; see " + Err);
    TCount C;
    // The first dump, from the request after the counted frames.
    std::map<std::string, long long> Totals = SelfIrByObject(Out + ".1", C.ByFunction, Object);
    C.OwnIr = Totals[Object];
    for (const auto& T : Totals) C.AllIr += T.second;
    return C;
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

    StartXvfb();
    std::printf("frames_bench on DISPLAY %s, work files in %s\n", std::getenv("DISPLAY"), WorkDir.c_str());

    // Caches (files, the GL driver's) are warm for every measured run.
    StartupMs(Kelvor, 0);
    StartupMs(Bare, 0);

    std::vector<double> StartK, StartB;
    for (int I = 1; I <= StartupRounds; ++I) {
        // Alternating who goes first, so neither always follows the other.
        if (I % 2) {
            StartK.push_back(StartupMs(Kelvor, I));
            StartB.push_back(StartupMs(Bare, I));
        } else {
            StartB.push_back(StartupMs(Bare, I));
            StartK.push_back(StartupMs(Kelvor, I));
        }
    }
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
    for (int I = 1; I <= FrameRounds; ++I) {
        if (I % 2) {
            FpsK.push_back(FramesPerSecond(Kelvor, I));
            FpsB.push_back(FramesPerSecond(Bare, I));
        } else {
            FpsB.push_back(FramesPerSecond(Bare, I));
            FpsK.push_back(FramesPerSecond(Kelvor, I));
        }
    }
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
